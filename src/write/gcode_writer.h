// The G-code program: operations rendered for the controller chosen (Mach3 by default).
#pragma once

#include <memory>
#include <string>

#include "core/lines.h"
#include "ops/operations.h"
#include "write/controller.h"

namespace velkaro {

// The parameter texts of the window. They are copied verbatim into the program, never parsed,
// for every controller: a text a controller refuses (a comma, an exponent, letters) reaches the
// program as typed.
struct GcodeFields {
  std::string feed = "1000";   // G1 F...
  std::string zup = "2";       // safe height
  std::string zdown = "-2";    // working depth; each source kind has its own default
  std::string zzero = "0.05";  // drilling start height
  std::string ztc = "50";      // lift for a manual tool change
  bool manual_tool_change = true;
};

class LinuxCncGrblWriter;

// Appends the program to a line list, one operation at a time. For Mach3 it is exactly what
// Velkaro has always written:
//   Begin        "%", "G90", "M3 S8000", "G1 F<feed>"
//   Announce     "( Сверло №<ordinal> #D<diameter text> )"
//   ChangeTool   "( Смена инструмента !)", "G0 Z<ztc>" *, "M6 T<tool text>", "G0 Z<zup>" *
//                (* with manual tool change)
//   Drill        "G0 X<x> Y<y>", "G0 Z<zzero>", "G1 Z<zdown>", "G0 Z<zup>"
//   TravelTo     "G0 X<x> Y<y>" after `indent` blanks;  CutTo "G1 X<x> Y<y>"
//   Plunge       "G1 Z<zdown>";  Lift "G0 Z<zup>"
//   ArcTo        "G2|G3 X<x> Y<y> R<r>", twice (through, then to) when split
//   CutCircle    four "G2 X<x> Y<y> R<r>" quarters, the first ending in " F<feed>"
//   Comment      "(<text>)"
//   End          "M5", "M30"
// The Russian texts are in Windows-1251; a written number's text is copied, a plain value
// formatted with FormatNumber. Nothing here can fail but memory.
//
// For LinuxCNC and GRBL the program is LinuxCncGrblWriter's (write/linuxcnc_grbl.h): the modes
// stated, the spindle restarted after each tool change, arcs by their centre, ASCII comments
// and plain numbers.
class GcodeWriter final : public Writer {
 public:
  GcodeWriter(LineList& output, const GcodeFields& fields,
              Controller controller = Controller::Mach3);
  ~GcodeWriter() override;

  void Begin() override;
  void End() override;
  void Comment(std::string_view text) override;
  void Announce(const DrillComment& drill) override;
  void ChangeTool(const ToolChange& change) override;
  void Drill(const DrillHit& hit) override;
  void TravelTo(const Travel& travel) override;
  void Plunge() override;
  void Lift() override;
  void CutTo(const Cut& cut) override;
  void ArcTo(const Arc& arc) override;
  void CutCircle(const FullCircle& circle) override;

 private:
  // A number's text: the written one, or the value formatted into room kept here, so that an
  // operation's numbers cost no copies.
  std::string_view Text(const Number& n, std::size_t room) { return TextOf(n, rooms_[room]); }

  LineList& out_;
  const GcodeFields& fields_;
  NumberText rooms_[9];
  std::unique_ptr<LinuxCncGrblWriter> profile_;  // null for Mach3
};

}  // namespace velkaro
