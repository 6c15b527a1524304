// Arcs that a program cannot state: the one rule every reading that cuts arcs follows.
//
// A G2 or G3 whose written end is its written start is a whole turn to LinuxCNC and GRBL (and
// to Mach3 by I and J; by R controllers differ). An arc of a drawing that turns less than a
// whole circle but whose ends round onto one point, at the precision its reading writes them,
// cuts less than the program can state: a dot, not a circle. Such an arc is left out, with
// this note at its line; a whole circle is always written in parts (FullCircle, or an Arc with
// its `through` point), so no part of it is ever an arc from a point to itself.
#pragma once

#include "ops/findings.h"

namespace velkaro {

enum class ArcFinding { CutsNothing };

inline constexpr FindingTable<ArcFinding, 1> kArcFindings{{
    {ArcFinding::CutsNothing,
     {"arc.cuts-nothing", Severity::Note,
      "an arc that turns less than a whole circle ends where it starts at the precision the "
      "program is written in: it is left out, since a controller would cut a whole circle"}},
}};

}  // namespace velkaro
