#include "program/rapid_travel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velkaro {

namespace {

// Millimetres to three decimals, trailing zeros dropped: as the summary states lengths.
std::string Mm(double v) {
  if (std::fabs(v) < 0.0005) v = 0;
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
  std::string s(buffer, r.ptr);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

void RapidTravel::MoveTo(const Move& move) {
  if (move.kind == MoveKind::Rapid) {
    const double dx = std::fabs(move.to.x - move.from.x), dy = std::fabs(move.to.y - move.from.y),
                 dz = std::fabs(move.to.z - move.from.z);
    longer_axis_ += std::max({dx, dy, dz});
    seconds_ += std::max({dx / rates_.x, dy / rates_.y, dz / rates_.z}) * 60;
  }
  next_.MoveTo(move);
}

std::string RapidTravel::Describe() const {
  const long total = std::lround(seconds_);
  std::string time;
  if (total >= 60) {
    const long s = total % 60;
    time = std::to_string(total / 60) + " min " + (s < 10 ? "0" : "") + std::to_string(s) + " s";
  } else {
    time = std::to_string(total) + " s";
  }
  return "rapid as the machine moves: " + Mm(longer_axis_) + " mm (the longer axis), " + time +
         " at X " + Mm(rates_.x) + ", Y " + Mm(rates_.y) + ", Z " + Mm(rates_.z) + " mm/min\n";
}

}  // namespace velkaro
