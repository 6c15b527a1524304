// A hole milled with an end mill smaller than it: the helix the writers write for a DrillHit
// with a mill. The tool's centre runs on the circle of radius (hole − mill) / 2 about the
// hole's centre, starting at its east point (centre + radius, centre): whole clockwise turns
// from the start height down to the working depth, as many as the pass depth needs (one where
// none is set), each as deep as the others; then a flat turn at depth, a feed back to the
// centre, and the lift.
#pragma once

#include <vector>

#include "core/numbers.h"

namespace velkaro {

struct MilledHole {
  Extended radius = 0;          // of the tool's centre; 0: the mill is the hole's size or more
  std::vector<Extended> turns;  // the depth at the end of each helical turn, the last = bottom
};

// `pass` ≤ 0 means one turn. Raises nothing; a bottom at or above the start gives no turn.
MilledHole MilledHoleOf(Extended hole, Extended mill, Extended start, Extended bottom,
                        Extended pass);

}  // namespace velkaro
