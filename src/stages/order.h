// The order stage: holes, strokes and contours cut in a short order in place of the file's.
//
// Holes: every run of holes that follow one another (the holes of one tool, between its tool
// change and the next operation of another kind) is given on in the order of a short open path
// (stages/tour.h), or in the file's order where that is no longer, from where the tool stands
// when the run begins: X0 Y0 for the first, the last hole of the run before it for the next
// tool, so that the tools keep the file's order. A run keeps its holes, each with its own
// texts: the same (tool, hole) pairs in another order.
//
// Strokes (a travel, a plunge, cuts, arcs and circles, a lift) between two operations of
// another kind are given on in a short order of their starts: an open stroke from its nearer
// end (reversed, its arcs turn the other way), a closed one entered at its point nearest to the
// tool and closed there, keeping its direction; a closed contour never before a closed contour
// it encloses (stages/nesting.h). Every other operation streams on where it was; where the
// file goes on from a place the order has moved, a travel from above takes the tool back
// there. The file's order passes through no stage at all.
#pragma once

#include <cstdint>

#include "ops/stage.h"
#include "stages/tour.h"

namespace velkaro {

enum class CutOrder { File, Short };

struct OrderSettings {
  CutOrder order = CutOrder::File;
  // How rapid travel is measured: Chebyshev where the axes move at one rate each, whatever
  // their rates (every machine's rapid), Euclidean where the user gives the axes different
  // rates.
  TourMetric metric = TourMetric::Chebyshev;
  std::uint32_t effort = TourSettings{}.effort;
};

// The stage that orders holes and strokes by `settings` (metric and effort).
MakeStage OrderStage(const OrderSettings& settings);

}  // namespace velkaro
