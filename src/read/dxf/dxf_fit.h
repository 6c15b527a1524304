// A SPLINE given by fit points: the cubic B-spline through them that CAD programs draw.
#pragma once

#include <optional>
#include <vector>

#include "read/dxf/dxf_curves.h"

namespace velkaro {

// The cubic through `fit` by global interpolation with end derivatives (chord-length
// parameters, the inner fit parameters as knots): control points and knots into `out`. An end
// tangent stated (non-zero) gives the end's direction; one not stated is estimated from the
// five-point rule on the neighbouring chords. Either derivative's length is the polygon's
// length. Equal consecutive fit points count once. False when fewer than two distinct points
// remain or a point is not finite.
bool DxfFitSpline(std::vector<DxfVec> fit, std::optional<DxfVec> start, std::optional<DxfVec> end,
                  DxfSpline& out);

}  // namespace velkaro
