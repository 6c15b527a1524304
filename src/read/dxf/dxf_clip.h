// A block placement's clipping boundary (XCLIP): what of a line or an arc lies inside it.
#pragma once

#include <utility>
#include <vector>

#include "core/numbers.h"
#include "read/dxf/dxf_curves.h"

namespace velkaro {

// A closed polygon in the drawing's coordinates (its last vertex joins its first), inside
// those of the placements around it: a point is kept where it lies inside every one, by the
// even-odd rule.
struct DxfClipRegion {
  std::vector<DxfVec> polygon;
  const DxfClipRegion* outer = nullptr;
};

// Runs [u0, u1] of a parameter in [0, 1], in order, disjoint and not touching.
using DxfClipRuns = std::vector<std::pair<Extended, Extended>>;

// The runs of the segment a + u (b - a) inside `clip` (where the segment crosses an edge).
void DxfClipSegment(const DxfClipRegion& clip, DxfVec a, DxfVec b, DxfClipRuns& runs);

// The runs of the arc about `centre` of radius `r` from `start` degrees through `span` degrees
// (counter-clockwise, or clockwise) inside `clip`: the angles where the circle meets an edge.
void DxfClipArc(const DxfClipRegion& clip, DxfVec centre, Extended r, Extended start, Extended span,
                bool clockwise, DxfClipRuns& runs);

}  // namespace velkaro
