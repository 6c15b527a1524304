// A hole milled with an end mill smaller than it: the helix the writers write for a DrillHit
// with a mill. The tool's centre runs on the circle of `radius` about the hole's centre,
// starting at its east point (centre + radius, centre): whole clockwise turns from the start
// height down to the working depth, as many as the pass depth needs (one where none is set),
// each as deep as the others; then a flat turn at depth. A hole more than twice the mill's
// size is then cleared outwards in rings (concentric pocketing): from the east point of one
// ring a feed straight out to the east point of the next, a flat clockwise turn on it, until
// the last ring's tool edge is the hole's edge. The helix is the first ring. The rings are
// evenly spaced, each at most the mill's radius beyond the one before, so that the discs the
// tool sweeps overlap and leave no core standing. Then a feed back to the centre, and the lift.
#pragma once

#include <vector>

#include "core/numbers.h"

namespace velkaro {

struct MilledHole {
  Extended radius = 0;          // of the helix; 0: the mill is the hole's size or more
  std::vector<Extended> turns;  // the depth at the end of each helical turn, the last = bottom
  std::vector<Extended> rings;  // the radii of the rings after the helix, outwards; the last
                                // is (hole − mill) / 2. Empty up to twice the mill's size.
};

// `pass` ≤ 0 means one turn. Raises nothing; a bottom at or above the start gives no turn.
MilledHole MilledHoleOf(Extended hole, Extended mill, Extended start, Extended bottom,
                        Extended pass);

}  // namespace velkaro
