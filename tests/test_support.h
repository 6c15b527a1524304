// Helpers shared by the core tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/jobs.h"
#include "core/error.h"
#include "core/lines.h"
#include "core/progress.h"

namespace velkaro::testing {

// The lines of a list, for comparisons that print well.
inline std::vector<std::string> Lines(const LineList& list) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < list.size(); ++i) lines.emplace_back(list[i]);
  return lines;
}

inline LineList ListOf(std::initializer_list<std::string_view> lines) {
  LineList list;
  for (auto line : lines) list.Append(line);
  return list;
}

// The message of the Error that `action` raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

// Records what a pass shows on the progress bar.
struct RecordedProgress : Progress {
  std::size_t maximum = 0;
  std::size_t position = 0;
  std::vector<std::size_t> positions;
  void SetMaximum(std::size_t m) override { maximum = m; }
  void SetPosition(std::size_t p) override {
    position = p;
    positions.push_back(p);
  }
};

// The body of a G-code run: the lines between the preamble and the kind's postamble.
std::vector<std::string> Body(SourceKind kind, const LineList& source, const GcodeFields& fields);

// The fields as the window holds them right after opening a source of the kind.
GcodeFields FieldsFor(SourceKind kind);

// Windows-1251 bytes of a UTF-8 text, for expectations with the program's Russian comments.
std::string Cp1251(std::u8string_view utf8);

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::filesystem::path path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string ReadAll(const std::string& path);

// The folder of real files made by other programs that lies beside the project in its own
// workspace (a clone alone has none); empty when it is absent.
std::string CorpusDir();

// A file of tests/fixtures: small sources written for the tests in the layouts that CAD, PCB and
// plotting programs export, so that every clone can check what real files show.
std::string FixturePath(std::string_view name);

// What a G-code job over a fixture gives: the program so far and, when it stops, the message
// and the 0-based source line.
struct JobOutcome {
  std::vector<std::string> program;
  std::string error = "(no error)";
  std::optional<std::size_t> line;
};
JobOutcome RunFixture(SourceKind kind, std::string_view name);

}  // namespace velkaro::testing

// Skips the test, saying why, when the corpus of real files is absent.
#define VELKARO_REQUIRE_CORPUS()                                                                  \
  do {                                                                                            \
    if (::velkaro::testing::CorpusDir().empty())                                                  \
      GTEST_SKIP() << "the corpus of real files (" VELKARO_CORPUS_DIR                             \
                      ") is absent: it lies beside the project in its workspace, not in a clone"; \
  } while (0)

namespace velkaro::testing {}  // namespace velkaro::testing
