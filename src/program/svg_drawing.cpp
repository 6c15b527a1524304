#include "program/svg_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace velkaro {

namespace {

constexpr int kShades = kDepthShades;

void Append(std::string& s, double v) {
  if (std::fabs(v) < 0.00005) v = 0;
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
  char* end = r.ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  s.append(buffer, end);
}

std::string Hex(std::uint32_t rgb) {
  const char* digits = "0123456789abcdef";
  std::string s = "#";
  for (int shift = 20; shift >= 0; shift -= 4) s += digits[(rgb >> shift) & 15];
  return s;
}

}  // namespace

std::string ToolpathSvg(const RecordedToolpath& toolpath, std::string_view more) {
  const ProgramSummary& summary = toolpath.summary();
  const Extents& e = summary.extents();
  const Position lo = e.empty ? Position{} : e.min, hi = e.empty ? Position{} : e.max;
  const double size = std::max({hi.x - lo.x, hi.y - lo.y, 1.0});
  const double margin = size * 0.05, stroke = size / 500;
  const double deepest = lo.z;

  std::string rapids, hits[kShades], cuts[kShades];
  Position cut_at[kShades];
  bool cut_open[kShades] = {};
  const auto& moves = toolpath.moves();
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const KeptMove& m = moves[i];
    const Position from = toolpath.StartOf(i);
    const Position to{m.x, m.y, m.z};
    if (m.hit) {
      std::string& h = hits[DepthShade(to.z, deepest)];
      h += "<circle cx=\"";
      Append(h, to.x);
      h += "\" cy=\"";
      Append(h, to.y);
      h += "\" r=\"";
      Append(h, m.diameter > 0 ? m.diameter / 2 : stroke);
      h += "\"/>\n";
      continue;
    }
    if (from.x == to.x && from.y == to.y && m.kind != MoveKind::Arc) continue;  // seen from above
    if (m.kind == MoveKind::Rapid) {
      rapids += 'M';
      Append(rapids, from.x);
      rapids += ' ';
      Append(rapids, from.y);
      rapids += 'L';
      Append(rapids, to.x);
      rapids += ' ';
      Append(rapids, to.y);
      continue;
    }
    const int shade = DepthShade(std::min(from.z, to.z), deepest);
    std::string& c = cuts[shade];
    if (!cut_open[shade] || !(cut_at[shade].x == from.x && cut_at[shade].y == from.y)) {
      c += 'M';
      Append(c, from.x);
      c += ' ';
      Append(c, from.y);
    }
    cut_open[shade] = true;
    cut_at[shade] = to;
    if (m.kind == MoveKind::Feed) {
      c += 'L';
      Append(c, to.x);
      c += ' ';
      Append(c, to.y);
      continue;
    }
    const KeptArc& a = toolpath.arcs()[m.arc];
    const double r = std::hypot(from.x - a.cx, from.y - a.cy);
    // Y goes up in the group, so the positive angle direction (sweep flag 1) turns
    // counter-clockwise; a whole circle is two halves.
    const auto arc_to = [&](double x, double y, double sweep) {
      c += 'A';
      Append(c, r);
      c += ' ';
      Append(c, r);
      c += " 0 ";
      c += sweep > std::numbers::pi ? '1' : '0';
      c += m.clockwise ? " 0 " : " 1 ";
      Append(c, x);
      c += ' ';
      Append(c, y);
    };
    if (a.sweep > std::numbers::pi * 1.999) {
      const double a0 =
          std::atan2(from.y - a.cy, from.x - a.cx) + (m.clockwise ? -1 : 1) * std::numbers::pi;
      arc_to(a.cx + r * std::cos(a0), a.cy + r * std::sin(a0), std::numbers::pi);
      arc_to(to.x, to.y, std::numbers::pi);
    } else {
      arc_to(to.x, to.y, a.sweep);
    }
  }

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--\n";
  s += summary.Describe();
  s += more;
  s += "-->\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"";
  Append(s, lo.x - margin);
  s += ' ';
  Append(s, -(hi.y + margin));
  s += ' ';
  Append(s, hi.x - lo.x + 2 * margin);
  s += ' ';
  Append(s, hi.y - lo.y + 2 * margin);
  s += "\" width=\"";
  Append(s, hi.x - lo.x + 2 * margin);
  s += "mm\" height=\"";
  Append(s, hi.y - lo.y + 2 * margin);
  s += "mm\">\n<rect x=\"";
  Append(s, lo.x - margin);
  s += "\" y=\"";
  Append(s, -(hi.y + margin));
  s += "\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<g transform=\"scale(1,-1)\" fill=\"none\" stroke-linecap=\"round\" "
       "stroke-linejoin=\"round\" stroke-width=\"";
  Append(s, stroke);
  s += "\">\n<rect class=\"extents\" stroke=\"#c0c0c0\" x=\"";
  Append(s, lo.x);
  s += "\" y=\"";
  Append(s, lo.y);
  s += "\" width=\"";
  Append(s, hi.x - lo.x);
  s += "\" height=\"";
  Append(s, hi.y - lo.y);
  s += "\"/>\n";
  if (!rapids.empty()) {
    s += "<path class=\"rapid\" stroke=\"" + Hex(kRapidColour) + "\" stroke-dasharray=\"";
    Append(s, stroke * 4);
    s += ' ';
    Append(s, stroke * 3);
    s += "\" d=\"" + rapids + "\"/>\n";
  }
  for (int k = 0; k < kShades; ++k) {
    if (!cuts[k].empty())
      s += "<path class=\"cut\" stroke=\"" + Hex(ShadeColour(k)) + "\" d=\"" + cuts[k] + "\"/>\n";
    if (!hits[k].empty())
      s += "<g class=\"hit\" stroke=\"" + Hex(ShadeColour(k)) + "\">\n" + hits[k] + "</g>\n";
  }
  s += "<path class=\"origin\" stroke=\"#e00000\" d=\"M";
  Append(s, -size / 50);
  s += " 0L";
  Append(s, size / 50);
  s += " 0M0 ";
  Append(s, -size / 50);
  s += "L0 ";
  Append(s, size / 50);
  s += "\"/>\n</g>\n</svg>\n";
  return s;
}

}  // namespace velkaro
