/*
 * Converts plot lines into tool moves: the scans refresh the stored positions, texts and pen
 * state, from which a move, a plunge or a lift is then written.
 */
#include "gcode/hpgl.h"

#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

void HpglEngravingConverter::ProcessLine(std::size_t, std::string_view line) {
  State& s = state_;
  if (const auto p = LastScanned(line, ';')) s.semicolon_position = p;
  if (const auto p = LastScanned(line, ',')) {
    s.comma_position = p;
    const std::string_view y = SubText(line, p + 1, s.semicolon_position - p - 1);
    s.y_text = SubText(y, 1, static_cast<long long>(y.size()) - 1);  // drops the terminator
  }
  const auto a = LastScanned(line, 'A');
  // The comma scan must come first: "PA1000,2000;" has "A" at 2 and "," at 7, so 7 - 2 - 1 = 4
  // characters, "1000".
  if (a) s.x_text = SubText(line, a + 1, s.comma_position - a - 1);
  // The last "D" or "U" of the line decides the pen.
  const auto down = LastScanned(line, 'D');
  const auto up = LastScanned(line, 'U');
  // A missing letter scans as 0, so the one present wins; with neither, the earlier pen state
  // stays.
  if (down || up) s.pen = down > up ? 1 : 0;

  const GcodeFields& f = context_.fields;
  LineList& out = context_.output;
  if (a) {
    const NumberText x = FormatPlotterMillimetres(s.x_text);
    const NumberText y = FormatPlotterMillimetres(s.y_text);
    out.Append(s.pen ? "G1" : "G0", " X", x, " Y", y);
  }
  if (down) out.Append("G1 Z", f.zdown);
  if (up) out.Append("G0 Z", f.zup);
}

}  // namespace velkaro
