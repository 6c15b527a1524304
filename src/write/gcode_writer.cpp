#include "write/gcode_writer.h"

#include "core/cp1251.h"
#include "write/linuxcnc_grbl.h"

namespace velkaro {

namespace {

constexpr cp1251::Literal kDrillComment = u8"( Сверло №";
constexpr cp1251::Literal kToolChange = u8"( Смена инструмента !)";

}  // namespace

GcodeWriter::GcodeWriter(LineList& output, const GcodeFields& fields, Controller controller)
    : out_(output), fields_(fields) {
  if (controller != Controller::Mach3)
    profile_ = std::make_unique<LinuxCncGrblWriter>(output, fields, controller);
}

GcodeWriter::~GcodeWriter() = default;

// Every operation goes to the LinuxCNC or GRBL program when one is chosen; the Mach3 program
// is written here.
void GcodeWriter::Begin() {
  if (profile_) return profile_->Begin();
  out_.Append("%");
  out_.Append("G90");
  out_.Append("M3 S8000");
  out_.Append("G1 F", fields_.feed);
}

void GcodeWriter::End() {
  if (profile_) return profile_->End();
  out_.Append("M5");
  out_.Append("M30");
}

void GcodeWriter::Comment(std::string_view text) {
  if (profile_) return profile_->Comment(text);
  out_.Append("(", text, ")");
}

void GcodeWriter::Announce(const DrillComment& drill) {
  if (profile_) return profile_->Announce(drill);
  out_.Append(kDrillComment, FormatInteger(drill.ordinal), " #D", drill.diameter_text, " )");
}

void GcodeWriter::ChangeTool(const ToolChange& change) {
  if (profile_) return profile_->ChangeTool(change);
  out_.Append(kToolChange);
  if (fields_.manual_tool_change) out_.Append("G0 Z", fields_.ztc);
  out_.Append("M6 T", change.tool_text);
  if (fields_.manual_tool_change) out_.Append("G0 Z", fields_.zup);
}

void GcodeWriter::Drill(const DrillHit& hit) {
  if (profile_) return profile_->Drill(hit);
  out_.Append("G0 X", Text(hit.at.x, 0), " Y", Text(hit.at.y, 1));
  out_.Append("G0 Z", fields_.zzero);
  out_.Append("G1 Z", fields_.zdown);
  out_.Append("G0 Z", fields_.zup);
}

void GcodeWriter::TravelTo(const Travel& travel) {
  if (profile_) return profile_->TravelTo(travel);
  constexpr std::string_view kBlanks = "        ";
  const std::string_view indent = kBlanks.substr(0, static_cast<std::size_t>(travel.indent));
  out_.Append(indent, "G0 X", Text(travel.to.x, 0), " Y", Text(travel.to.y, 1));
}

void GcodeWriter::Plunge() {
  if (profile_) return profile_->Plunge();
  out_.Append("G1 Z", fields_.zdown);
}

void GcodeWriter::Lift() {
  if (profile_) return profile_->Lift();
  out_.Append("G0 Z", fields_.zup);
}

void GcodeWriter::CutTo(const Cut& cut) {
  if (profile_) return profile_->CutTo(cut);
  out_.Append("G1 X", Text(cut.to.x, 0), " Y", Text(cut.to.y, 1));
}

void GcodeWriter::ArcTo(const Arc& arc) {
  if (profile_) return profile_->ArcTo(arc);
  const std::string_view g = arc.turn == Turn::Clockwise ? "G2 X" : "G3 X";
  const std::string_view radius = Text(arc.radius, 0);
  if (arc.through)
    out_.Append(g, Text(arc.through->x, 1), " Y", Text(arc.through->y, 2), " R", radius);
  out_.Append(g, Text(arc.to.x, 3), " Y", Text(arc.to.y, 4), " R", radius);
}

void GcodeWriter::CutCircle(const FullCircle& c) {
  if (profile_) return profile_->CutCircle(c);
  const std::string_view radius = Text(c.radius, 0);
  out_.Append("G2 X", Text(c.right.x, 1), " Y", Text(c.right.y, 2), " R", radius, " F",
              fields_.feed);
  out_.Append("G2 X", Text(c.bottom.x, 3), " Y", Text(c.bottom.y, 4), " R", radius);
  out_.Append("G2 X", Text(c.left.x, 5), " Y", Text(c.left.y, 6), " R", radius);
  out_.Append("G2 X", Text(c.top.x, 7), " Y", Text(c.top.y, 8), " R", radius);
}

}  // namespace velkaro
