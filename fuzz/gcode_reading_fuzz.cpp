// The G-code reading of any bytes, with its summary and drawings: it never raises an error,
// every move, tool change and finding names a line of the program in order, positions and
// lengths stay finite, and the SVG and the picture are made without a fault.
#include <cmath>
#include <string>
#include <vector>

#include "contract.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "program/gcode_reader.h"
#include "program/raster.h"
#include "program/recorded_toolpath.h"
#include "program/svg_drawing.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// The moves as the reading reports them, checked as they come.
class CheckedMoves final : public ToolpathSink {
 public:
  CheckedMoves(RecordedToolpath& kept, std::size_t lines, std::string_view bytes)
      : kept_(kept), lines_(lines), bytes_(bytes) {}
  void MoveTo(const Move& m) override {
    Line(m.line);
    for (const double v : {m.to.x, m.to.y, m.to.z, m.centre.x, m.centre.y, m.sweep, m.feed})
      Check(std::isfinite(v), "a move holds a value that is not finite", bytes_);
    Check(m.from == at_, "a move does not start where the last one ended", bytes_);
    Check(m.kind != MoveKind::Arc || (m.sweep > 0 && m.sweep <= 2 * 3.14159265358979324 + 1e-9),
          "an arc's sweep is outside (0, 2 pi]", bytes_);
    at_ = m.to;
    kept_.MoveTo(m);
  }
  void ChangeTool(std::size_t line, int tool, std::optional<double> diameter) override {
    Line(line);
    Check(!diameter || (*diameter > 0 && std::isfinite(*diameter)), "a tool's size is not a size",
          bytes_);
    kept_.ChangeTool(line, tool, diameter);
  }
  void Dwell(std::size_t line, double seconds) override {
    Line(line);
    kept_.Dwell(line, seconds);
  }

 private:
  void Line(std::size_t line) {
    Check(line < lines_ && line >= last_, "a line out of the program or out of order", bytes_);
    last_ = line;
  }
  RecordedToolpath& kept_;
  std::size_t lines_, last_ = 0;
  std::string_view bytes_;
  Position at_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const LineList program = LineList::FromBytes(bytes);
  RecordedToolpath toolpath;
  CheckedMoves moves(toolpath, program.size(), bytes);
  FindingList findings;
  try {
    LineReader source(program);
    ReadGcode(source, moves, findings);
  } catch (...) {
    Check(false, "the G-code reading raised an error", bytes);
  }
  std::size_t last = 0;
  for (const RecordedFinding& f : findings.findings()) {
    Check(f.line < program.size() && f.line >= last && f.id.starts_with("gcode."),
          "a finding out of the program, out of order or not the reading's", bytes);
    last = f.line;
  }
  const ProgramSummary& summary = toolpath.summary();
  Check(std::isfinite(summary.cut_length()) && std::isfinite(summary.rapid_length()) &&
            std::isfinite(summary.seconds()),
        "the summary is not finite", bytes);
  Check(summary.moves() == toolpath.moves().size(), "the summary counts other moves", bytes);
  const std::string svg = ToolpathSvg(toolpath);
  Check(svg.ends_with("</svg>\n"), "the SVG is not whole", bytes);
  // The preview's compact toolpath draws the same document.
  SvgToolpath compact;
  {
    LineReader source(program);
    FindingList ignored;
    ReadGcode(source, compact, ignored);
  }
  std::string pieces;
  WriteToolpathSvg(compact, [&](std::string_view piece) { pieces += piece; });
  Check(pieces == svg, "the compact toolpath draws another SVG", bytes);
  // Pictures at the fit and deep inside it, and a click on each.
  std::vector<std::uint32_t> pixels;
  View view = FitView(toolpath, 64, 48);
  for (int zoom = 0; zoom < 2; ++zoom) {
    DrawToolpath(toolpath, view, pixels);
    Check(pixels.size() == 64u * 48u, "the picture has another size", bytes);
    if (const auto near = MoveNear(toolpath, view.left + 32 / view.scale,
                                   view.top - 24 / view.scale, 4 / view.scale))
      Check(*near < toolpath.moves().size(), "a click finds no move", bytes);
    view = ZoomAbout(view, 1000, 20, 30);
  }
  if (!toolpath.moves().empty()) {
    const auto [first, end] = MovesOfLine(toolpath, toolpath.moves().back().line);
    Check(first < end && end == toolpath.moves().size(), "the last line has no moves", bytes);
    Check(PointsOf(toolpath, end - 1).size() >= 2, "a move has fewer than two points", bytes);
  }
  return 0;
}
