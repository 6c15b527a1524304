#include "stages/nesting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace velkaro {

namespace {

struct Box {
  double x0, y0, x1, y1;
  bool Holds(const Box& b) const { return x0 <= b.x0 && y0 <= b.y0 && b.x1 <= x1 && b.y1 <= y1; }
};

Box BoxOf(const Ring& ring) {
  Box b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const TourPoint& p : ring) {
    b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

}  // namespace

bool Inside(const Ring& ring, TourPoint point) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const TourPoint a = ring[i], b = ring[j];
    if ((a.y > point.y) != (b.y > point.y) &&
        point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

namespace {

// Whether `outer` holds `inner`, contours that do not cross: most of a few of inner's points,
// spread along it, lie inside outer (one that touches outer's line may go either way).
bool Holds(const Ring& outer, const Ring& inner) {
  const std::size_t samples = std::min<std::size_t>(5, inner.size());
  std::size_t inside = 0;
  for (std::size_t k = 0; k < samples; ++k)
    inside += Inside(outer, inner[k * inner.size() / samples]) ? 1 : 0;
  return 2 * inside > samples;
}

}  // namespace

double SignedArea(const Ring& ring) {
  double twice = 0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    twice += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  return twice / 2;
}

Nesting NestingOf(std::span<const Ring> rings) {
  const std::size_t n = rings.size();
  Nesting nesting{std::vector<int>(n, -1), std::vector<int>(n, 0)};
  std::vector<double> area(n);
  std::vector<Box> box(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (rings[i].empty()) continue;
    area[i] = std::fabs(SignedArea(rings[i]));
    box[i] = BoxOf(rings[i]);
  }
  // Largest first: each contour's parent is the smallest larger one that holds it, so the
  // candidates are those before it, searched from the nearest in size.
  std::vector<std::size_t> by_area(n);
  std::iota(by_area.begin(), by_area.end(), std::size_t{0});
  std::stable_sort(by_area.begin(), by_area.end(),
                   [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
  // A grid of cells over the extents (a bucket grid): a contour whose box holds another's box
  // holds its centre, so the candidates are those whose boxes cover the centre's cell, listed
  // in the order of size; the search stays the same, the disjoint contours out of it.
  Box all{0, 0, 0, 0};
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (rings[i].size() < 3) continue;
    all = any ? Box{std::min(all.x0, box[i].x0), std::min(all.y0, box[i].y0),
                    std::max(all.x1, box[i].x1), std::max(all.y1, box[i].y1)}
              : box[i];
    any = true;
  }
  const std::size_t side =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(static_cast<double>(n))), 1, 512);
  const double w = std::max(all.x1 - all.x0, 1e-9) / side,
               h = std::max(all.y1 - all.y0, 1e-9) / side;
  auto cell = [&](double v, double origin, double size) {
    return std::min(side - 1, static_cast<std::size_t>(std::max(0.0, (v - origin) / size)));
  };
  std::vector<std::vector<std::uint32_t>> cells(side * side);  // ranks in by_area, ascending
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = by_area[k];
    if (rings[i].size() < 3) continue;
    for (std::size_t cy = cell(box[i].y0, all.y0, h); cy <= cell(box[i].y1, all.y0, h); ++cy)
      for (std::size_t cx = cell(box[i].x0, all.x0, w); cx <= cell(box[i].x1, all.x0, w); ++cx)
        cells[cy * side + cx].push_back(static_cast<std::uint32_t>(k));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = by_area[k];
    if (rings[i].size() < 3) continue;
    const std::vector<std::uint32_t>& near =
        cells[cell((box[i].y0 + box[i].y1) / 2, all.y0, h) * side +
              cell((box[i].x0 + box[i].x1) / 2, all.x0, w)];
    for (auto at = std::lower_bound(near.begin(), near.end(), static_cast<std::uint32_t>(k));
         at != near.begin();) {
      const std::size_t j = by_area[*--at];
      if (!box[j].Holds(box[i])) continue;
      // A contour drawn twice: the later copy inside the earlier, so that what one copy
      // encloses lies inside both.
      const bool copy = area[j] == area[i] && box[i].Holds(box[j]);
      if (!copy && !(area[j] > area[i] && Holds(rings[j], rings[i]))) continue;
      nesting.parent[i] = static_cast<int>(j);
      nesting.depth[i] = nesting.depth[j] + 1;
      break;
    }
  }
  return nesting;
}

}  // namespace velkaro
