#include "write/milled_hole.h"

#include <cmath>

namespace velkaro {

MilledHole MilledHoleOf(Extended hole, Extended mill, Extended start, Extended bottom,
                        Extended pass) {
  MilledHole milled;
  const Extended outer = hole > mill ? (hole - mill) / 2 : 0;
  // Rings of equal steps from the centre, none more than the mill's radius: the first ring's
  // sweep covers the centre, each next one meets the last. Decimal noise at exactly twice the
  // mill's size is not one ring more.
  const Extended steps = mill > 0 ? std::ceil(outer / (mill / 2) - 1e-9L) : 1;
  const int rings = static_cast<int>(steps < 1 ? 1 : steps);
  milled.radius = rings == 1 ? outer : outer / rings;
  for (int k = 2; k <= rings; ++k) milled.rings.push_back(k == rings ? outer : outer * k / rings);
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
