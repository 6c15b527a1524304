// A minimal R12 DXF drawing ($ACADVER AC1009) written as lines into a line list.
#pragma once

#include <string_view>

#include "core/lines.h"
#include "core/numbers.h"

namespace velkaro {

// The drawing is a HEADER with fixed extents (0,0,0)-(300,300,0) and an ENTITIES section of
// LINEs and CIRCLEs on layer "0" at Z = 0. Coordinates are written by FormatNumber as given.
// Calling order: BeginDrawing, any AddLine/AddCircle, EndDrawing; an empty drawing is 34 lines.
// It keeps no state of its own and cannot fail.
class DxfDrawingWriter {
 public:
  explicit DxfDrawingWriter(LineList& output) : output_(output) {}

  void BeginDrawing();  // empties the output, then the 30 header lines
  void AddLine(Extended x1, Extended y1, Extended x2, Extended y2);  // 16 lines
  void AddCircle(Extended x, Extended y, Extended r);                // 12 lines
  // The same from numbers already formatted (FormatNumber's texts), which a pass may have at
  // hand: the start of a plot's LINE is the end of the one before.
  void AddLine(std::string_view x1, std::string_view y1, std::string_view x2, std::string_view y2);
  void AddCircle(std::string_view x, std::string_view y, std::string_view r);
  void EndDrawing();  // "  0", "ENDSEC", "  0", "EOF"

 private:
  LineList& output_;
};

}  // namespace velkaro
