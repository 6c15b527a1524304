#include "gcode/dxf_milling.h"

#include <cmath>

#include "core/numbers.h"

namespace velkaro {

namespace {

// A coordinate or radius as the converter uses it: read, rounded to 0.001, stored as double.
double Rounded(std::string_view text) { return StoreDouble(RoundToPowerOfTen(-3, ParseNumber(text))); }
double Rounded(Extended value) { return StoreDouble(RoundToPowerOfTen(-3, value)); }

// The number of a text written as a group code is compared with, " 10" to " 51": exactly a blank
// and two digits; -1 for any other text.
int GroupCode(std::string_view text) {
  if (text.size() != 3 || text[0] != ' ') return -1;
  const unsigned tens = static_cast<unsigned char>(text[1]) - '0';
  const unsigned ones = static_cast<unsigned char>(text[2]) - '0';
  return tens < 10 && ones < 10 ? static_cast<int>(tens * 10 + ones) : -1;
}

// Degrees to radians with the five-decimal constant, multiplication first.
Extended Radians(Extended degrees) { return Checked(3.14159L * degrees) / 180; }

}  // namespace

void DxfMillingConverter::ProcessLine(std::size_t index, std::string_view line) {
  // Every text looked for has 3, 4, 6 or 8 characters: a line of another length (a handle, a
  // name, a value: most lines of a drawing) changes nothing.
  const std::size_t n = line.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return;
  State& s = state_;
  if (line == "ENTITIES") s.in_entities = true;
  if (line == "ENDSEC") s.in_entities = false;
  if (!s.in_entities) return;
  if (line == "LINE") s.in_line = true;
  if (line == "CIRCLE") s.in_circle = true;
  if (line == "ARC") s.in_arc = true;
  int code = GroupCode(line);
  if (code < 0) return;

  // A matched group code turns the current text into its value, the text of the next line; the
  // later comparisons of this step then see that value.
  std::string_view current = line;
  auto take = [&](int wanted, std::string& value) {
    if (code != wanted) return false;
    current = context_.source[index + 1];
    value = current;
    code = GroupCode(current);
    return true;
  };
  if (s.in_line) {
    take(10, s.v10);
    take(20, s.v20);
    take(11, s.v11);
    if (take(21, s.v21)) CompleteLine();
  }
  if (s.in_circle) {
    take(10, s.v10);
    take(20, s.v20);
    if (take(40, s.v40)) CompleteCircle();
  }
  if (s.in_arc) {
    take(10, s.v10);
    take(20, s.v20);
    take(40, s.v40);
    take(50, s.v50);
    if (take(51, s.v51)) CompleteArc();
  }
}

void DxfMillingConverter::AppendTravel(std::string_view rapid, double x, double y) {
  LineList& out = context_.output;
  out.Append("G0 Z", context_.fields.zup);
  out.Append(rapid, FormatNumber(x), " Y", FormatNumber(y));
  out.Append("G1 Z", context_.fields.zdown);
}

void DxfMillingConverter::CompleteLine() {
  State& s = state_;
  s.in_line = false;
  const double x1 = Rounded(s.v10);
  const double y1 = Rounded(s.v20);
  const double x2 = Rounded(s.v11);
  const double y2 = Rounded(s.v21);
  if (x1 != s.previous_x || y1 != s.previous_y) AppendTravel("G0 X", x1, y1);
  context_.output.Append("G1 X", FormatNumber(x2), " Y", FormatNumber(y2));
  s.previous_x = x2;
  s.previous_y = y2;
}

DxfMillingConverter::Circle DxfMillingConverter::CentreAndRadius() const {
  return {Rounded(state_.v10), Rounded(state_.v20), Rounded(state_.v40)};
}

void DxfMillingConverter::CompleteCircle() {
  State& s = state_;
  s.in_circle = false;
  const auto [cx, cy, r] = CentreAndRadius();
  const Extended top = Checked(Extended{cy} + r);
  const Extended right = Checked(Extended{cx} + r);
  const Extended bottom = Checked(Extended{cy} - r);
  const Extended left = Checked(Extended{cx} - r);
  const NumberText radius = FormatNumber(r);
  const double top_rounded = Rounded(top);
  // Each value is formatted once, however often it is written.
  const NumberText cx_text = FormatNumber(cx);
  const NumberText cy_text = FormatNumber(cy);
  const NumberText top_text = FormatNumber(top);

  LineList& out = context_.output;
  out.Append("G0 Z", context_.fields.zup);
  out.Append("G0 X", cx_text, " Y", top_text);
  out.Append("G1 Z", context_.fields.zdown);
  out.Append("G2 X", FormatNumber(right), " Y", cy_text, " R", radius, " F",
             context_.fields.feed);
  out.Append("G2 X", cx_text, " Y", FormatNumber(bottom), " R", radius);
  out.Append("G2 X", FormatNumber(left), " Y", cy_text, " R", radius);
  out.Append("G2 X", cx_text, " Y", top_text, " R", radius);
  s.previous_x = cx;
  s.previous_y = top_rounded;
}

void DxfMillingConverter::CompleteArc() {
  State& s = state_;
  s.in_arc = false;
  const auto [cx, cy, r] = CentreAndRadius();
  const double a0 = StoreDouble(ParseNumber(s.v50));
  const double a1 = StoreDouble(ParseNumber(s.v51));
  // Copies, not captures, of the bindings: clang before 16 cannot capture a structured binding.
  auto point_at = [cx = cx, cy = cy, r = r](Extended radians, double& x, double& y) {
    x = Rounded(Checked(std::cos(radians) * r + cx));
    y = Rounded(Checked(std::sin(radians) * r + cy));
  };
  double sx, sy, ex, ey;
  point_at(Radians(a0), sx, sy);
  point_at(Radians(a1), ex, ey);

  // The counter-clockwise span, in (0, 360]: equal angles are a full circle. Beyond 180
  // degrees the arc goes through its middle point, computed like the end point.
  Extended span = std::fmod(Extended{a1} - a0, 360.0L);
  if (span <= 0) span += 360;
  const bool split = span > 180;
  double mx = 0, my = 0;
  if (split) point_at(Radians(a0 + span / 2), mx, my);

  const NumberText radius = FormatNumber(r);
  AppendTravel("  G0 X", sx, sy);
  LineList& out = context_.output;
  if (split) out.Append("G3 X", FormatNumber(mx), " Y", FormatNumber(my), " R", radius);
  out.Append("G3 X", FormatNumber(ex), " Y", FormatNumber(ey), " R", radius);
  s.previous_x = ex;
  s.previous_y = ey;
}

}  // namespace velkaro
