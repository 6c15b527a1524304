#include "read/dxf/dxf_fit.h"

#include <cmath>

namespace velkaro {

namespace {

DxfVec Minus(DxfVec a, DxfVec b) {
  return {a.x - b.x, a.y - b.y};
}

DxfVec Mix(Extended s, DxfVec a, Extended t, DxfVec b) {
  return {s * a.x + t * b.x, s * a.y + t * b.y};
}

// `v` stretched to `length`; `fallback`'s direction where `v` has none.
DxfVec Sized(DxfVec v, DxfVec fallback, Extended length) {
  Extended norm = std::hypot(v.x, v.y);
  if (!(norm > 0) || !std::isfinite(norm)) {
    v = fallback;
    norm = std::hypot(v.x, v.y);
  }
  return {v.x / norm * length, v.y / norm * length};
}

}  // namespace

bool DxfFitSpline(std::vector<DxfVec> fit, std::optional<DxfVec> start, std::optional<DxfVec> end,
                  DxfSpline& out) {
  std::vector<DxfVec> q;  // distinct points
  q.reserve(fit.size());
  for (const DxfVec& p : fit) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (q.empty() || p.x != q.back().x || p.y != q.back().y) q.push_back(p);
  }
  fit.clear();
  const std::size_t n = q.size();
  if (n < 2) return false;

  // Chord-length parameters in [0, 1].
  std::vector<Extended> t(n, 0);
  for (std::size_t k = 1; k < n; ++k)
    t[k] = t[k - 1] + std::hypot(q[k].x - q[k - 1].x, q[k].y - q[k - 1].y);
  const Extended length = t[n - 1];
  if (!(length > 0) || !std::isfinite(length)) return false;
  for (Extended& v : t) v /= length;
  t[n - 1] = 1;

  // The five-point rule at an end, (1 - a) q0 + a q1 with a = |q-1 x q0| / (|q-1 x q0| +
  // |q1 x q2|), the chords q-1 and q0 beyond the end extended linearly (q0 = 2 q1 - q2,
  // q-1 = 2 q0 - q1), has both crosses equal to |q1 x q2|: a = 1/2, the direction 3 q1 - q2.
  // With two points, q2 = q1: the chord itself.
  const DxfVec first = Minus(q[1], q[0]), second = n > 2 ? Minus(q[2], q[1]) : first;
  const DxfVec last = Minus(q[n - 1], q[n - 2]), before = n > 2 ? Minus(q[n - 2], q[n - 3]) : last;
  const DxfVec d0 = Sized(start.value_or(Mix(3, first, -1, second)), first, length);
  const DxfVec d1 = Sized(end.value_or(Mix(3, last, -1, before)), last, length);

  // Knots: four at each end, the inner fit parameters between.
  out.degree = 3;
  out.weights.clear();
  out.knots.assign(4, 0);
  out.knots.insert(out.knots.end(), t.begin() + 1, t.end() - 1);
  out.knots.insert(out.knots.end(), 4, 1);
  const std::vector<Extended>& u = out.knots;

  // Control points P0..P(n+1): the ends and their derivatives fix P0, P1, Pn, P(n+1); each inner
  // fit point at its knot t_k = u(k+3) involves P_k, P(k+1), P(k+2) only: a tridiagonal system,
  // totally positive, solved without pivoting (forward sweep, back substitution).
  std::vector<DxfVec>& p = out.points;
  p.assign(n + 2, {});
  p[0] = q[0];
  p[1] = Mix(1, q[0], u[4] / 3, d0);
  p[n + 1] = q[n - 1];
  p[n] = Mix(1, q[n - 1], -(1 - u[n + 1]) / 3, d1);
  if (n == 2) return true;
  const std::size_t inner = n - 2;  // unknowns P2..P(n-1), equations k = 1..n-2
  std::vector<Extended> sub(inner), diag(inner), super(inner);
  std::vector<DxfVec> rhs(inner);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    // The cubic basis at the simple knot u_j, j = k + 3.
    const std::size_t j = k + 3;
    const Extended a =
        (u[j + 1] - u[j]) * (u[j + 1] - u[j]) / ((u[j + 1] - u[j - 2]) * (u[j + 1] - u[j - 1]));
    const Extended c =
        (u[j] - u[j - 1]) * (u[j] - u[j - 1]) / ((u[j + 2] - u[j - 1]) * (u[j + 1] - u[j - 1]));
    const std::size_t row = k - 1;
    sub[row] = a;
    diag[row] = 1 - a - c;
    super[row] = c;
    rhs[row] = q[k];
  }
  rhs[0] = Mix(1, rhs[0], -sub[0], p[1]);
  rhs[inner - 1] = Mix(1, rhs[inner - 1], -super[inner - 1], p[n]);
  for (std::size_t r = 1; r < inner; ++r) {
    const Extended f = sub[r] / diag[r - 1];
    diag[r] -= f * super[r - 1];
    rhs[r] = Mix(1, rhs[r], -f, rhs[r - 1]);
  }
  for (std::size_t r = inner; r-- > 0;) {
    const DxfVec right = r + 1 < inner ? Mix(1, rhs[r], -super[r], p[r + 3]) : rhs[r];
    p[r + 2] = {right.x / diag[r], right.y / diag[r]};
  }
  return true;
}

}  // namespace velkaro
