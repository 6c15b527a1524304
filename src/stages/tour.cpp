#include "stages/tour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velkaro {

namespace {

constexpr double kGain = 1e-9;  // a move must shorten the path by more than this (mm)

template <TourMetric M>
inline double Dist(const TourPoint& a, const TourPoint& b) {
  const double dx = std::fabs(a.x - b.x), dy = std::fabs(a.y - b.y);
  if constexpr (M == TourMetric::Chebyshev) {
    return std::max(dx, dy);
  } else {
    return std::sqrt(dx * dx + dy * dy);
  }
}

// A uniform grid over the points, about two a cell, in compressed rows: the points of cell c
// are items[first[c] .. first[c + 1]).
struct Grid {
  double x0 = 0, y0 = 0, size = 1;
  std::uint32_t nx = 1, ny = 1;
  std::vector<std::uint32_t> first, items;

  Grid(std::span<const TourPoint> points, std::uint32_t count) {
    double x1 = x0, y1 = y0;
    if (!points.empty()) {
      x0 = x1 = points[0].x;
      y0 = y1 = points[0].y;
    }
    for (const TourPoint& p : points) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double w = x1 - x0, h = y1 - y0;
    const double cells = std::max(1.0, count / 2.0);
    if (w > 0 && h > 0) {
      size = std::sqrt(w * h / cells);
    } else if (w > 0 || h > 0) {
      size = std::max(w, h) / cells;
    }
    if (!(size > 0)) size = 1;
    // Long thin sets: never more cells than about twice the points.
    while ((std::floor(w / size) + 1) * (std::floor(h / size) + 1) > 2 * cells + 2) size *= 1.5;
    nx = static_cast<std::uint32_t>(std::floor(w / size)) + 1;
    ny = static_cast<std::uint32_t>(std::floor(h / size)) + 1;
    first.assign(std::size_t{nx} * ny + 1, 0);
    items.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) ++first[CellOf(points[i]) + 1];
    for (std::size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) items[fill[CellOf(points[i])]++] = i;
  }

  std::uint32_t Column(double x) const {
    return std::min(nx - 1, static_cast<std::uint32_t>(std::max(0.0, (x - x0) / size)));
  }
  std::uint32_t Row(double y) const {
    return std::min(ny - 1, static_cast<std::uint32_t>(std::max(0.0, (y - y0) / size)));
  }
  std::size_t CellOf(const TourPoint& p) const { return std::size_t{Row(p.y)} * nx + Column(p.x); }

  // Calls visit(cell) for every cell at Chebyshev ring r around (cx, cy); false when the ring
  // lies wholly outside the grid.
  template <typename Visit>
  bool Ring(std::uint32_t cx, std::uint32_t cy, std::uint32_t r, Visit&& visit) const {
    const long x_lo = long(cx) - r, x_hi = long(cx) + r, y_lo = long(cy) - r, y_hi = long(cy) + r;
    if (x_lo < 0 && y_lo < 0 && x_hi >= long(nx) && y_hi >= long(ny)) return false;
    auto cell = [&](long x, long y) {
      if (x >= 0 && y >= 0 && x < long(nx) && y < long(ny)) visit(std::size_t(y) * nx + x);
    };
    if (r == 0) {
      cell(cx, cy);
      return true;
    }
    for (long x = x_lo; x <= x_hi; ++x) cell(x, y_lo), cell(x, y_hi);
    for (long y = y_lo + 1; y < y_hi; ++y) cell(x_lo, y), cell(x_hi, y);
    return true;
  }
};

template <TourMetric M>
std::vector<std::uint32_t> Nearest(std::span<const TourPoint> points, TourPoint start,
                                   const Grid& grid) {
  const auto n = static_cast<std::uint32_t>(points.size());
  // The grid's cells, emptied as points are visited: a cell's live points first.
  std::vector<std::uint32_t> items = grid.items, where(n), live(grid.first.size() - 1);
  for (std::uint32_t k = 0; k < n; ++k) where[items[k]] = k;
  for (std::size_t c = 0; c + 1 < grid.first.size(); ++c)
    live[c] = grid.first[c + 1] - grid.first[c];
  std::vector<std::uint32_t> order;
  order.reserve(n);
  TourPoint at = start;
  for (std::uint32_t step = 0; step < n; ++step) {
    double best = std::numeric_limits<double>::infinity();
    std::uint32_t chosen = n;
    const std::uint32_t cx = grid.Column(at.x), cy = grid.Row(at.y);
    for (std::uint32_t r = 0;; ++r) {
      const bool inside = grid.Ring(cx, cy, r, [&](std::size_t c) {
        const std::uint32_t* cell = items.data() + grid.first[c];
        for (std::uint32_t k = 0; k < live[c]; ++k) {
          const std::uint32_t i = cell[k];
          const double d = Dist<M>(at, points[i]);
          if (d < best) best = d, chosen = i;
          if (d == 0) return;  // none nearer: points on one spot cost one look each
        }
      });
      // A point of the next ring is more than r cells away along one axis.
      if (!inside || (chosen != n && best <= r * grid.size)) break;
    }
    order.push_back(chosen);
    at = points[chosen];
    // Out of its cell: the cell's last live point takes its place.
    const std::size_t c = grid.CellOf(at);
    const std::uint32_t k = where[chosen], end = grid.first[c] + live[c] - 1, last = items[end];
    items[k] = last, where[last] = k;
    items[end] = chosen, where[chosen] = end;
    --live[c];
  }
  return order;
}

