#include "stages/nesting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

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
  // candidates are those before it, tried from the nearest in size.
  std::vector<std::size_t> by_area(n), rank(n);
  std::iota(by_area.begin(), by_area.end(), std::size_t{0});
  std::stable_sort(by_area.begin(), by_area.end(),
                   [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
  for (std::size_t k = 0; k < n; ++k) rank[by_area[k]] = k;
  // The candidates through a uniform grid over the boxes (a spatial hash): a contour's box
  // holds the other's, so it meets the cell of any of the other's points. Each box is listed in
  // the cells it meets, or among the wide ones, which every look reads, where it meets many.
  Box all{0, 0, 0, 0};
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (rings[i].size() < 3) continue;
    if (!any) all = box[i];
    any = true;
    all.x0 = std::min(all.x0, box[i].x0), all.x1 = std::max(all.x1, box[i].x1);
    all.y0 = std::min(all.y0, box[i].y0), all.y1 = std::max(all.y1, box[i].y1);
  }
  const std::size_t side =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n))));
  const double cw = (all.x1 - all.x0) / side, ch = (all.y1 - all.y0) / side;
  auto column = [&](double x) {
    const double c = cw > 0 ? (x - all.x0) / cw : 0;
    return c > 0 ? std::min(side - 1, static_cast<std::size_t>(c)) : std::size_t{0};
  };
  auto row = [&](double y) {
    const double r = ch > 0 ? (y - all.y0) / ch : 0;
    return r > 0 ? std::min(side - 1, static_cast<std::size_t>(r)) : std::size_t{0};
  };
  constexpr std::size_t kMostCells = 16;
  std::vector<std::vector<std::size_t>> cells(side * side);
  std::vector<std::size_t> wide, candidates;
  for (std::size_t j = 0; j < n; ++j) {
    if (rings[j].size() < 3) continue;
    const std::size_t c0 = column(box[j].x0), c1 = column(box[j].x1);
    const std::size_t r0 = row(box[j].y0), r1 = row(box[j].y1);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMostCells) {
      wide.push_back(j);
      continue;
    }
    for (std::size_t r = r0; r <= r1; ++r)
      for (std::size_t c = c0; c <= c1; ++c) cells[r * side + c].push_back(j);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = by_area[k];
    if (rings[i].size() < 3) continue;
    candidates.clear();
    auto consider = [&](std::size_t j) {
      if (rank[j] < k && box[j].Holds(box[i])) candidates.push_back(j);
    };
    for (std::size_t j : cells[row(rings[i][0].y) * side + column(rings[i][0].x)]) consider(j);
    for (std::size_t j : wide) consider(j);
    std::sort(candidates.begin(), candidates.end(),
              [&](std::size_t a, std::size_t b) { return rank[a] > rank[b]; });
    for (const std::size_t j : candidates) {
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
