#include "write/gcode_writer.h"

#include "core/cp1251.h"

namespace velkaro {

namespace {

constexpr cp1251::Literal kDrillComment = u8"( Сверло №";
constexpr cp1251::Literal kToolChange = u8"( Смена инструмента !)";


}  // namespace

void GcodeWriter::Begin() {
  out_.Append("%");
  out_.Append("G90");
  out_.Append("M3 S8000");
  out_.Append("G1 F", fields_.feed);
}

void GcodeWriter::End() {
  out_.Append("M5");
  out_.Append("M30");
}

void GcodeWriter::Comment(std::string_view text) { out_.Append("(", text, ")"); }

void GcodeWriter::Announce(const DrillComment& drill) {
  out_.Append(kDrillComment, FormatInteger(drill.ordinal), " #D", drill.diameter_text, " )");
}

void GcodeWriter::ChangeTool(const ToolChange& change) {
  out_.Append(kToolChange);
  if (fields_.manual_tool_change) out_.Append("G0 Z", fields_.ztc);
  out_.Append("M6 T", change.tool_text);
  if (fields_.manual_tool_change) out_.Append("G0 Z", fields_.zup);
}

void GcodeWriter::Drill(const DrillHit& hit) {
  out_.Append("G0 X", hit.at.x.Formatted(), " Y", hit.at.y.Formatted());
  out_.Append("G0 Z", fields_.zzero);
  out_.Append("G1 Z", fields_.zdown);
  out_.Append("G0 Z", fields_.zup);
}

void GcodeWriter::TravelTo(const Travel& travel) {
  constexpr std::string_view kBlanks = "        ";
  const std::string_view indent = kBlanks.substr(0, static_cast<std::size_t>(travel.indent));
  out_.Append(indent, "G0 X", travel.to.x.Formatted(), " Y", travel.to.y.Formatted());
}

void GcodeWriter::Plunge() { out_.Append("G1 Z", fields_.zdown); }

void GcodeWriter::Lift() { out_.Append("G0 Z", fields_.zup); }

void GcodeWriter::CutTo(const Cut& cut) {
  out_.Append("G1 X", cut.to.x.Formatted(), " Y", cut.to.y.Formatted());
}

void GcodeWriter::ArcTo(const Arc& arc) {
  const std::string_view g = arc.turn == Turn::Clockwise ? "G2 X" : "G3 X";
  const NumberText radius = arc.radius.Formatted();
  if (arc.through)
    out_.Append(g, arc.through->x.Formatted(), " Y", arc.through->y.Formatted(), " R", radius);
  out_.Append(g, arc.to.x.Formatted(), " Y", arc.to.y.Formatted(), " R", radius);
}

void GcodeWriter::CutCircle(const FullCircle& c) {
  const NumberText radius = c.radius.Formatted();
  out_.Append("G2 X", c.right.x.Formatted(), " Y", c.right.y.Formatted(), " R", radius, " F",
              fields_.feed);
  out_.Append("G2 X", c.bottom.x.Formatted(), " Y", c.bottom.y.Formatted(), " R", radius);
  out_.Append("G2 X", c.left.x.Formatted(), " Y", c.left.y.Formatted(), " R", radius);
  out_.Append("G2 X", c.top.x.Formatted(), " Y", c.top.y.Formatted(), " R", radius);
}

}  // namespace velkaro
