// Plane geometry of the full DXF reading: placements and curves drawn as lines.
#pragma once

#include <cstddef>
#include <vector>

#include "core/numbers.h"

namespace velkaro {

struct DxfVec {
  Extended x = 0;
  Extended y = 0;
};

// x' = a x + b y + tx, y' = c x + d y + ty: a block's placement, an object coordinate system,
// the drawing's units.
struct DxfAffine {
  Extended a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  DxfVec Apply(DxfVec p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
  DxfVec Linear(DxfVec v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; }
  // This placement inside `outer`.
  DxfAffine Within(const DxfAffine& outer) const;
  Extended Det() const { return a * d - b * c; }
  // Whether circles stay circles: the columns are orthogonal and of one length.
  bool Similar() const;
  Extended Scale() const;  // of a similar placement
  bool Identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
};

// How many equal pieces a curve of parameter span `span` needs so that no chord strays more
// than `tolerance` from it, where `second` bounds the length of its second derivative by the
// parameter (chord error <= h^2/8 * |p''|). At least `least`; at most `most`.
std::size_t DxfPieces(Extended span, Extended second, Extended tolerance, std::size_t least,
                      std::size_t most);

// A B-spline (rational where weights are given) in the plane.
struct DxfSpline {
  int degree = 3;
  std::vector<Extended> knots;
  std::vector<DxfVec> points;
  std::vector<Extended> weights;  // empty or one per point

  // Whether the knots and points fit the degree; false for anything that cannot be evaluated.
  bool Valid() const;
  DxfVec At(Extended t) const;  // t within [knots[degree], knots[points.size()]]
  // Points along the curve, the first and last included, whose chords stray no more than
  // `tolerance` from it (by subdividing each knot span until its middle and quarter points lie
  // near their chords). At most `most` points in all; false when that was not enough.
  bool Flatten(Extended tolerance, std::size_t most, std::vector<DxfVec>& out) const;
};

}  // namespace velkaro
