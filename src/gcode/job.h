// The Create G-code job: the program frame around the body that one converter per source kind
// writes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/line_reader.h"
#include "core/lines.h"
#include "core/progress.h"

namespace velkaro {

enum class SourceKind { None, Excellon, Hpgl, Dxf };

// The parameter texts of the window. They are copied verbatim into the program, never parsed.
struct GcodeFields {
  std::string feed = "1000";  // G1 F...
  std::string zup = "2";      // safe height
  std::string zdown = "-2";   // working depth; each source kind has its own default
  std::string zzero = "0.05"; // drilling start height
  std::string ztc = "50";     // lift for a manual tool change
  bool manual_tool_change = true;
};

// The working depth each open command puts into the field: "-2", "-0.35", "-0.5".
std::string_view DefaultZdown(SourceKind kind);

// What a converter sees: the source (read only), the output it appends to, the fields.
struct JobContext {
  const LineList& source;
  LineList& output;
  const GcodeFields& fields;
};

// One converter per source kind: Start sets its state to the initial values, then ProcessLine
// handles each source line in order, appending body lines to the output at once.
class Converter {
 public:
  virtual ~Converter() = default;
  virtual void Start() = 0;
  virtual void ProcessLine(std::size_t index, std::string_view line) = 0;
};

// The converter of a kind (None has none).
std::unique_ptr<Converter> MakeConverter(SourceKind kind, const JobContext& context);

// Runs the job: with kind None nothing changes and the result is false. Otherwise the progress
// maximum becomes the line count, the output is emptied and receives the preamble ("%", "G90",
// "M3 S8000", "G1 F" + feed), the converter's body and the kind's postamble, and the position
// returns to 0. An Error from a converter stops the job where it stands: the output keeps the
// lines so far, without postamble, the position stays at the failing line, and the error leaves
// with `source_line` set to that line.
bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress = nullptr);

// RunGcodeJob for a source of any size, read window by window: the same lines, appended to
// `output`, which `flush` receives after each window and which is then emptied, so only one
// window's share of the program is held at a time. No progress is shown. An Error stops it as
// it stops RunGcodeJob: `output` keeps the lines since the last flush and `source_line` counts
// from the start of the source. A source that cannot be read raises its error without a line.
bool StreamGcodeJob(SourceKind kind, LineReader& source, const GcodeFields& fields,
                    LineList& output, const OutputFlush& flush);

}  // namespace velkaro
