// Peck drilling written out move by move, for controllers without canned cycles: the motion of
// LinuxCNC's G83 in G99 mode (retract to R), from above the retract plane R to `bottom` in
// pecks of `q`:
//   rapid to R; then for each depth d = R − q, R − 2q, ... while d is above bottom: feed to d,
//   rapid to R, rapid to d + 0.254 mm (its "backed off a bit", 0.010 inch); feed to bottom;
//   rapid to R.
// Depths are computed as LinuxCNC does, each from the one before.
#pragma once

#include <vector>

#include "core/numbers.h"

namespace velkaro {

struct PeckMove {
  bool feed = false;  // a feed move down, else a rapid
  Extended z = 0;
};

inline constexpr Extended kPeckBackOff = 0.254L;

// The moves of one hole, in order. `q` > 0; a bottom at or above R gives the rapid to R alone.
std::vector<PeckMove> PeckMoves(Extended r, Extended bottom, Extended q);

}  // namespace velkaro
