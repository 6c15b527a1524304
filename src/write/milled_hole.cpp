#include "write/milled_hole.h"

#include <cmath>

namespace velkaro {

MilledHole MilledHoleOf(Extended hole, Extended mill, Extended start, Extended bottom,
                        Extended pass) {
  MilledHole milled;
  milled.radius = hole > mill ? (hole - mill) / 2 : 0;
  const Extended depth = start - bottom;
  if (depth <= 0) return milled;
  // Whole turns: a depth a little over a whole number of passes from decimal noise is not one
  // turn more.
  const Extended count = pass > 0 ? std::ceil(depth / pass - 1e-9L) : 1;
  const int turns = static_cast<int>(count < 1 ? 1 : count);
  for (int k = 1; k <= turns; ++k) milled.turns.push_back(start - depth * k / turns);
  milled.turns.back() = bottom;
  return milled;
}

}  // namespace velkaro
