// What every fuzz target holds the core to: a result, or a velkaro::Error with one of the
// conversions' fixed messages. Anything else aborts, so that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/lines.h"
#include "core/progress.h"
#include "ops/findings.h"

namespace velkaro::fuzz {

// Prints what broke and aborts.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

inline void Check(bool condition, std::string_view what, std::string_view detail = {}) {
  if (!condition) Fail(what, detail);
}

// Which messages a caller may meet.
enum Allowed : unsigned {
  kFloatText = 1,    // '%s' is not a valid floating point value
  kIntegerText = 2,  // '%s' is not a valid integer value
  kArithmetic = 4,   // overflow, division by zero, invalid operation
  kAllConversion = kFloatText | kIntegerText | kArithmetic,
};

// Aborts unless the message is allowed. A message that names a text must name one that the
// parser indeed refuses with exactly that message.
void CheckConversionError(const Error& error, unsigned allowed);

// The text of "'%s' is not a valid ... value", or false when the message has another form.
bool NamedText(std::string_view message, std::string_view suffix, std::string_view& text);

inline constexpr std::string_view kNotAFloatSuffix = "' is not a valid floating point value";
inline constexpr std::string_view kNotAnIntegerSuffix = "' is not a valid integer value";

// The output list is its own file form and reads back as the same lines: no line holds a line
// end or a NUL, so a saved result can never run two lines together or lose its tail.
void CheckFileForm(const LineList& output);

// A program of the window's default fields by a full reading: its preamble always, the
// postamble exactly when the run completed, and its file form.
void CheckProgramFrame(const LineList& output, bool completed);

// Records the progress bar, checking that positions stay below the maximum.
struct CheckedProgress : Progress {
  std::size_t maximum = 0;
  std::size_t position = 0;
  bool maximum_set = false;
  void SetMaximum(std::size_t m) override {
    maximum = m;
    maximum_set = true;
  }
  void SetPosition(std::size_t p) override {
    Check(maximum_set, "progress position set before the maximum");
    Check(p == 0 || p < maximum, "progress position beyond the maximum");
    position = p;
  }
};

// Whether the error carries `expected`. what() is a C string, so a text with a NUL (which no
// loaded line holds: a NUL ends a file's text) is compared up to that NUL.
bool SameMessage(const Error& error, std::string_view expected);

// A short, printable excerpt for failure notes.
std::string Excerpt(std::string_view text, std::size_t limit = 200);

// The findings of the sources' readings and checks: without those of the written program read
// back (kWrittenProgram), of the sources' shape (kShapeFindings) and a reading's note of an arc
// it left out (kArcFindings), which no check alone makes.
std::vector<RecordedFinding> ReadingsOwn(const FindingList& findings);

}  // namespace velkaro::fuzz