// The local search over the open path t[0..n], t[0] the start (node n), which never moves.
// Every move is a few reversals of stretches of t, so that a journal of them undoes it.
template <TourMetric M>
class Search {
 public:
  static constexpr std::uint32_t kNeighbours = 8;

  // `xy`: the points, then the start.
  Search(std::span<const TourPoint> xy, const Grid& grid,
         const std::vector<std::uint32_t>& first_order)
      : n_(static_cast<std::uint32_t>(xy.size() - 1)),
        xy_(xy),
        t_(n_ + 1),
        pos_(n_ + 1),
        queued_(n_ + 1, 0) {
    t_[0] = n_;
    for (std::uint32_t k = 0; k < n_; ++k) t_[k + 1] = first_order[k];
    for (std::uint32_t k = 0; k <= n_; ++k) pos_[t_[k]] = k;
    // Reversals longer than this are not tried: they would cost more than they gain on a
    // large set (the bench row of a million holes).
    cap_ = std::max<std::uint32_t>(1000, std::min<std::uint32_t>(n_, 50000));
    Neighbours(grid);
  }

  void Optimize() {
    for (std::uint32_t k = 0; k <= n_; ++k) Push(t_[k]);
    Drain();
  }

  // `effort` kicks, at most 25 a point: a small set is at its best long before.
  void Iterate(std::uint32_t effort) {
    if (n_ < 8) return;
    const std::uint32_t kicks =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(effort, 25ull * n_));
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed](std::uint32_t bound) {
      // splitmix64: a fixed sequence, so that the same input gives the same program.
      std::uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return static_cast<std::uint32_t>((z ^ (z >> 31)) % bound);
    };
    const std::uint32_t most = std::max<std::uint32_t>(1, std::min<std::uint32_t>(50, n_ / 3));
    for (std::uint32_t kick = 0; kick < kicks; ++kick) {
      // A local double bridge: two adjacent stretches swapped, A B -> B A.
      const std::uint32_t la = 1 + next(most), lb = 1 + next(most);
      if (la + lb >= n_) continue;
      const std::uint32_t i = next(n_ - la - lb + 1);  // t[i] stays; A = t[i+1 .. i+la]
      const std::uint32_t a0 = i + 1, a1 = i + la, b1 = i + la + lb;
      const double before = D(t_[i], t_[a0]) + D(t_[a1], t_[a1 + 1]) + After(b1);
      journal_.clear();
      journaling_ = true;
      double change = -before;
      Reverse(a0, a1);
      Reverse(a1 + 1, b1);
      Reverse(a0, b1);
      // Now t[i+1 .. i+lb] is B and t[i+lb+1 .. b1] is A.
      change += D(t_[i], t_[a0]) + D(t_[i + lb], t_[i + lb + 1]) + After(b1);
      for (std::uint32_t k : {i, a0, i + lb, i + lb + 1, b1}) Push(t_[k]);
      if (b1 < n_) Push(t_[b1 + 1]);
      gained_ = 0;
      Drain();
      change -= gained_;
      journaling_ = false;
      if (change < -kGain) continue;
      for (auto r = journal_.rbegin(); r != journal_.rend(); ++r) Reverse(r->first, r->second);
    }
  }

  std::vector<std::uint32_t> Order() const { return {t_.begin() + 1, t_.end()}; }

 private:
  double D(std::uint32_t a, std::uint32_t b) const { return Dist<M>(xy_[a], xy_[b]); }
  // The edge from position k to the next, 0 past the end of the path.
  double After(std::uint32_t k) const { return k < n_ ? D(t_[k], t_[k + 1]) : 0; }

  void Neighbours(const Grid& grid) {
    nb_.assign(std::size_t{n_ + 1} * kNeighbours, 0);
    count_.assign(n_ + 1, 0);
    std::pair<double, std::uint32_t> best[kNeighbours];
    for (std::uint32_t a = 0; a <= n_; ++a) {
      std::uint32_t found = 0;
      const TourPoint p = xy_[a];
      const std::uint32_t cx = grid.Column(p.x), cy = grid.Row(p.y);
      bool full_of_equals = false;
      for (std::uint32_t r = 0; !full_of_equals; ++r) {
        const bool inside = grid.Ring(cx, cy, r, [&](std::size_t c) {
          for (std::uint32_t k = grid.first[c]; k < grid.first[c + 1] && !full_of_equals; ++k) {
            const std::uint32_t b = grid.items[k];
            if (b == a) continue;
            const double dx = xy_[b].x - p.x, dy = xy_[b].y - p.y;
            const std::pair<double, std::uint32_t> e{dx * dx + dy * dy, b};
            if (found == kNeighbours && !(e < best[found - 1])) continue;
            std::uint32_t at = found < kNeighbours ? found++ : found - 1;
            while (at > 0 && e < best[at - 1]) best[at] = best[at - 1], --at;
            best[at] = e;
            // Points on one spot: any kNeighbours of them will do.
            full_of_equals = found == kNeighbours && best[found - 1].first == 0;
          }
        });
        if (!inside) break;
        const double reach = r * grid.size;
        if (found == kNeighbours && best[found - 1].first <= reach * reach) break;
      }
      // Nearest first by the metric, so that a search over them stops at the first too far.
      for (std::uint32_t k = 0; k < found; ++k) best[k].first = D(a, best[k].second);
      std::sort(best, best + found);
      count_[a] = static_cast<std::uint8_t>(found);
      for (std::uint32_t k = 0; k < found; ++k)
        nb_[std::size_t{a} * kNeighbours + k] = best[k].second;
    }
  }

  void Push(std::uint32_t a) {
    if (queued_[a]) return;
    queued_[a] = 1;
    queue_.push_back(a);
  }

  void Drain() {
    while (head_ < queue_.size()) {
      const std::uint32_t a = queue_[head_++];
      queued_[a] = 0;
      if (head_ > 4096 && head_ * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + head_);
        head_ = 0;
      }
      while (Improve(a)) {
      }
    }
    queue_.clear();
    head_ = 0;
  }

  void Reverse(std::uint32_t i, std::uint32_t j) {
    if (journaling_) journal_.emplace_back(i, j);
    for (; i < j; ++i, --j) {
      std::swap(t_[i], t_[j]);
      pos_[t_[i]] = i;
      pos_[t_[j]] = j;
    }
  }

  // Reverses t[i+1 .. j]: edges (t[i], t[i+1]) and (t[j], t[j+1]) become (t[i], t[j]) and
  // (t[i+1], t[j+1]).
  bool TwoOpt(std::uint32_t i, std::uint32_t j) {
    if (j <= i + 1 || j - i > cap_) return false;
    const double delta = D(t_[i], t_[j]) - D(t_[i], t_[i + 1]) +
                         (j < n_ ? D(t_[i + 1], t_[j + 1]) - D(t_[j], t_[j + 1]) : 0.0);
    if (delta >= -kGain) return false;
    for (std::uint32_t k : {i, i + 1, j}) Push(t_[k]);
    if (j < n_) Push(t_[j + 1]);
    Reverse(i + 1, j);
    gained_ -= delta;
    return true;
  }

  // Moves t[s .. e] into the gap after position g (g < s - 1 or g > e), reversed or not.
  bool OrOpt(std::uint32_t s, std::uint32_t e, std::uint32_t g, bool reversed, double removal) {
    if ((g + 1 >= s && g <= e) || std::max(g, e) - std::min(g, s) > cap_) return false;
    const std::uint32_t f = t_[s], l = t_[e], u = t_[g];
    const std::uint32_t head = reversed ? l : f, tail = reversed ? f : l;
    double add = D(u, head);
    if (g < n_) add += D(tail, t_[g + 1]) - D(u, t_[g + 1]);
    const double delta = add - removal;
    if (delta >= -kGain) return false;
    Push(t_[s - 1]), Push(f), Push(l), Push(u);
    if (e < n_) Push(t_[e + 1]);
    if (g < n_) Push(t_[g + 1]);
    if (g > e) {
      if (!reversed) Reverse(s, e);
      Reverse(e + 1, g);
      Reverse(s, g);
    } else {
      Reverse(g + 1, s - 1);
      if (!reversed) Reverse(s, e);
      Reverse(g + 1, e);
    }
    gained_ -= delta;
    return true;
  }

  bool Improve(std::uint32_t a) {
    const std::uint32_t p = pos_[a];
    const std::uint32_t* near = nb_.data() + std::size_t{a} * kNeighbours;
    const std::uint32_t found = count_[a];
    // 2-opt: a new edge from a to a neighbour, where both lose their next (or previous) edge;
    // only a neighbour nearer than the edge lost can gain (the neighbour lists' usual bound).
    const double next_edge = p < n_ ? D(a, t_[p + 1]) : 0,
                 previous_edge = p >= 1 ? D(a, t_[p - 1]) : 0;
    for (std::uint32_t k = 0; k < found; ++k) {
      const double d = D(a, near[k]);
      if (d >= next_edge && d >= previous_edge) break;
      const std::uint32_t q = pos_[near[k]];
      if (d < next_edge && TwoOpt(std::min(p, q), std::max(p, q))) return true;
      if (d < previous_edge && TwoOpt(std::min(p, q) - 1, std::max(p, q) - 1)) return true;
    }
    // The path's end: a or its previous point joined to the last point.
    if (p < n_ && TwoOpt(p, n_)) return true;
    if (p >= 1 && TwoOpt(p - 1, n_)) return true;
    if (p == 0) return false;
    // Or-opt: a stretch of 1 to 3 points that begins or ends at a, moved next to a neighbour
    // of its ends.
    for (std::uint32_t length = 1; length <= 3; ++length) {
      for (int side = 0; side < (length == 1 ? 1 : 2); ++side) {
        const std::uint32_t s = side == 0 ? p : p + 1 - length;
        const std::uint32_t e = s + length - 1;
        if (s < 1 || s > p || e > n_) continue;
        const std::uint32_t f = t_[s], l = t_[e], before = t_[s - 1];
        double removal = D(before, f);
        if (e < n_) removal += D(l, t_[e + 1]) - D(before, t_[e + 1]);
        if (removal <= kGain) continue;
        for (int end = 0; end < 2; ++end) {
          const std::uint32_t x = end == 0 ? f : l;
          const std::uint32_t* xs = nb_.data() + std::size_t{x} * kNeighbours;
          for (std::uint32_t k = 0; k < count_[x]; ++k) {
            if (D(x, xs[k]) >= removal) break;
            const std::uint32_t q = pos_[xs[k]];
            if (q >= s && q <= e) continue;
            // x beside the neighbour c = t[q]: after c with x first, or before c with x last.
            if (OrOpt(s, e, q, end == 1, removal)) return true;
            if (OrOpt(s, e, q - 1, end == 0, removal)) return true;
          }
        }
      }
    }
    return false;
  }

  std::uint32_t n_;
  std::span<const TourPoint> xy_;
  std::vector<std::uint32_t> t_, pos_, nb_, queue_;
  std::vector<std::uint8_t> count_, queued_;
  std::size_t head_ = 0;
  std::uint32_t cap_ = 0;
  bool journaling_ = false;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> journal_;
  double gained_ = 0;
};

