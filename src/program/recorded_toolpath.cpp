/*
 * Keeps a stream of moves as compact records for drawing, and passes each call on to the summary.
 * A record holds only where its move ends, so StartOf reads the start from the record before and
 * the order of the records matters. DepthShade and ShadeColour turn a depth into a shade and then
 * a blue.
 */
#include "program/recorded_toolpath.h"

#include <algorithm>
#include <cmath>

namespace velkaro {

void RecordedToolpath::MoveTo(const Move& m) {
  summary_.MoveTo(m);
  KeptMove k;
  k.x = static_cast<float>(m.to.x);
  k.y = static_cast<float>(m.to.y);
  k.z = static_cast<float>(m.to.z);
  k.diameter = static_cast<float>(m.diameter);
  k.line = static_cast<std::uint32_t>(m.line);
  k.kind = m.kind;
  k.clockwise = m.clockwise;
  const bool in_place = m.to.x == m.from.x && m.to.y == m.from.y;
  // A plunge is a hit when the tool comes straight up from it: one that cuts on is not.
  if (!moves_.empty() && moves_.back().hit && !(in_place && m.to.z > m.from.z))
    moves_.back().hit = false;
  // Only provisional: the next move clears it unless it goes straight up, so a plunge that ends
  // the program stays a hit.
  k.hit = m.kind == MoveKind::Feed && in_place && m.to.z < 0 && m.to.z < m.from.z;
  if (m.kind == MoveKind::Arc) {
    k.arc = static_cast<std::uint32_t>(arcs_.size());
    arcs_.push_back({m.centre.x, m.centre.y, m.sweep});
  }
  moves_.push_back(k);
}

void RecordedToolpath::ChangeTool(std::size_t line, int tool, std::optional<double> diameter) {
  summary_.ChangeTool(line, tool, diameter);
}

void RecordedToolpath::Dwell(std::size_t line, double seconds) {
  summary_.Dwell(line, seconds);
}

Position RecordedToolpath::StartOf(std::size_t i) const {
  if (i == 0) return {};
  const KeptMove& m = moves_[i - 1];
  return {m.x, m.y, m.z};
}

int DepthShade(double z, double deepest) {
  if (z >= 0 || deepest >= 0) return 0;
  // Adding 0.5 before the cast rounds to the nearest shade: Z -1 with deepest -2 gives 3.5 + 0.5,
  // shade 4.
  return std::clamp(static_cast<int>(z / deepest * (kDepthShades - 1) + 0.5), 0, kDepthShades - 1);
}

std::uint32_t ShadeColour(int shade) {
  const double t = static_cast<double>(shade) / (kDepthShades - 1);
  const auto channel = [t](std::uint32_t light, std::uint32_t dark) {
    return static_cast<std::uint32_t>(std::lround(light + (double(dark) - light) * t));
  };
  return channel(0x90, 0x08) << 16 | channel(0xb4, 0x20) << 8 | channel(0xf0, 0x80);
}

}  // namespace velkaro
