// Findings: what a reading noticed that is not an error, for the user to see before cutting.
//
// A reading that cannot take part of a source as the file means says so here, beside the
// operations it reports: a finding never stops a conversion and never changes its output.
// Errors stay errors (velkaro::Error).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

enum class Severity {
  Note,     // worth knowing; the program is as the file means
  Warning,  // the program departs from the file
  Danger,   // the program may break a tool or a part
};

// What a check's finding says of the file, for the auto reading, which takes the classic
// reading where its check finds no departure and the full reading where it finds one. Each row
// of a check's table is classed once; the findings of readings are of neither sort.
enum class CheckSort {
  None,
  // The file states or holds something the classic reading reads otherwise (INCH, a format,
  // decimal points, slots, several instructions on a line, polylines, units, ...).
  Departure,
  // The file states nothing the classic reading reads otherwise: only a usual default (a drill
  // file's units and format where none are stated, the plotter unit) or a manner of the classic
  // program (a relift) differs.
  Assumption,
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
  CheckSort sort = CheckSort::None;
};

// The text with the detail in place of its first "{}": what the command line prints.
std::string FindingMessage(std::string_view text, std::string_view detail);

// A kind of finding as a reading's table of them states it: raised at a line, it is a Finding.
struct FindingKind {
  std::string_view id;
  Severity severity = Severity::Note;
  std::string_view text;
  CheckSort sort = CheckSort::None;
  constexpr Finding At(std::size_t line, std::string_view detail = {}) const {
    return {id, severity, line, text, detail, sort};
  }
};

// Where a reading's findings go, as it makes them.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void Report(const Finding& finding) = 0;
};

// A row of a reading's table of findings: the enumerator that names it in the code, and the
// kind it stands for.
template <typename Id>
struct FindingRow {
  Id which;
  FindingKind kind;
};

// The one way a reading declares its findings: a table indexed by its own enum `Id`, whose
// enumerators run 0 .. N-1 in the table's order (a row out of place does not compile). The
// code names a finding by its enumerator, never by its id's text, so a mistyped one does not
// compile either; ids() lists the ids for the window's texts and the tests.
template <typename Id, std::size_t N>
class FindingTable {
 public:
  static constexpr std::size_t kSize = N;

  consteval FindingTable(const FindingRow<Id> (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      if (static_cast<std::size_t>(rows[i].which) != i) throw "a finding row out of its place";
      for (std::size_t j = 0; j < i; ++j)
        if (rows[j].kind.id == rows[i].kind.id) throw "a finding id twice";
      kinds_[i] = rows[i].kind;
      ids_[i] = rows[i].kind.id;
    }
  }

  constexpr const FindingKind& operator[](Id which) const {
    return kinds_[static_cast<std::size_t>(which)];
  }
  constexpr std::span<const FindingKind> kinds() const { return kinds_; }
  // Whether every row is classed a departure or an assumption: a check's table is.
  constexpr bool EverySorted() const {
    for (const FindingKind& kind : kinds_)
      if (kind.sort == CheckSort::None) return false;
    return true;
  }
  constexpr std::span<const std::string_view> ids() const { return ids_; }

 private:
  std::array<FindingKind, N> kinds_{};
  std::array<std::string_view, N> ids_{};
};

// Raises each finding of a table once, at the first line it is met: the rule every reading
// follows, so that a file with a thousand such lines says it once. The test is one bit, inline;
// the report itself is out of line, off the readings' hot loops.
template <typename Id, std::size_t N>
class FindingsOnce {
  static_assert(N <= 64, "one bit a finding in a 64-bit word");

 public:
  FindingsOnce(const FindingTable<Id, N>& table, FindingSink& sink) : table_(table), sink_(sink) {}

  // Reports `which` at `line` unless it was reported already; true when it is reported now.
  bool Report(Id which, std::size_t line, std::string_view detail = {}) {
    if (reported_ & Bit(which)) return false;
    Raise(which, line, detail);
    return true;
  }
  // The same, of the sort given in place of its row's: for a finding that departs where the
  // file states its cause and only assumes where the file states none (a drill file's format).
  bool ReportAs(Id which, CheckSort sort, std::size_t line) {
    if (reported_ & Bit(which)) return false;
    reported_ |= Bit(which);
    Finding finding = table_[which].At(line);
    finding.sort = sort;
    sink_.Report(finding);
    return true;
  }
  // Reports `which` again, whether or not it was reported before (a finding with a detail that
  // differs from one line to the next, such as a label's text).
  void ReportEach(Id which, std::size_t line, std::string_view detail = {}) {
    Raise(which, line, detail);
  }
  bool reported(Id which) const { return (reported_ & Bit(which)) != 0; }
  // Marks `which` as reported without reporting it.
  void Mark(Id which) { reported_ |= Bit(which); }
  std::uint64_t reported_mask() const { return reported_; }
  FindingSink& sink() const { return sink_; }

 private:
  static constexpr std::uint64_t Bit(Id which) {
    return std::uint64_t{1} << static_cast<std::size_t>(which);
  }
  [[gnu::noinline]] void Raise(Id which, std::size_t line, std::string_view detail) {
    reported_ |= Bit(which);
    sink_.Report(table_[which].At(line, detail));
  }

  const FindingTable<Id, N>& table_;
  FindingSink& sink_;
  std::uint64_t reported_ = 0;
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
  // Puts them in the order of their sources and lines, those of one line as they came.
  void SortByLine();
  bool empty() const { return findings_.empty(); }

 private:
  std::size_t source_ = 0;
  std::vector<RecordedFinding> findings_;
};

}  // namespace velkaro
