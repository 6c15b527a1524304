// Drills on hand: the holes of a drill file drilled with the drills a workshop has, not with
// one tool for every diameter the board was designed with.
//
// Each tool's holes (and slots) go to the nearest drill of the box whose diameter lies within
// the tolerance of the tool's: hole − minus ≤ drill ≤ hole + plus (a tie goes to the larger
// drill). Tools that map to one drill become one tool change, their operations kept in the
// order they came, tool after tool; the drills are changed in the order of their first use,
// each named T<its place in the box>, announced with its diameter and the diameters it stands
// for ("0.8 for 0.79, 0.81"). A tool without holes is left out. Milled tools come last, under
// one tool change T<drills + 1>, announced "<mill> mill for <diameters>".
//
// A tool whose diameter no drill fits (or that has none) stops the conversion with the message
// of MissingDrills, never a guess. Diameters are taken as millimetres, as the full reading of a
// drill file gives them. Holds every operation until the reading ends (HeldOperations).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "ops/stage.h"

namespace velkaro {

struct DrillBox {
  std::vector<Extended> diameters;  // mm, in the order given
  Extended minus = 0.05L;           // how much smaller than the hole a drill may be
  Extended plus = 0.10L;            // how much larger
  // An end mill (mm): holes larger than `mill_above` (default: the largest drill; every hole
  // where the box has none) and holes no drill fits are milled with it where they are at least
  // its size, as helices cleared outwards in rings (write/milled_hole.h), and so are slots,
  // as obrounds of their width; a smaller hole or slot is a missing diameter.
  std::optional<Extended> mill;
  std::optional<Extended> mill_above;
};

// "D1,D2,...[:-TOL,+TOL]" (mm) into `box`: none, or what is wrong with the text.
std::optional<std::string> ParseDrillBox(std::string_view text, DrillBox& box);

// The place in the box of the drill for a hole of `diameter`; none where no drill fits.
std::optional<std::size_t> DrillFor(const DrillBox& box, Extended diameter);

// A diameter no drill fits, with the number of its holes (a slot counts as one).
struct MissingDiameter {
  std::string diameter;  // as the source states it; empty for a tool without a diameter
  std::size_t holes = 0;
};

// "no drill on hand (-0.05/+0.1 mm) for 1.5 mm (4 holes), 3.2 mm (1 hole)".
std::string MissingDrills(const DrillBox& box, const std::vector<MissingDiameter>& missing);

// The stage that drills with the box's drills.
MakeStage DrillsStage(DrillBox box);

}  // namespace velkaro
