/*
 * Adds up extents, lengths, time and counts as moves, tool changes and dwells arrive, and words
 * the totals as text. For each move, AddToExtents widens the box and LengthOf gives the path
 * length from which both distance and time are counted. The moves themselves are not kept, so
 * Describe states the totals so far.
 */
#include "program/summary.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace velkaro {

void Extents::Add(const Position& p, unsigned char stated) {
  const auto axis = [&](unsigned char bit, double v, double& lo, double& hi) {
    if (!(stated & bit)) return;
    // The first value on an axis sets both bounds; otherwise the initial zeros would count as a
    // position.
    if (!(axes & bit)) {
      lo = hi = v;
      axes |= bit;
      return;
    }
    lo = std::min(lo, v), hi = std::max(hi, v);
  };
  axis(1, p.x, min.x, max.x);
  axis(2, p.y, min.y, max.y);
  axis(4, p.z, min.z, max.z);
  empty = axes == 0;
}

double LengthOf(const Move& m) {
  if (m.kind != MoveKind::Arc)
    return std::sqrt((m.to.x - m.from.x) * (m.to.x - m.from.x) +
                     (m.to.y - m.from.y) * (m.to.y - m.from.y) +
                     (m.to.z - m.from.z) * (m.to.z - m.from.z));
  const double r = std::hypot(m.from.x - m.centre.x, m.from.y - m.centre.y);
  // The flat arc and the rise are the legs of a right triangle: radius 2, sweep 2 and rise 3 give
  // hypot(4, 3) = 5.
  return std::hypot(r * m.sweep, m.to.z - m.from.z);
}

void AddToExtents(const Move& m, Extents& e) {
  // Where a move ends, on the axes the program has stated: the start is the machine's, which
  // the program does not state.
  e.Add(m.to, m.stated);
  if (m.kind != MoveKind::Arc) return;
  // The circle's outermost points (at 0, 90, 180 and 270 degrees) that the arc passes.
  const double r = std::hypot(m.from.x - m.centre.x, m.from.y - m.centre.y);
  const double a0 = std::atan2(m.from.y - m.centre.y, m.from.x - m.centre.x);
  for (int k = 0; k < 4; ++k) {
    const double a = k * std::numbers::pi / 2;
    // How far the arc turns from its start to reach angle a.
    double d = m.clockwise ? a0 - a : a - a0;
    // fmod keeps the sign, so a negative turn gets a full circle added: counter-clockwise from 90
    // degrees to 0 is -90, then 270, and the arc passes that point only if it sweeps that far.
    d = std::fmod(d, 2 * std::numbers::pi);
    if (d < 0) d += 2 * std::numbers::pi;
    if (d > m.sweep) continue;
    // Z rises evenly with the turn; the test avoids 0 / 0 when the sweep is zero.
    const double z = m.from.z + (m.to.z - m.from.z) * (m.sweep > 0 ? d / m.sweep : 0);
    const double x = k == 0 ? r : k == 2 ? -r : 0, y = k == 1 ? r : k == 3 ? -r : 0;
    e.Add({m.centre.x + x, m.centre.y + y, z}, m.stated);
  }
}

void ProgramSummary::MoveTo(const Move& m) {
  ++moves_;
  AddToExtents(m, extents_);
  const double length = LengthOf(m);
  if (m.kind == MoveKind::Rapid) {
    rapid_length_ += length;
    seconds_ += length / rates_.rapid * 60;
  } else {
    cut_length_ += length;
    // mm over mm/min gives minutes, hence the 60. A missing feed would divide by zero, so the
    // rapid rate stands in.
    seconds_ += length / (m.feed > 0 ? m.feed : rates_.rapid) * 60;
    // A ramp that also moves in X or Y counts here, though it is no drill hit.
    if (m.kind == MoveKind::Feed && m.to.z < 0 && m.to.z < m.from.z) ++plunges_;
  }
}

void ProgramSummary::ChangeTool(std::size_t, int, std::optional<double>) {
  ++tool_changes_;
  seconds_ += rates_.tool_change;
}

void ProgramSummary::Dwell(std::size_t, double seconds) {
  if (seconds > 0) seconds_ += seconds;
}

std::string MillimetresText(double v) {
  // Drops the sign of what would round to zero, so that -0.0002 reads "0" and not "-0".
  if (std::fabs(v) < 0.0005) v = 0;
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
  std::string s(buffer, r.ptr);
  while (s.back() == '0') s.pop_back();
  // Three decimals are written first, so stripping zeros stops at the point at the latest:
  // "80.000" becomes "80." and then "80".
  if (s.back() == '.') s.pop_back();
  return s;
}

namespace {

std::string Two(long v) {
  std::string text = std::to_string(v);
  if (v < 10) text.insert(text.begin(), '0');  // not "0" + text: GCC 12's -Wrestrict at -O3
  return text;
}

}  // namespace

std::string ProgramSummary::Describe() const {
  std::string s;
  if (extents_.empty) {
    s += "moves: none\n";
  } else {
    const auto axis = [&](const char* name, unsigned char bit, double lo, double hi) {
      if (!(extents_.axes & bit)) {
        s += std::string(name) + ": not moved\n";
        return;
      }
      s += std::string(name) + ": " + MillimetresText(lo) + " .. " + MillimetresText(hi) + " mm (" +
           MillimetresText(hi - lo) + ")\n";
    };
    axis("X", 1, extents_.min.x, extents_.max.x);
    axis("Y", 2, extents_.min.y, extents_.max.y);
    axis("Z", 4, extents_.min.z, extents_.max.z);
  }
  s += "start: X0 Y0 Z0 (where the machine is taken to stand; not in the extents)\n";
  s += "cut: " + MillimetresText(cut_length_) + " mm\n";
  s += "rapid: " + MillimetresText(rapid_length_) + " mm\n";
  s += "plunges: " + std::to_string(plunges_) + "\n";
  s += "tool changes: " + std::to_string(tool_changes_) + "\n";
  // Rounded once before it is split, so 59.7 seconds reads "1 min 00 s" and never "60 s".
  const long total = std::lround(seconds_);
  s += "time: ";
  if (total >= 3600) s += std::to_string(total / 3600) + " h ";
  if (total >= 60)
    s += (total >= 3600 ? Two(total / 60 % 60) : std::to_string(total / 60)) + " min ";
  s += (total >= 60 ? Two(total % 60) : std::to_string(total % 60)) + " s (rapids at " +
       MillimetresText(rates_.rapid) + " mm/min, " + MillimetresText(rates_.tool_change) +
       " s a tool change)\n";
  return s;
}

}  // namespace velkaro
