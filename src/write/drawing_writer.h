// The R12 DXF drawing: operations rendered as LINE and CIRCLE entities.
#pragma once

#include <string_view>

#include "core/lines.h"
#include "core/numbers.h"
#include "ops/operations.h"

namespace velkaro {

// A minimal R12 drawing ($ACADVER AC1009): a HEADER with fixed extents (0,0,0)-(300,300,0) and
// an ENTITIES section of LINEs and CIRCLEs on layer "0" at Z = 0, appended to a line list.
//
// As a writer it draws the cut path and the holes: CutTo draws a LINE from the current point
// (0,0 at first) to its end, TravelTo only moves the current point, Drill draws a CIRCLE of half
// the hit's diameter (radius 0 when the diameter is unknown). Every other operation draws
// nothing: a drawing has no heights, tools or comments. Begin writes the 30 header lines, End
// "  0", "ENDSEC", "  0", "EOF"; an empty drawing is 34 lines. Nothing here can fail but memory.
class DrawingWriter final : public Writer {
 public:
  explicit DrawingWriter(LineList& output) : out_(output) {}

  void Begin() override;
  void End() override;
  void Comment(std::string_view) override {}
  void Announce(const DrillComment&) override {}
  void ChangeTool(const ToolChange&) override {}
  void Drill(const DrillHit& hit) override;
  void TravelTo(const Travel& travel) override;
  void Plunge() override {}
  void Lift() override {}
  void CutTo(const Cut& cut) override;
  void ArcTo(const Arc&) override {}
  void CutCircle(const FullCircle&) override {}

  // The entities themselves, from numbers already formatted (FormatNumber's texts): 16 and 12
  // lines.
  void AddLine(std::string_view x1, std::string_view y1, std::string_view x2, std::string_view y2);
  void AddCircle(std::string_view x, std::string_view y, std::string_view r);

 private:
  // Keeps a number's text as the current point's.
  static void Keep(const Number& n, NumberText& kept);

  LineList& out_;
  NumberText rooms_[2];
  // The current point as written: the start of the next LINE is the end of the one before.
  NumberText current_x_ = FormatNumber(0);
  NumberText current_y_ = FormatNumber(0);
};

}  // namespace velkaro
