// A short open path through points: the order in which a machine visits holes.
//
// The path starts at a given point (where the tool stands) and ends wherever is shortest; its
// length is measured by the machine's rapid travel: Chebyshev (each axis at its own full rate,
// a move lasting as long as its longer axis) or Euclidean. The result is a permutation of the
// points' indices: every point exactly once, whatever the points (any number, repeated points,
// all on one point). The same points, start, metric and effort always give the same order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velkaro {

struct TourPoint {
  double x = 0;
  double y = 0;
};

enum class TourMetric { Chebyshev, Euclidean };

struct TourSettings {
  TourMetric metric = TourMetric::Chebyshev;
  // Iterations of the search after the local optimum (kicks tried, at most 25 a point): more
  // is shorter and slower, never longer; 0 stops at the local optimum.
  std::uint32_t effort = 20000;
};

// The distance between two points by `metric`.
double TourDistance(TourPoint a, TourPoint b, TourMetric metric);

// The length of the open path from `start` through `points` in `order`.
double PathLength(std::span<const TourPoint> points, std::span<const std::uint32_t> order,
                  TourPoint start, TourMetric metric);

// The nearest-neighbour path from `start`: where the short path starts, and never shorter
// than it.
std::vector<std::uint32_t> NearestNeighbourPath(std::span<const TourPoint> points, TourPoint start,
                                                TourMetric metric);

// A short path from `start`: nearest neighbour over a grid, improved by 2-opt and Or-opt moves
// over each point's nearest neighbours with don't-look bits, then by iterated local search
// (`settings.effort` kicks: two adjacent stretches of the path swapped, kept where the path
// comes out shorter). Never longer than NearestNeighbourPath.
std::vector<std::uint32_t> ShortPath(std::span<const TourPoint> points, TourPoint start,
                                     const TourSettings& settings);

}  // namespace velkaro
