// The drawing of the two DXF commands: a plot's pen-down path as LINEs, then, optionally, the
// drill hits of an Excellon file as CIRCLEs.
#pragma once

#include <string>
#include <vector>

#include "core/line_reader.h"
#include "core/lines.h"
#include "core/progress.h"
#include "dxf/drawing_writer.h"

namespace velkaro {

// State shared by the two passes: the drill pass starts from the texts and positions the plot
// pass left behind (a drill line without "X" or "Y" draws on them).
struct DrawingState {
  int pen = 0;
  NumberText current_x = FormatNumber(0);  // millimetres, as written; the next LINE's start
  NumberText current_y = FormatNumber(0);
  std::string x_text = "0";
  std::string y_text = "0";
  long long x_position = 0;  // plot: the last "A"; drill: the last "X"
  long long y_position = 0;  // plot: the last ","; drill: the last "Y"
  bool body = false;
  std::string diameter_text;
  std::vector<double> diameters;  // the k-th diameter read is entry k (index k - 1)
  int tool_number = 0;
  std::string tool_text;
};

// The plot pass: "U" then "D" scans set the pen (any "D" wins), "," cuts the Y text (rest of
// the line less its last character; ";" is not looked for), "A" cuts the X text. Every line
// converts the texts: with the pen down it draws a LINE from the current point, with the pen up
// it moves the current point. Sets the progress position per line.
void WriteHpglSegments(const LineList& plot, DxfDrawingWriter& writer, DrawingState& state,
                       Progress* progress);

// The drill pass: the Excellon scans; every diameter read fills the next table entry, a tool
// select in the body reads the tool number, and a hit in the body draws a CIRCLE of half the
// tool's diameter (0 for a tool with no entry). Sets the progress position per line.
void WriteDrillCircles(const LineList& drill, DxfDrawingWriter& writer, DrawingState& state,
                       Progress* progress);

enum class DrawingPass { Plot, Drill };

// The whole drawing: progress maximum = the plot's line count for both passes, BeginDrawing,
// the plot pass, the drill pass when `drill` is given, EndDrawing, progress back to 0. An Error
// stops it with the lines so far kept and `source_line` set; `failed_pass` tells whose line.
void WriteDrawing(const LineList& plot, const LineList* drill, LineList& output,
                  Progress* progress, DrawingPass* failed_pass = nullptr);

// WriteDrawing for sources of any size, read window by window: the same lines, appended to
// `output`, which `flush` receives after each window and which is then emptied. No progress is
// shown. An Error stops it as it stops WriteDrawing, with the lines since the last flush kept;
// a source that cannot be read raises its error without a source line.
void StreamDrawing(LineReader& plot, LineReader* drill, LineList& output, const OutputFlush& flush,
                   DrawingPass* failed_pass = nullptr);

}  // namespace velkaro
