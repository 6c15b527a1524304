// HPGL plot -> engraving program body.
#pragma once

#include <string>

#include "gcode/job.h"

namespace velkaro {

// Reads a line-oriented HPGL subset through single characters: "A" (coordinates follow), ","
// (the Y value follows), ";" (bounds the Y value once seen at a scanned position), "D" (pen down)
// and "U" (pen up). A line with an "A" makes a move in millimetres, G0 with the pen up and G1
// with it down; "D" appends the plunge and "U" the lift, in that order.
class HpglEngravingConverter final : public Converter {
 public:
  explicit HpglEngravingConverter(const JobContext& context) : context_(context) {}
  void Start() override { state_ = State{}; }
  void ProcessLine(std::size_t index, std::string_view line) override;

 private:
  struct State {
    int pen = 0;                      // 1 down, 0 up
    long long semicolon_position = 0; // of the last ";" found, in any line
    long long comma_position = 0;     // of the last "," found, in any line
    std::string x_text;
    std::string y_text;
  };

  JobContext context_;
  State state_;
};

}  // namespace velkaro
