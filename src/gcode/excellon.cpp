/*
 * Turns drill file lines into G-code text by scanning for a few letters. Each line first updates
 * the remembered positions and texts; blocks are then appended from that state, in the order
 * comment, tool change, drilling cycle. The state outlives the line, so lines must arrive in file
 * order.
 */
#include "gcode/excellon.h"

#include "core/cp1251.h"
#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

namespace {
constexpr cp1251::Literal kDrillComment = u8"( Сверло №";
constexpr cp1251::Literal kToolChange = u8"( Смена инструмента !)";
}  // namespace

void ExcellonDrillingConverter::ProcessLine(std::size_t, std::string_view line) {
  State& s = state_;
  bool coordinates = false;
  bool tool_select = false;

  // Only the last match of each scan counts, and a scan never sees the line's last character.
  if (const auto p = LastScanned(line, 'Y')) {
    coordinates = true;
    s.y_position = p;
    s.y_text = SubText(line, p + 1, -1);
  }
  if (const auto p = LastScanned(line, 'X')) {
    coordinates = true;
    s.x_position = p;
    // Needs the "Y" scan done first: "X1500Y2500" has "X" at 1 and "Y" at 6, so 6 - 1 - 1 = 4
    // characters, "1500", are cut.
    s.x_text = SubText(line, p + 1, s.y_position - p - 1);
  }
  if (const auto p = LastScanned(line, 'C')) {
    s.diameter_due = true;
    s.diameter_text = SubText(line, p + 1, s.y_position - s.x_position - 1);
  }
  if (FirstChar(line) == 'T') {
    tool_select = true;
    s.tool_text = SubText(line, 2, s.y_position - s.x_position - 1);
  }
  if (FirstChar(line) == '%') s.body = true;

  // Comes before the body check, so diameters ahead of "%" still get their comments.
  if (s.diameter_due) AppendDrillComment();
  if (!s.body) return;
  if (tool_select) AppendToolChange();
  if (coordinates) AppendDrillingCycle();
}

void ExcellonDrillingConverter::AppendDrillComment() {
  context_.output.Append(kDrillComment, FormatInteger(state_.drill_number), " #D",
                         state_.diameter_text, " )");
  // Counts the diameters met, whatever tool number the line carries.
  ++state_.drill_number;
  state_.diameter_due = false;
}

void ExcellonDrillingConverter::AppendToolChange() {
  const GcodeFields& f = context_.fields;
  LineList& out = context_.output;
  out.Append(kToolChange);
  if (f.manual_tool_change) out.Append("G0 Z", f.ztc);
  out.Append("M6 T", state_.tool_text);
  if (f.manual_tool_change) out.Append("G0 Z", f.zup);
}

void ExcellonDrillingConverter::AppendDrillingCycle() {
  // Both coordinates are read, X first, before any line of the cycle is written.
  const NumberText x = FormatThousandths(state_.x_text);
  const NumberText y = FormatThousandths(state_.y_text);
  const GcodeFields& f = context_.fields;
  LineList& out = context_.output;
  out.Append("G0 X", x, " Y", y);
  out.Append("G0 Z", f.zzero);
  // Runs at the modal feed set by the preamble's "G1 F"; the lift after it lets the next cycle
  // travel at zup.
  out.Append("G1 Z", f.zdown);
  out.Append("G0 Z", f.zup);
}

}  // namespace velkaro
