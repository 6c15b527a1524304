// The Mach3 program: the classic program, byte for byte as Velkaro has always written it.
#pragma once

#include "core/lines.h"
#include "ops/operations.h"
#include "write/gcode_writer.h"

namespace velkaro {

// Appends the program to a line list, one operation at a time. For Mach3 it is exactly what
// Velkaro has always written:
//   Begin        "%", "G90", "M3 S<spindle>" (8000 by default), "G1 F<feed>"
//   Announce     "( Сверло №<ordinal> #D<diameter text> )"
//   ChangeTool   "( Смена инструмента !)", "G0 Z<ztc>" *, "M6 T<tool text>", "G0 Z<zup>" *
//                (* with manual tool change)
//   Drill        "G0 X<x> Y<y>", "G0 Z<zzero>", "G1 Z<zdown>", "G0 Z<zup>"
//                (with a plunge feed, the first feed move down after one in the plane ends in
//                " F<plunge feed>", and the first in the plane after it in " F<feed>");
//                with a peck: "G0 X<x> Y<y>", "G99 G83 Z<zdown> R<zzero> Q<peck>", "G80",
//                "G0 Z<zup>"; with a mill, the helix of write/milled_hole.h as
//                "G2 X<x+r> Y<y> Z<z> I<-r> J0" turns, a flat turn, "G1 X<x> Y<y>", "G0 Z<zup>"
//   TravelTo     "G0 X<x> Y<y>" after `indent` blanks;  CutTo "G1 X<x> Y<y>"
//   Plunge       "G1 Z<zdown>";  Lift "G0 Z<zup>"
//   ArcTo        "G2|G3 X<x> Y<y> R<r>", twice (through, then to) when split
//   CutCircle    four "G2 X<x> Y<y> R<r>" quarters, the first ending in " F<feed>"
//   Comment      "(<text>)"
//   End          "M5", "M30"
// The Russian texts are in Windows-1251; a written number's text is copied, a plain value
// formatted with FormatNumber. Nothing here can fail but memory.
class Mach3Writer final : public Writer {
 public:
  Mach3Writer(LineList& output, const GcodeFields& fields) : out_(output), fields_(fields) {}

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
  void PlungeDepth(std::optional<Extended> z) override;

 private:
  // A number's text: the written one, or the value formatted into room kept here, so that an
  // operation's numbers cost no copies.
  std::string_view Text(const Number& n, std::size_t room) { return TextOf(n, rooms_[room]); }
  // "G1 Z<zdown>", at the plunge feed where one is set.
  void PlungeLine(std::string_view z = {});
  // " F<feed>" for the first move in the plane after a plunge at the plunge feed; else empty.
  std::string_view FeedBack();
  // " F<plunge feed>" where a plunge feed is set and not in force; else empty.
  std::string_view PlungeFeed();
  // A hole milled by its helix (write/milled_hole.h), arcs by I and J.
  void MillHole(const DrillHit& hit);
  void FlatTurn(const DrillHit& hit, Extended r);

  LineList& out_;
  const GcodeFields& fields_;
  std::string plunge_depth_;  // a stage's depth for plunges; empty: zdown
  NumberText rooms_[9];
  bool plunging_ = false;  // the modal feed is the plunge feed
  std::string feed_back_;
};

}  // namespace velkaro
