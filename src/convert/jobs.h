// The conversions users ask for: Create G-code, and the drawing of a plot and its holes.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/conversion.h"
#include "convert/kinds.h"
#include "convert/machining.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "core/progress.h"
#include "ops/findings.h"
#include "write/gcode_writer.h"

namespace velkaro {

// The source index (FindingList::SetSource) of the written program's own findings: after a
// drawing's two sources.
inline constexpr std::size_t kWrittenProgram = 2;

// Create G-code from a source of the kind, read by the kind's reading of that name, into
// `output`: the G-code writer's preamble, the operations, the kind's return home where it has
// one (lift, travel to X0 Y0), the postamble, all for the controller. Errors as Convert's;
// `findings` receives the reading's findings (and its check's, where it has one), read with
// `reading_options`. The operations pass through the stages `machining` asks for (none by
// default), then the kind's return home.
//
// The program is checked as it is written: the G-code reading that `info` uses reads each
// window of it before it goes on (after_window), as the controller will, and its findings
// ("gcode.*", at the program's own lines) are recorded as source kWrittenProgram where
// `findings` is a FindingList: a rapid below Z 0, a cut with the spindle stopped, a field text
// the controller refuses or misreads (a comma, letters, an exponent), an unknown word.
void WriteProgram(SourceKind kind, const Reading& reading, LineReader& source,
                  const GcodeFields& fields, LineList& output, FindingSink& findings,
                  const ConversionOptions& options = {}, Controller controller = Controller::Mach3,
                  const ReadingOptions& reading_options = {},
                  const MachiningOptions& machining = {});

enum class DrawingPass { Plot, Drill };

// The drawing of the two DXF commands into `output`: the plot's pen-down path as LINEs, then,
// when a drill file is given, its hits as CIRCLEs (and its slots as LINEs), the plot by
// `plot_reading`'s drawing rules (the classic reading when null) and the drill file by
// `drill_reading`'s (the classic reading when null; the classic one is read on from where the plot
// left the scans, which start at "0", "0"). Errors as Convert's, `*failed_pass` telling whose line;
// the drill file's findings are recorded as source 1 where `findings` is a FindingList.
void WriteDrawing(LineReader& plot, LineReader* drill, LineList& output, FindingSink& findings,
                  const ConversionOptions& options = {}, DrawingPass* failed_pass = nullptr,
                  const Reading* drill_reading = nullptr,
                  const ReadingOptions& reading_options = {},
                  const Reading* plot_reading = nullptr);

// The check of a source's kind alone (CheckedReading), where the kind has one: its findings,
// and false where there is none. Errors: the source's own, when it cannot be read.
bool CheckSource(SourceKind kind, LineReader& source, const ReadingOptions& reading_options,
                 FindingSink& findings);

// What any source may show, whatever its kind: each of the functions above, once its source is
// read whole, reports where a NUL ended the source's text with text after it
// (LineReader::text_after_nul): no reading sees what follows.
enum class SourceFinding { TextAfterNul };
inline constexpr FindingTable<SourceFinding, 1> kSourceFindings{{
    {SourceFinding::TextAfterNul,
     {"source.text-after-nul", Severity::Warning,
      "a NUL byte (binary data, or a damaged file) ends the text in this line, and the file goes "
      "on after it: nothing after it is read"}},
}};

// What the auto reading (a Reading with on_departure) says of the reading that wrote: where its
// check finds a departure, the program (or the source's part of a drawing) is written again by
// the reading the row names, with the note naming the first departure, and the check's
// findings give way to that reading's own; where it finds none, the classic program stands,
// each assumption reported as a note, and where one of them is a drill file's units or format
// (a warning of the check's), the note that names --excellon-format, once.
enum class AutoFinding { Departed, Assumed };
inline constexpr FindingTable<AutoFinding, 2> kAutoFindings{{
    {AutoFinding::Departed,
     {"reading.auto-full", Severity::Note,
      "the file departs here from what the classic reading takes ({}): the full reading wrote "
      "the program"}},
    {AutoFinding::Assumed,
     {"reading.auto-classic", Severity::Note,
      "the file states no units or format, and nothing the classic reading takes otherwise: it "
      "wrote the program in millimetres, 3:3 (give --excellon-format where the file means other "
      "units or another format)"}},
}};

// --- The same for sources in memory, as the window holds them ---------------------------------

// How a job in memory reads its source: the reading (null: the kind's classic reading), what the
// user tells it, and where its findings go (null: nowhere).
struct JobReading {
  const Reading* reading = nullptr;
  ReadingOptions options;
  FindingSink* findings = nullptr;
};

// With kind None nothing changes and the result is false. Otherwise the progress maximum
// becomes the line count, the output is emptied (and room reserved by the kind's ratios) and
// receives the program for the controller by the job's reading, and the position returns to
// 0. An Error stops the job where it stands: the output keeps the lines so far, without
// postamble, the position stays at the failing line, and the error leaves with `source_line`
// set to that line.
bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress = nullptr,
                 Controller controller = Controller::Mach3, const JobReading& reading = {},
                 const MachiningOptions& machining = {});

// The whole drawing: progress maximum = the plot's line count for both passes, the output
// emptied, the drawing (the plot by `plot_reading`, the classic reading when null), progress back
// to 0. An Error stops it with the lines so far kept and `source_line` set; `failed_pass` tells
// whose line.
void WriteDrawing(const LineList& plot, const LineList* drill, LineList& output, Progress* progress,
                  DrawingPass* failed_pass = nullptr, const JobReading& drill_reading = {},
                  const Reading* plot_reading = nullptr);

}  // namespace velkaro
