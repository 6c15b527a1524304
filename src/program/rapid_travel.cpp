/*
 * Sums two figures over the rapid moves on their way to the next sink, the largest single-axis
 * distance and the slowest axis's time, and words both totals as text.
 */
#include "program/rapid_travel.h"

#include <algorithm>
#include <cmath>

#include "program/summary.h"

namespace velkaro {

void RapidTravel::MoveTo(const Move& move) {
  if (move.kind == MoveKind::Rapid) {
    const double dx = std::fabs(move.to.x - move.from.x), dy = std::fabs(move.to.y - move.from.y),
                 dz = std::fabs(move.to.z - move.from.z);
    longer_axis_ += std::max({dx, dy, dz});
    // The axis that sets the time need not be the longest: 30 mm of X at 3000 mm/min takes 0.6 s,
    // 10 mm of Z at 500 takes 1.2 s, so 1.2 is added.
    seconds_ += std::max({dx / rates_.x, dy / rates_.y, dz / rates_.z}) * 60;
  }
  next_.MoveTo(move);
}

std::string RapidTravel::Describe() const {
  // Rounding comes before the split into minutes, so the seconds part stays below 60: 59.7 becomes
  // 60 and reads "1 min 00 s".
  const long total = std::lround(seconds_);
  std::string time;
  if (total >= 60) {
    const long s = total % 60;
    time = std::to_string(total / 60) + " min " + (s < 10 ? "0" : "") + std::to_string(s) + " s";
  } else {
    time = std::to_string(total) + " s";
  }
  return "rapid as the machine moves: " + MillimetresText(longer_axis_) +
         " mm (the longer axis), " + time + " at X " + MillimetresText(rates_.x) + ", Y " +
         MillimetresText(rates_.y) + ", Z " + MillimetresText(rates_.z) + " mm/min\n";
}

}  // namespace velkaro
