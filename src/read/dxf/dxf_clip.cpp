#include "read/dxf/dxf_clip.h"

#include <algorithm>
#include <cmath>

#include "read/dxf/dxf_rules.h"

namespace velkaro {

namespace {

// Even-odd crossing test against one polygon.
bool InsidePolygon(const std::vector<DxfVec>& polygon, DxfVec p) {
  bool inside = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const DxfVec a = polygon[i], b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

bool Inside(const DxfClipRegion& clip, DxfVec p) {
  for (const DxfClipRegion* c = &clip; c; c = c->outer)
    if (!InsidePolygon(c->polygon, p)) return false;
  return true;
}

// Between sorted breaks in (0, 1), the pieces whose middle lies inside, joined where they meet.
template <class PointAt>
void Runs(std::vector<Extended>& breaks, const DxfClipRegion& clip, PointAt point_at,
          DxfClipRuns& runs) {
  runs.clear();
  breaks.push_back(0);
  breaks.push_back(1);
  std::sort(breaks.begin(), breaks.end());
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const Extended u0 = breaks[i], u1 = breaks[i + 1];
    if (!(u1 - u0 > 1e-12L)) continue;
    if (!Inside(clip, point_at((u0 + u1) / 2))) continue;
    if (!runs.empty() && u0 - runs.back().second <= 1e-12L)
      runs.back().second = u1;
    else
      runs.push_back({u0, u1});
  }
}

}  // namespace

void DxfClipSegment(const DxfClipRegion& clip, DxfVec a, DxfVec b, DxfClipRuns& runs) {
  std::vector<Extended> breaks;
  const Extended dx = b.x - a.x, dy = b.y - a.y;
  for (const DxfClipRegion* c = &clip; c; c = c->outer) {
    const std::size_t n = c->polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
      const DxfVec p = c->polygon[i], q = c->polygon[(i + 1) % n];
      const Extended ex = q.x - p.x, ey = q.y - p.y;
      const Extended den = dx * ey - dy * ex;
      if (den == 0) continue;  // parallel: the middles tell
      const Extended u = ((p.x - a.x) * ey - (p.y - a.y) * ex) / den;
      const Extended t = ((p.x - a.x) * dy - (p.y - a.y) * dx) / den;
      if (u > 0 && u < 1 && t >= 0 && t <= 1) breaks.push_back(u);
    }
  }
  Runs(
      breaks, clip,
      [&](Extended u) {
        return DxfVec{a.x + u * dx, a.y + u * dy};
      },
      runs);
}

void DxfClipArc(const DxfClipRegion& clip, DxfVec centre, Extended r, Extended start, Extended span,
                bool clockwise, DxfClipRuns& runs) {
  std::vector<Extended> breaks;
  const Extended sign = clockwise ? -1 : 1;
  for (const DxfClipRegion* c = &clip; c; c = c->outer) {
    const std::size_t n = c->polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
      // |p + t (q - p) - centre| = r, t in [0, 1].
      const DxfVec p = c->polygon[i], q = c->polygon[(i + 1) % n];
      const Extended ex = q.x - p.x, ey = q.y - p.y, fx = p.x - centre.x, fy = p.y - centre.y;
      const Extended qa = ex * ex + ey * ey, qb = 2 * (fx * ex + fy * ey),
                     qc = fx * fx + fy * fy - r * r;
      if (!(qa > 0)) continue;
      const Extended disc = qb * qb - 4 * qa * qc;
      if (!(disc > 0)) continue;  // tangent or apart: the middles tell
      const Extended root = std::sqrt(disc);
      for (const Extended t : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
        if (t < 0 || t > 1) continue;
        const Extended angle = std::atan2(fy + t * ey, fx + t * ex) * 180 / kDxfPi;  // degrees
        Extended along = std::fmod((angle - start) * sign, Extended{360});
        if (along < 0) along += 360;
        const Extended u = along / span;
        if (u > 0 && u < 1) breaks.push_back(u);
      }
    }
  }
  Runs(
      breaks, clip,
      [&](Extended u) {
        const Extended t = DxfRadians(start + sign * span * u);
        return DxfVec{centre.x + r * std::cos(t), centre.y + r * std::sin(t)};
      },
      runs);
}

}  // namespace velkaro
