// DXF drawing (AutoCad 2000 text layout) -> milling program body.
#pragma once

#include <string>

#include "gcode/job.h"

namespace velkaro {

// Recognises lines only by their whole, exact text ("ENTITIES", "LINE", " 10", ...). Inside the
// ENTITIES section, LINE, CIRCLE and ARC each raise a flag that stays on until the entity's
// completing group code (" 21", " 40", " 51"); a group code takes the next line as its value
// without skipping it. Coordinates and radii are rounded to 0.001, angles are not.
//
// The tool's place after a CIRCLE (its top point) or an ARC (its end point) becomes the previous
// end point, so a following LINE lifts and travels unless it starts right there. An ARC of more
// than 180 degrees, or a full circle, is cut as two G3 moves through its middle point, since a
// positive R word alone makes the controller take the short way.
class DxfMillingConverter final : public Converter {
 public:
  explicit DxfMillingConverter(const JobContext& context) : context_(context) {}
  void Start() override { state_ = State{}; }
  void ProcessLine(std::size_t index, std::string_view line) override;

 private:
  struct State {
    bool in_entities = false;
    bool in_line = false;
    bool in_circle = false;
    bool in_arc = false;
    // Value texts by group code; 10, 20 and 40 are shared by every entity kind.
    std::string v10, v20, v11, v21, v40, v50, v51;
    double previous_x = 0;
    double previous_y = 0;
  };

  struct Circle {
    double cx, cy, r;
  };
  // The shared " 10", " 20" and " 40" texts, read and rounded in that order.
  Circle CentreAndRadius() const;
  void CompleteLine();
  void CompleteCircle();
  void CompleteArc();
  void AppendTravel(std::string_view rapid, double x, double y);

  JobContext context_;
  State state_;
};

}  // namespace velkaro
