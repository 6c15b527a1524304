#include "program/recorded_toolpath.h"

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

}  // namespace velkaro
