#include "read/dxf/dxf_curves.h"

#include <algorithm>
#include <cmath>

namespace velkaro {

DxfAffine DxfAffine::Within(const DxfAffine& o) const {
  return {o.a * a + o.b * c, o.a * b + o.b * d,          o.c * a + o.d * c,
          o.c * b + o.d * d, o.a * tx + o.b * ty + o.tx, o.c * tx + o.d * ty + o.ty};
}

bool DxfAffine::Similar() const {
  const Extended dot = a * b + c * d;
  const Extended n1 = a * a + c * c, n2 = b * b + d * d;
  const Extended scale = std::max(n1, n2);
  if (!(scale > 0)) return false;
  return std::fabs(dot) <= 1e-12L * scale && std::fabs(n1 - n2) <= 1e-12L * scale;
}

Extended DxfAffine::Scale() const {
  return std::sqrt(a * a + c * c);
}

std::size_t DxfPieces(Extended span, Extended second, Extended tolerance, std::size_t least,
                      std::size_t most) {
  span = std::fabs(span);
  const Extended wanted = span * std::sqrt(std::fabs(second) / (8 * tolerance));
  if (!(wanted < static_cast<Extended>(most))) return most;  // NaN too
  return std::max(least, static_cast<std::size_t>(std::ceil(wanted)));
}

bool DxfSpline::Valid() const {
  const std::size_t n = points.size();
  if (degree < 1 || degree > 15 || n < static_cast<std::size_t>(degree) + 1) return false;
  if (knots.size() != n + static_cast<std::size_t>(degree) + 1) return false;
  if (!weights.empty() && weights.size() != n) return false;
  for (std::size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) return false;
  for (const Extended w : weights)
    if (!(w > 0) || !std::isfinite(w)) return false;
  for (const DxfVec& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return knots[static_cast<std::size_t>(degree)] < knots[n];
}

DxfVec DxfSpline::At(Extended t) const {
  const std::size_t p = static_cast<std::size_t>(degree);
  const std::size_t n = points.size();
  // The span: knots[k] <= t < knots[k+1], within [p, n-1].
  std::size_t k = static_cast<std::size_t>(
      std::upper_bound(knots.begin() + p, knots.begin() + n, t) - knots.begin());
  k = std::clamp<std::size_t>(k == 0 ? 0 : k - 1, p, n - 1);
  // De Boor's algorithm in homogeneous coordinates.
  Extended x[16], y[16], w[16];
  for (std::size_t j = 0; j <= p; ++j) {
    const std::size_t i = k - p + j;
    const Extended wi = weights.empty() ? 1 : weights[i];
    x[j] = points[i].x * wi;
    y[j] = points[i].y * wi;
    w[j] = wi;
  }
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t j = p; j >= r; --j) {
      const std::size_t i = k - p + j;
      const Extended denominator = knots[i + p - r + 1] - knots[i];
      const Extended alpha = denominator > 0 ? (t - knots[i]) / denominator : 0;
      x[j] = (1 - alpha) * x[j - 1] + alpha * x[j];
      y[j] = (1 - alpha) * y[j - 1] + alpha * y[j];
      w[j] = (1 - alpha) * w[j - 1] + alpha * w[j];
    }
  }
  return {x[p] / w[p], y[p] / w[p]};
}

namespace {

Extended DistanceToChord(DxfVec p, DxfVec a, DxfVec b) {
  const Extended dx = b.x - a.x, dy = b.y - a.y;
  const Extended length = std::hypot(dx, dy);
  if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

}  // namespace

bool DxfSpline::Flatten(Extended tolerance, std::size_t most, std::vector<DxfVec>& out) const {
  const std::size_t p = static_cast<std::size_t>(degree);
  const std::size_t n = points.size();
  out.push_back(At(knots[p]));
  struct Piece {
    Extended t0, t1;
    DxfVec a, b;
    int depth;
  };
  std::vector<Piece> stack;
  for (std::size_t k = p; k < n; ++k) {
    const Extended t0 = knots[k], t1 = knots[k + 1];
    if (!(t1 > t0)) continue;
    // Each span in four to begin with: a span's curve can turn back within it.
    constexpr int kStart = 4;
    DxfVec previous = out.back();
    for (int s = 1; s <= kStart; ++s) {
      const Extended a = t0 + (t1 - t0) * (s - 1) / kStart;
      const Extended b = s == kStart ? t1 : t0 + (t1 - t0) * s / kStart;
      const DxfVec end = At(b);
      stack.push_back({a, b, previous, end, 0});
      while (!stack.empty()) {
        const Piece piece = stack.back();
        stack.pop_back();
        const Extended m = (piece.t0 + piece.t1) / 2;
        const DxfVec mid = At(m);
        const bool near = piece.depth >= 24 ||
                          (DistanceToChord(mid, piece.a, piece.b) <= tolerance &&
                           DistanceToChord(At((piece.t0 + m) / 2), piece.a, piece.b) <= tolerance &&
                           DistanceToChord(At((m + piece.t1) / 2), piece.a, piece.b) <= tolerance);
        if (near) {
          if (out.size() >= most) return false;
          out.push_back(piece.b);
        } else {
          // The right half is taken after the left.
          stack.push_back({m, piece.t1, mid, piece.b, piece.depth + 1});
          stack.push_back({piece.t0, m, piece.a, mid, piece.depth + 1});
        }
      }
      previous = end;
    }
  }
  return true;
}

}  // namespace velkaro
