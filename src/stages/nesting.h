// The nesting of closed contours: which encloses which, and how deep each lies. The order
// stage cuts what a contour encloses before the contour; an offset takes a contour's side from
// its depth (an even depth is a part's edge or an island, cut outside; an odd one a hole).
//
// A contour is a closed ring of points (arcs given as points along them). Contours are taken
// not to cross one another, as the contours of one drawing do not: a contour encloses another
// where its area is the larger and it holds most of a few of the other's points (so that one
// touching point does not decide). A contour drawn twice: the later copy lies inside the
// earlier one, so that what either encloses lies inside both.
#pragma once

#include <span>
#include <vector>

#include "stages/tour.h"

namespace velkaro {

using Ring = std::vector<TourPoint>;

struct Nesting {
  std::vector<int> parent;  // the nearest contour enclosing each, -1 for none
  std::vector<int> depth;   // how many contours enclose each: 0 for the outermost
};

// The nesting of `rings`, indexed as they are given.
Nesting NestingOf(std::span<const Ring> rings);

// Whether `point` lies inside `ring` (even-odd rule; a point on the boundary may go either way).
bool Inside(const Ring& ring, TourPoint point);

// The area `ring` encloses, positive counter-clockwise.
double SignedArea(const Ring& ring);

}  // namespace velkaro