template <TourMetric M>
std::vector<std::uint32_t> Shorten(std::span<const TourPoint> points, TourPoint start,
                                   std::uint32_t effort) {
  const auto n = static_cast<std::uint32_t>(points.size());
  // The points renumbered cell by cell, so that neighbours lie near in memory too: the search
  // reads a few cells' points where it would read one cache line each.
  const Grid by_cell(points, n);
  std::vector<TourPoint> xy(n + 1);
  for (std::uint32_t k = 0; k < n; ++k) xy[k] = points[by_cell.items[k]];
  xy[n] = start;
  const std::span<const TourPoint> local(xy.data(), n);
  std::vector<std::uint32_t> order;
  {
    const Grid grid(local, n);
    order = Nearest<M>(local, start, grid);
    if (n >= 3) {
      Search<M> search(xy, grid, order);
      search.Optimize();
      search.Iterate(effort);
      order = search.Order();
    }
  }
  for (std::uint32_t& i : order) i = by_cell.items[i];
  return order;
}

}  // namespace

double TourDistance(TourPoint a, TourPoint b, TourMetric metric) {
  return metric == TourMetric::Chebyshev ? Dist<TourMetric::Chebyshev>(a, b)
                                         : Dist<TourMetric::Euclidean>(a, b);
}

double PathLength(std::span<const TourPoint> points, std::span<const std::uint32_t> order,
                  TourPoint start, TourMetric metric) {
  double length = 0;
  TourPoint at = start;
  for (std::uint32_t i : order) {
    length += TourDistance(at, points[i], metric);
    at = points[i];
  }
  return length;
}

std::vector<std::uint32_t> NearestNeighbourPath(std::span<const TourPoint> points, TourPoint start,
                                                TourMetric metric) {
  const Grid grid(points, static_cast<std::uint32_t>(points.size()));
  return metric == TourMetric::Chebyshev ? Nearest<TourMetric::Chebyshev>(points, start, grid)
                                         : Nearest<TourMetric::Euclidean>(points, start, grid);
}

std::vector<std::uint32_t> ShortPath(std::span<const TourPoint> points, TourPoint start,
                                     const TourSettings& settings) {
  return settings.metric == TourMetric::Chebyshev
             ? Shorten<TourMetric::Chebyshev>(points, start, settings.effort)
             : Shorten<TourMetric::Euclidean>(points, start, settings.effort);
}

}  // namespace velkaro
