#include "dxf/passes.h"

#include "core/error.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

namespace {

// One line of the plot pass.
void HpglSegmentStep(std::string_view line, DxfDrawingWriter& writer, DrawingState& s) {
  if (Scanned(line, 'U')) s.pen = 0;
  if (Scanned(line, 'D')) s.pen = 1;
  if (const auto p = LastScanned(line, ',')) {
    s.y_position = p;
    const std::string_view y = SubText(line, p + 1, -p - 1);
    s.y_text = SubText(y, 1, static_cast<long long>(y.size()) - 1);
  }
  if (const auto p = LastScanned(line, 'A')) {
    s.x_position = p;
    s.x_text = SubText(line, p + 1, s.y_position - p - 1);
  }
  const NumberText x = FormatPlotterMillimetres(s.x_text);
  const NumberText y = FormatPlotterMillimetres(s.y_text);
  if (s.pen == 1) writer.AddLine(s.current_x, s.current_y, x, y);
  s.current_x = x;
  s.current_y = y;
}

// One line of the drill pass.
void DrillCircleStep(std::string_view line, DxfDrawingWriter& writer, DrawingState& s) {
  bool coordinates = false;
  bool tool_select = false;
  bool diameter = false;
  if (const auto p = LastScanned(line, 'Y')) {
    coordinates = true;
    s.y_position = p;
    s.y_text = SubText(line, p + 1, -p - 1);
  }
  if (const auto p = LastScanned(line, 'X')) {
    coordinates = true;
    s.x_position = p;
    s.x_text = SubText(line, p + 1, s.y_position - p - 1);
  }
  if (const auto p = LastScanned(line, 'C')) {
    s.diameter_text = SubText(line, p + 1, s.y_position - s.x_position - 1);
    diameter = s.diameter_text != "H";  // INCH names no diameter
  }
  if (FirstChar(line) == 'T') {
    tool_select = true;
    s.tool_text = SubText(line, 2, s.y_position - s.x_position - 1);
  }
  if (FirstChar(line) == '%') s.body = true;

  if (diameter) s.diameters.push_back(StoreDouble(ParseNumber(s.diameter_text)));
  if (!s.body) return;
  if (tool_select) s.tool_number = ParseInteger(s.tool_text);
  if (coordinates) {
    const NumberText x = FormatThousandths(s.x_text);
    const NumberText y = FormatThousandths(s.y_text);
    // A tool without a diameter read for it (0, negative, or beyond the table) draws radius 0.
    const bool known = s.tool_number >= 1 &&
                       static_cast<std::size_t>(s.tool_number) <= s.diameters.size();
    const Extended radius = known ? Extended{s.diameters[s.tool_number - 1]} / 2 : 0;
    writer.AddCircle(x, y, FormatNumber(radius));
  }
}

}  // namespace

void WriteHpglSegments(const LineList& plot, DxfDrawingWriter& writer, DrawingState& s,
                       Progress* progress) {
  ForEachLine(plot, progress,
              [&](std::size_t, std::string_view line) { HpglSegmentStep(line, writer, s); });
}

void WriteDrillCircles(const LineList& drill, DxfDrawingWriter& writer, DrawingState& s,
                       Progress* progress) {
  ForEachLine(drill, progress,
              [&](std::size_t, std::string_view line) { DrillCircleStep(line, writer, s); });
}

void WriteDrawing(const LineList& plot, const LineList* drill, LineList& output,
                  Progress* progress, DrawingPass* failed_pass) {
  if (progress) progress->SetMaximum(plot.size());
  DxfDrawingWriter writer(output);
  writer.BeginDrawing();
  DrawingState state;
  DrawingPass pass = DrawingPass::Plot;
  try {
    WriteHpglSegments(plot, writer, state, progress);
    pass = DrawingPass::Drill;
    if (drill) WriteDrillCircles(*drill, writer, state, progress);
  } catch (const Error&) {
    if (failed_pass) *failed_pass = pass;
    throw;
  }
  writer.EndDrawing();
  if (progress) progress->SetPosition(0);
}

void StreamDrawing(LineReader& plot, LineReader* drill, LineList& output, const OutputFlush& flush,
                   DrawingPass* failed_pass) {
  DxfDrawingWriter writer(output);
  writer.BeginDrawing();
  DrawingState state;
  DrawingPass pass = DrawingPass::Plot;
  try {
    ForEachWindowLine(plot, output, flush, [&](std::size_t, std::string_view line) {
      HpglSegmentStep(line, writer, state);
    });
    pass = DrawingPass::Drill;
    if (drill)
      ForEachWindowLine(*drill, output, flush, [&](std::size_t, std::string_view line) {
        DrillCircleStep(line, writer, state);
      });
  } catch (const Error&) {
    if (failed_pass) *failed_pass = pass;
    throw;
  }
  writer.EndDrawing();
  flush(output);
  output.clear();
}

}  // namespace velkaro
