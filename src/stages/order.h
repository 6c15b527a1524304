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

#include <cstddef>
#include <cstdint>

#include "ops/findings.h"
#include "ops/stage.h"
#include "stages/tour.h"

namespace velkaro {

enum class CutOrder { File, Short };

struct OrderSettings {
  CutOrder order = CutOrder::File;
  // How rapid travel is measured: Chebyshev by default, as every machine's rapid moves each
  // axis at its own full rate (a move lasts as long as its longer axis takes); Euclidean for a
  // machine that moves its rapids along the straight line.
  TourMetric metric = TourMetric::Chebyshev;
  std::uint32_t effort = TourSettings{}.effort;
  // The rapid rates of X and Y (mm/min) where they differ, 0 for one rate: a move then costs
  // its time, max(|dx| / x_rate, |dy| / y_rate), which is the metric above over coordinates
  // scaled by the faster rate over each axis's own.
  double x_rate = 0, y_rate = 0;
};

// The stage that orders holes and strokes by `settings` (metric and effort).
MakeStage OrderStage(const OrderSettings& settings);

enum class OrderFinding { EnclosingFirst };

inline constexpr FindingTable<OrderFinding, 1> kOrderFindings{{
    {OrderFinding::EnclosingFirst,
     {"order.enclosing-first", Severity::Note,
      "a closed contour is cut before a closed contour it encloses, {} in all: a part cut "
      "through comes loose before what lies inside it is cut"}},
}};

// The file's order looked at, every operation given on unchanged: where it cuts a closed
// stroke (its end on its start) before a closed stroke that it encloses, the note above, once,
// at the first such enclosing stroke's line, the count as its detail. `entity_line` is where
// the reading writes the source line of the entity whose operations follow (ReaderLink); a
// stroke's line is the one it holds when the stroke plunges.
MakeStage FileOrderCheck(const std::size_t* entity_line);

}  // namespace velkaro
