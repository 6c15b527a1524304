// A minimal R12 DXF drawing ($ACADVER AC1009) written as lines into a line list.
#pragma once

#include "core/lines.h"
#include "core/numbers.h"

namespace velkaro {

// The drawing is a HEADER with fixed extents (0,0,0)-(300,300,0) and an ENTITIES section of
// LINEs and CIRCLEs on layer "0" at Z = 0. Coordinates are written by FormatNumber as given.
// Calling order: BeginDrawing, any AddLine/AddCircle, EndDrawing; an empty drawing is 34 lines.
// It cannot fail. Its only state is the texts of the last LINE's end point, which a plot's
// next LINE starts from: formatting a number costs more than the rest of the entity.
class DxfDrawingWriter {
 public:
  explicit DxfDrawingWriter(LineList& output) : output_(output) {}

  void BeginDrawing();  // empties the output, then the 30 header lines
  void AddLine(Extended x1, Extended y1, Extended x2, Extended y2);  // 16 lines
  void AddCircle(Extended x, Extended y, Extended r);                // 12 lines
  void EndDrawing();  // "  0", "ENDSEC", "  0", "EOF"

 private:
  // A value's text, from the last end point when it is that value.
  NumberText Format(Extended value, Extended last, const NumberText& last_text) const;

  LineList& output_;
  bool has_last_ = false;
  Extended last_x_ = 0, last_y_ = 0;
  NumberText last_x_text_, last_y_text_;
};

}  // namespace velkaro
