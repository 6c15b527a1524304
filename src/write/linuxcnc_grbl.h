// The programs for LinuxCNC and GRBL, which MakeGcodeWriter makes when one of them is chosen.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lines.h"
#include "ops/operations.h"
#include "write/controller.h"
#include "write/gcode_writer.h"

namespace velkaro {

// Appends the program for LinuxCNC or GRBL to a line list, one operation at a time:
//   Begin       "G21 G90 G17 G94 G91.1" (millimetres, absolute coordinates, the XY plane, feed
//               per minute, arc centres relative to the arc's start), "M3 S<spindle>", "G4 P2",
//               "G1 F<feed>"
//   Announce    "(Drill <ordinal>: diameter <text>)"
//   ChangeTool  LinuxCNC, which stops the spindle at every M6:
//                 "(Tool change: tool <n>[, diameter <d> mm])", the same as "(MSG, ...)" for
//                 the operator's screen, "G0 Z<ztc>" *, "T<n> M6", "M3 S<spindle>", "G4 P2",
//                 "G0 Z<zup>" *                               (* with manual tool change)
//               GRBL, which knows no M6, and LinuxCNC for a tool text that starts with no
//               number, a pause for the operator:
//                 "G0 Z<ztc>" (the safe height without manual tool change), "M5",
//                 "(Tool change: tool <n or text>[, diameter <d> mm])" (LinuxCNC: and its
//                 MSG), "M0", "M3 S<spindle>", "G4 P2", "G0 Z<zup>" *
//               Tool 0 (unloading) is written only once another operation follows it: a
//               closing T0 pauses for nothing.
//   Drill       "G0 X<x> Y<y>", "G0 Z<zzero>", "G1 Z<zdown>", "G0 Z<zup>"
//               (with a plunge feed, the first feed move down after one in the plane ends in
//               " F<plunge feed>", and the first in the plane after it in " F<feed>");
//               with a peck, LinuxCNC: "G0 X<x> Y<y>", "G99 G83 Z<zdown> R<zzero> Q<peck>",
//               "G80", "G0 Z<zup>"; GRBL, which has no canned cycles: "G0 X<x> Y<y>", the
//               cycle's moves as "G0 Z<z>" and "G1 Z<z>" lines (write/peck.h), "G0 Z<zup>"
//               (zzero, zdown and the peck must then be numbers: ParseNumber's error else);
//               a hole with a mill: "G0 X<x+r> Y<y>", "G0 Z<zzero>", a "G2 X<x+r> Y<y> Z<z>
//               I<-r> J0" for each turn of write/milled_hole.h, the flat "G2 X<x+r> Y<y> I<-r>
//               J0", "G1 X<x> Y<y>", "G0 Z<zup>"
//   TravelTo    "G0 X<x> Y<y>" (without indent);  CutTo "G1 X<x> Y<y>"
//   Plunge      "G1 Z<zdown>";  Lift "G0 Z<zup>"
//   ArcTo       "G2|G3 X<x> Y<y> I<i> J<j>", twice (through, then to) when split; I and J lead
//               from where the tool stands, as the program states it, to the centre; an arc
//               whose radius at its start or end is under 0.002 mm, or whose end as written is
//               where it starts (a whole turn to the controller), is "G1 X<x> Y<y>"
//   CutCircle   four "G2 X<x> Y<y> I<i> J<j>" quarters, the first ending in " F<feed>"
//   Comment     "(<text>)"
//   End         "M5", "M30"
//
// "G4 P2" waits 2 seconds (both controllers read P as seconds) after each spindle start, long
// enough for a workshop spindle to reach its speed (8000 rpm by default) before the next plunge.
//
// Numbers are written from their values by FormatPlain: at most 6 decimals for LinuxCNC, 4
// for GRBL, never an exponent. The field texts are copied verbatim (see GcodeFields). Comments
// are ASCII and in English for both: a source's text in one keeps the printable ASCII
// characters but "(", ")" (which end a comment) and "!", "?", "~" (which GRBL obeys at once,
// wherever they stand); any other byte becomes "_". Comments are cut so that their line stays
// under 80 characters.
//
// The tool's number is ToolChange::number, or else the digits its text starts with. The
// diameter named at a tool change is the one announced for that tool (DrillComment::tool), in
// millimetres as the reading takes it; a tool never defined with a diameter is named without
// one.
//
// Errors: a number of 10^15 or more raises "Floating point overflow" (FormatPlain); for GRBL, a
// line of 80 characters or more (a huge coordinate, a long field text) raises
// messages::kGrblLineTooLong before it is written.
class LinuxCncGrblWriter final : public Writer {
 public:
  LinuxCncGrblWriter(LineList& output, const GcodeFields& fields, Controller controller);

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
  // Appends one line made of the pieces; for GRBL, a line of 80 characters or more is an error.
  template <typename... Pieces>
  void Line(const Pieces&... pieces);
  // "(" + prefix + the text made safe and cut to fit + ")".
  void CommentLine(std::string_view prefix, std::string_view text);
  // A value's text, formatted into room kept here, and in `written` the value it reads back as.
  std::string_view Text(Extended value, std::size_t room, Extended& written);
  std::string_view Text(Extended value, std::size_t room) {
    Extended written;
    return Text(value, room, written);
  }
  // Where the tool stands on one axis: a value, or the digits of the text last written there,
  // whose value is worked out only when an arc or a milled hole asks for it.
  struct Standing {
    Extended operator()() {
      if (pending) {
        value = digits.Value();
        pending = false;
      }
      return value;
    }
    Extended value = 0;
    PlainDigits digits;
    bool pending = false;  // the value is the digits'
  };
  // The same for a number, the tool then standing at its text: a reading's plain decimal text
  // is rounded from its digits, with no parse of it and no arithmetic on its value where they
  // decide it (FormatPlainText).
  std::string_view Text(const Number& number, std::size_t room, Standing& at);
  // The move of a point: its texts (rooms `room` and `room` + 1), and the point where the tool
  // then stands, as the program states it.
  struct Texts {
    std::string_view x, y;
  };
  Texts MoveTo(const Point& to, std::size_t room);
  // One arc from where the tool stands to `to` about `centre`, with `tail` at its end.
  void ArcLine(Turn turn, const Point& to, const Point& centre, std::string_view tail = {});
  void StartSpindle();
  // A tool change as written: the comment naming the tool and its diameter, then M6 or the
  // operator's pause.
  void WriteChange(const ToolChange& change, std::optional<int> number);
  // Writes the pause of a T0 held back, now that an operation follows it.
  void FlushUnload();
  // The peck cycle of a hole, from above it at the safe height to back at the start height.
  void Peck();
  // A hole milled by its helix (write/milled_hole.h).
  void MillHole(const DrillHit& hit);
  // "G1 Z<zdown>", at the plunge feed where one is set.
  void PlungeLine(std::string_view z = {});
  // " F<feed>" for the first move in the plane after a plunge at the plunge feed; else empty.
  std::string_view FeedBack();

  LineList& out_;
  const GcodeFields& fields_;
  std::string plunge_depth_;  // a stage's depth for plunges; empty: zdown
  const Controller controller_;
  const int decimals_;
  // Where the tool stands. Before the first move the program takes X0 Y0: an arc that came
  // first would be refused by the controller unless it starts there (its radii differ).
  Standing x_, y_;
  std::map<int, std::string> diameters_;  // the announced diameter texts, by tool
  std::optional<std::string> unload_;     // a T0's text, until an operation follows it
  std::string comment_;
  NumberText rooms_[4];
  bool plunging_ = false;  // the modal feed is the plunge feed
  std::string feed_back_;
};

}  // namespace velkaro
