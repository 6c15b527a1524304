// Findings: what a reading noticed that is not an error, for the user to see before cutting.
//
// A reading that cannot take part of a source as the file means says so here, beside the
// operations it reports: a finding never stops a conversion and never changes its output.
// Errors stay errors (velkaro::Error).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

enum class Severity {
  Note,     // worth knowing; the program is as the file means
  Warning,  // the program departs from the file
  Danger,   // the program may break a tool or a part
};

// "note", "warning", "danger": how the command line names a severity.
std::string_view SeverityName(Severity severity);

// A finding's text is fixed; what varies from one file to another (a label's text, an
// instruction's name, counts of kinds) is its detail, kept apart so that the window can put it
// into its own words: the text holds "{}" where the detail stands.
struct Finding {
  std::string_view id;  // stable, for tests and scripts: "excellon.inch-units"
  Severity severity = Severity::Note;
  std::size_t line = 0;   // 0-based index of the source line it concerns
  std::string_view text;  // fixed, in the system's words, without the line
  // The source's own bytes (a label, a name) or counts; empty where the text has no "{}".
  std::string_view detail = {};
};

// The text with the detail in place of its first "{}": what the command line prints.
std::string FindingMessage(std::string_view text, std::string_view detail);

// A kind of finding as a reading's table of them states it: raised at a line, it is a Finding.
struct FindingKind {
  std::string_view id;
  Severity severity = Severity::Note;
  std::string_view text;
  constexpr Finding At(std::size_t line, std::string_view detail = {}) const {
    return {id, severity, line, text, detail};
  }
};

// Where a reading's findings go, as it makes them.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void Report(const Finding& finding) = 0;
};

// A finding kept, with the source it came from (0 for the first of a conversion's sources).
struct RecordedFinding {
  std::size_t source = 0;
  std::string id = {};
  Severity severity = Severity::Note;
  std::size_t line = 0;
  std::string text = {};    // the whole text, detail in place (FindingMessage)
  std::string detail = {};  // the detail alone
  friend bool operator==(const RecordedFinding&, const RecordedFinding&) = default;
};

// Keeps every finding in order, for the command line to print once the output is complete and
// for the window and tests to show.
class FindingList final : public FindingSink {
 public:
  // The source that the following findings belong to.
  void SetSource(std::size_t source) { source_ = source; }
  void Report(const Finding& finding) override;
  const std::vector<RecordedFinding>& findings() const { return findings_; }
  bool empty() const { return findings_.empty(); }

 private:
  std::size_t source_ = 0;
  std::vector<RecordedFinding> findings_;
};

}  // namespace velkaro
