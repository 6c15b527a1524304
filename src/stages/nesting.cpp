#include "stages/nesting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>

namespace velkaro {

namespace {

struct Box {
  double x0, y0, x1, y1;
  bool Holds(const Box& b) const { return x0 <= b.x0 && y0 <= b.y0 && b.x1 <= x1 && b.y1 <= y1; }
};

// A double as the nearest float no larger, and no smaller: one step of the float's bits
// where it rounded the other way (boxes lie within 10^9 mm, far inside the floats' range).
float Step(float f, bool up) {
  if (f == 0)
    return up ? std::numeric_limits<float>::denorm_min()
              : -std::numeric_limits<float>::denorm_min();
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return std::bit_cast<float>((f > 0) == up ? bits + 1 : bits - 1);
}
float Down(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) <= v ? f : Step(f, false);
}
float Up(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) >= v ? f : Step(f, true);
}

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
  // The candidates through grids over the boxes, one a size (a hierarchical grid): each box
  // is listed in the cells it meets of the finest grid whose cells are at least half its
  // size, at most nine, with its box and rank, so that a look reads its cells' lists
  // straight through; a contour's box holds the other's, so it meets the cell of the other's
  // first point on its own grid.
  Box all{0, 0, 0, 0};
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (rings[i].size() < 3) continue;
    if (!any) all = box[i];
    any = true;
    all.x0 = std::min(all.x0, box[i].x0), all.x1 = std::max(all.x1, box[i].x1);
    all.y0 = std::min(all.y0, box[i].y0), all.y1 = std::max(all.y1, box[i].y1);
  }
  const double extent = std::max(all.x1 - all.x0, all.y1 - all.y0);
  const double side = std::max(1.0, std::sqrt(static_cast<double>(n)));
  const double finest = extent > 0 ? extent / side : 1;
  struct Level {
    double size, per;                  // per: cells a millimetre
    std::size_t columns, rows, first;  // first: its cells' place among every level's
  };
  std::vector<Level> levels;
  std::size_t cell_count = 0;
  for (double size = finest;; size *= 2) {
    const auto columns = static_cast<std::size_t>((all.x1 - all.x0) / size) + 1;
    const auto rows = static_cast<std::size_t>((all.y1 - all.y0) / size) + 1;
    levels.push_back({size, 1 / size, columns, rows, cell_count});
    cell_count += columns * rows;
    if (size >= extent || levels.size() >= 60) break;
  }
  auto cell = [&](const Level& level, double x, double y) {
    const double c = (x - all.x0) * level.per, r = (y - all.y0) * level.per;
    const std::size_t column = c > 0 ? std::min(level.columns - 1, static_cast<std::size_t>(c)) : 0;
    const std::size_t row = r > 0 ? std::min(level.rows - 1, static_cast<std::size_t>(r)) : 0;
    return std::pair{column, row};
  };
  // A box in floats rounded outwards, so that it holds at least what the box holds: 20 bytes
  // an entry read straight through, the candidates it lets by tested again exactly.
  struct Listed {
    float x0, y0, x1, y1;
    std::uint32_t rank;
  };
  std::vector<std::uint32_t> first(cell_count + 1, 0);
  std::vector<Listed> listed;
  // Counted, then placed: the cells' lists in one array (compressed rows).
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      for (std::size_t c = 1; c <= cell_count; ++c) first[c] += first[c - 1];
      listed.resize(first[cell_count]);
    }
    std::vector<std::uint32_t> fill;
    if (pass == 1) fill.assign(first.begin(), first.end() - 1);
    for (std::size_t j = 0; j < n; ++j) {
      if (rings[j].size() < 3) continue;
      const double size = std::max(box[j].x1 - box[j].x0, box[j].y1 - box[j].y0);
      std::size_t l = 0;
      while (l + 1 < levels.size() && 2 * levels[l].size < size) ++l;
      const Level& level = levels[l];
      const auto [c0, r0] = cell(level, box[j].x0, box[j].y0);
      const auto [c1, r1] = cell(level, box[j].x1, box[j].y1);
      for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c) {
          const std::size_t at = level.first + r * level.columns + c;
          if (pass == 0) {
            ++first[at + 1];
          } else {
            const Box& b = box[j];
            listed[fill[at]++] = {Down(b.x0), Down(b.y0), Up(b.x1), Up(b.y1),
                                  static_cast<std::uint32_t>(rank[j])};
          }
        }
    }
  }
  std::vector<std::size_t> candidates;
  std::vector<std::uint32_t> ranks;
  // A contour's parent depends on the others' boxes and rings alone: the looks go cell by cell
  // of the finest grid, so that the lists they read are at hand, and the depths follow after.
  // In order of the finest cell, by counting (a bucket sort), contours of one cell as given.
  const std::size_t finest_cells = levels[0].columns * levels[0].rows;
  std::vector<std::uint32_t> at_cell(n), look_first(finest_cells + 1, 0), looks;
  for (std::size_t i = 0; i < n; ++i) {
    if (rings[i].size() < 3) continue;
    const auto [c, r] = cell(levels[0], rings[i][0].x, rings[i][0].y);
    at_cell[i] = static_cast<std::uint32_t>(r * levels[0].columns + c);
    ++look_first[at_cell[i] + 1];
  }
  for (std::size_t c = 1; c <= finest_cells; ++c) look_first[c] += look_first[c - 1];
  looks.resize(look_first[finest_cells]);
  for (std::size_t i = 0; i < n; ++i)
    if (rings[i].size() >= 3) looks[look_first[at_cell[i]]++] = static_cast<std::uint32_t>(i);
  for (const std::size_t i : looks) {
    const std::size_t k = rank[i];
    candidates.clear();
    // The inner box in floats rounded inwards: a listed box that holds the box holds this.
    const float x0 = Down(box[i].x0), y0 = Down(box[i].y0), x1 = Up(box[i].x1), y1 = Up(box[i].y1);
    const auto rank_k = static_cast<std::uint32_t>(k);
    for (const Level& level : levels) {
      const auto [c, r] = cell(level, rings[i][0].x, rings[i][0].y);
      const std::size_t at = level.first + r * level.columns + c;
      // Without a branch an entry: most fail one test or another at random.
      std::size_t found = ranks.size();
      ranks.resize(found + (first[at + 1] - first[at]));
      for (std::uint32_t m = first[at]; m < first[at + 1]; ++m) {
        const Listed& e = listed[m];
        ranks[found] = e.rank;
        found += (e.rank < rank_k) & (e.x0 <= x0) & (e.y0 <= y0) & (x1 <= e.x1) & (y1 <= e.y1);
      }
      ranks.resize(found);
    }
    for (const std::uint32_t rank_j : ranks)
      if (box[by_area[rank_j]].Holds(box[i])) candidates.push_back(by_area[rank_j]);
    ranks.clear();
    std::sort(candidates.begin(), candidates.end(),
              [&](std::size_t a, std::size_t b) { return rank[a] > rank[b]; });
    for (const std::size_t j : candidates) {
      // A contour drawn twice: the later copy inside the earlier, so that what one copy
      // encloses lies inside both.
      const bool copy = area[j] == area[i] && box[i].Holds(box[j]);
      if (!copy && !(area[j] > area[i] && Holds(rings[j], rings[i]))) continue;
      nesting.parent[i] = static_cast<int>(j);
      break;
    }
  }
  // Parents first: each parent is larger, so it comes before in this order.
  for (const std::size_t i : by_area)
    if (nesting.parent[i] >= 0) nesting.depth[i] = nesting.depth[nesting.parent[i]] + 1;
  return nesting;
}

}  // namespace velkaro
