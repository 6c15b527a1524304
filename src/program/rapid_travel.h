// Rapid travel as a machine spends it: each axis moves at its own rapid rate, so a G0 lasts as
// long as its slowest axis takes, and its length at one rate for every axis is that of its
// longer axis (the Chebyshev distance), where the summary measures the straight line.
#pragma once

#include <optional>
#include <string>

#include "program/toolpath.h"

namespace velkaro {

struct AxisRates {
  double x = 3000, y = 3000, z = 3000;  // mm/min
};

// Measures the rapid moves it is given and hands every call on to `next`.
class RapidTravel final : public ToolpathSink {
 public:
  RapidTravel(ToolpathSink& next, const AxisRates& rates) : next_(next), rates_(rates) {}

  void MoveTo(const Move& move) override;
  void ChangeTool(std::size_t line, int tool, std::optional<double> diameter) override {
    next_.ChangeTool(line, tool, diameter);
  }
  void Dwell(std::size_t line, double seconds) override { next_.Dwell(line, seconds); }

  double longer_axis() const { return longer_axis_; }  // mm, the sum over the rapid moves
  double seconds() const { return seconds_; }          // at the axes' rates

  // "rapid as the machine moves: 21126.48 mm (the longer axis), 7 min 02 s at X 3000,
  // Y 3000, Z 3000 mm/min\n": info's line.
  std::string Describe() const;

 private:
  ToolpathSink& next_;
  AxisRates rates_;
  double longer_axis_ = 0;
  double seconds_ = 0;
};

}  // namespace velkaro
