// The classic reading of a DXF drawing (AutoCAD 2000 text layout).
#pragma once

#include <string>

#include "read/reader.h"

namespace velkaro {

// Recognises lines only by their whole, exact text ("ENTITIES", "LINE", " 10", ...). Inside the
// ENTITIES section, LINE, CIRCLE and ARC each raise a flag that stays on until the entity's
// completing group code (" 21", " 40", " 51"); a group code takes the next line as its value
// without skipping it. Coordinates and radii are rounded to 0.001, angles are not.
//
// A LINE travels to its start unless the tool stands there, then cuts to its end. A CIRCLE is
// cut whole, clockwise from its top point; an ARC counter-clockwise from its start, through its
// middle point when it spans more than 180 degrees (a full circle when both angles are equal),
// since a positive R word alone makes the controller take the short way. Both begin with a
// travel, after which the tool stands at the top point or the arc's end.
class ClassicDxfReader final : public DirectReader<ClassicDxfReader> {
 public:
  explicit ClassicDxfReader(Writer& writer) : writer_(writer) {}
  void Read(const SourceLine& line) override;

 private:
  void CompleteLine();
  void CompleteCircle();
  void CompleteArc();
  void TravelTo(const Point& to, int indent);  // lift, travel, plunge

  Writer& writer_;
  bool in_entities_ = false;
  bool in_line_ = false;
  bool in_circle_ = false;
  bool in_arc_ = false;
  // Value texts by group code; 10, 20 and 40 are shared by every entity kind.
  std::string v10_, v20_, v11_, v21_, v40_, v50_, v51_;
  double previous_x_ = 0;
  double previous_y_ = 0;
};

}  // namespace velkaro
