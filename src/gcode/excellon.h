// Excellon drill file -> drilling program body.
#pragma once

#include <string>

#include "gcode/job.h"

namespace velkaro {

// Knows Excellon only through five characters: "Y", "X" and "C" found by scans, a leading "T"
// and a leading "%". Positions and texts carry over from line to line (modal coordinates); every
// coordinate is divided by 1000 (three implied decimals). Until the "%" line only drill comments
// are written; from it on, tool changes and drilling cycles too.
class ExcellonDrillingConverter final : public Converter {
 public:
  explicit ExcellonDrillingConverter(const JobContext& context) : context_(context) {}
  void Start() override { state_ = State{}; }
  void ProcessLine(std::size_t index, std::string_view line) override;

 private:
  struct State {
    long long y_position = 0;  // 1-based position of the last "Y" found, in any line
    long long x_position = 0;
    std::string y_text;
    std::string x_text;
    std::string diameter_text;
    std::string tool_text;
    int drill_number = 1;
    bool body = false;          // from the "%" line on
    bool diameter_due = false;  // a drill comment is due for the current line
  };

  void AppendDrillComment();
  void AppendToolChange();
  void AppendDrillingCycle();

  JobContext context_;
  State state_;
};

}  // namespace velkaro
