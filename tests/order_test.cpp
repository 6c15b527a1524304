// The order of holes: a short path (stages/tour.h) against an independent lower bound, and the
// order stage (stages/order.h), which gives every hole on once, tool by tool.
#include "stages/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/kinds.h"
#include "read/reader.h"
#include "stages/nesting.h"
#include "stages/tour.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using Points = std::vector<TourPoint>;

// Generated sets, each from a fixed seed.
Points Uniform(std::size_t n, double side, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0, side);
  Points points(n);
  for (TourPoint& p : points) p = {at(random), at(random)};
  return points;
}

Points Grid(std::size_t columns, std::size_t rows, double pitch) {
  Points points;
  for (std::size_t y = 0; y < rows; ++y)
    for (std::size_t x = 0; x < columns; ++x) points.push_back({x * pitch + 5, y * pitch + 7});
  // Not in rows: the file order of a grid would be a good path already.
  std::shuffle(points.begin(), points.end(), std::mt19937(7));
  return points;
}

Points Clusters(std::size_t clusters, std::size_t each, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> centre(0, 200);
  std::normal_distribution<double> spread(0, 1.5);
  Points points;
  for (std::size_t c = 0; c < clusters; ++c) {
    const double cx = centre(random), cy = centre(random);
    for (std::size_t k = 0; k < each; ++k)
      points.push_back({cx + spread(random), cy + spread(random)});
  }
  std::shuffle(points.begin(), points.end(), random);
  return points;
}

// A lower bound on the shortest open path from `start` through `points` by `metric`: the
// Held-Karp bound (1-trees with node penalties, subgradient steps) of the closed tour through
// the points, the start and a node D joined to the start at no cost and to every point at a
// cost M longer than any path's last leg, so that the best tour is M + the best path.
double HeldKarpBound(const Points& points, TourPoint start, TourMetric metric, double upper) {
  const std::size_t n = points.size() + 1;  // node 0 the start, then the points; D apart
  std::vector<TourPoint> xy{start};
  xy.insert(xy.end(), points.begin(), points.end());
  double extent = 0;
  for (const TourPoint& p : xy) extent = std::max(extent, TourDistance(start, p, metric));
  const double m = 4 * extent + 1;
  std::vector<double> pi(n + 1, 0.0);  // pi[n] is D's
  auto cost = [&](std::size_t i, std::size_t j) {
    const double d = j == n ? (i == 0 ? 0.0 : m) : TourDistance(xy[i], xy[j], metric);
    return d + pi[i] + pi[j];
  };
  double best = -std::numeric_limits<double>::infinity();
  double lambda = 2;
  int stale = 0;
  std::vector<double> key(n);
  std::vector<std::size_t> parent(n);
  std::vector<char> in(n);
  std::vector<int> degree(n + 1);
  for (int round = 0; round < 300 && lambda > 1e-6; ++round) {
    // The minimum spanning tree of the nodes but D (Prim, dense), then D's two cheapest edges.
    std::fill(key.begin(), key.end(), std::numeric_limits<double>::infinity());
    std::fill(in.begin(), in.end(), 0);
    std::fill(degree.begin(), degree.end(), 0);
    key[0] = 0;
    double tree = 0;
    for (std::size_t step = 0; step < n; ++step) {
      std::size_t u = n;
      for (std::size_t v = 0; v < n; ++v)
        if (!in[v] && (u == n || key[v] < key[u])) u = v;
      in[u] = 1;
      tree += key[u];
      if (step > 0) ++degree[u], ++degree[parent[u]];
      for (std::size_t v = 0; v < n; ++v) {
        if (in[v]) continue;
        const double c = cost(u, v);
        if (c < key[v]) key[v] = c, parent[v] = u;
      }
    }
    std::size_t first = 0, second = 1;
    if (cost(second, n) < cost(first, n)) std::swap(first, second);
    for (std::size_t v = 2; v < n; ++v) {
      if (cost(v, n) < cost(first, n)) {
        second = first, first = v;
      } else if (cost(v, n) < cost(second, n)) {
        second = v;
      }
    }
    tree += cost(first, n) + cost(second, n);
    ++degree[first], ++degree[second];
    degree[n] = 2;
    double penalties = 0, norm = 0;
    for (std::size_t v = 0; v <= n; ++v) {
      penalties += pi[v];
      norm += double(degree[v] - 2) * (degree[v] - 2);
    }
    const double bound = tree - 2 * penalties;
    if (bound > best + 1e-9) {
      best = bound, stale = 0;
    } else if (++stale >= 10) {
      lambda /= 2, stale = 0;
    }
    if (norm == 0) break;  // the 1-tree is a tour: the bound is exact
    const double step = lambda * (upper + m - bound) / norm;
    for (std::size_t v = 0; v <= n; ++v) pi[v] += step * (degree[v] - 2);
  }
  return best - m;
}

// Every index once.
bool IsPermutation(std::vector<std::uint32_t> order, std::size_t n) {
  if (order.size() != n) return false;
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < n; ++i)
    if (order[i] != i) return false;
  return true;
}

struct Set {
  std::string name;
  Points points;
};

std::vector<Set> GeneratedSets() {
  return {{"one hole", {{3, 4}}},
          {"two holes", {{3, 4}, {1, 1}}},
          {"all on one point", Points(500, TourPoint{12.5, 7})},
          {"grid 30 x 30", Grid(30, 30, 2.54)},
          {"a row", Grid(400, 1, 1.27)},
          {"random 1000", Uniform(1000, 100, 1)},
          {"random 2000", Uniform(2000, 300, 2)},
          {"clusters 20 x 50", Clusters(20, 50, 3)},
          {"repeated points", [] {
             Points p = Uniform(300, 50, 4);
             p.insert(p.end(), p.begin(), p.end());
             return p;
           }()}};
}

TEST(ShortPath, EveryPointOnceAndNeverLongerThanNearestNeighbour) {
  for (const TourMetric metric : {TourMetric::Chebyshev, TourMetric::Euclidean}) {
    for (const Set& set : GeneratedSets()) {
      SCOPED_TRACE(set.name);
      const TourPoint start{0, 0};
      const auto order = ShortPath(set.points, start, {metric, 20000});
      ASSERT_TRUE(IsPermutation(order, set.points.size()));
      const auto nearest = NearestNeighbourPath(set.points, start, metric);
      ASSERT_TRUE(IsPermutation(nearest, set.points.size()));
      EXPECT_LE(PathLength(set.points, order, start, metric),
                PathLength(set.points, nearest, start, metric) + 1e-6);
      // The same input, the same order.
      EXPECT_EQ(order, ShortPath(set.points, start, {metric, 20000}));
    }
  }
}

TEST(ShortPath, WithinThreePercentOfTheHeldKarpBound) {
  for (const TourMetric metric : {TourMetric::Chebyshev, TourMetric::Euclidean}) {
    for (const Set& set : GeneratedSets()) {
      if (set.points.size() < 3) continue;
      SCOPED_TRACE(set.name + (metric == TourMetric::Chebyshev ? ", Chebyshev" : ", Euclidean"));
      const TourPoint start{0, 0};
      const double length =
          PathLength(set.points, ShortPath(set.points, start, {metric, 20000}), start, metric);
      const double bound = HeldKarpBound(set.points, start, metric, length);
      EXPECT_LE(bound, length + 1e-6);
      EXPECT_LE(length, 1.03 * bound + 1e-6) << length / bound;
    }
  }
}

TEST(ShortPath, TwoHundredThousandHolesEachOnce) {
  const Points points = Uniform(200000, 400, 5);
  const auto order = ShortPath(points, {0, 0}, {});
  ASSERT_TRUE(IsPermutation(order, points.size()));
  const auto nearest = NearestNeighbourPath(points, {0, 0}, TourMetric::Chebyshev);
  EXPECT_LT(PathLength(points, order, {0, 0}, TourMetric::Chebyshev),
            0.9 * PathLength(points, nearest, {0, 0}, TourMetric::Chebyshev));
}

// The stage: tools in the file's order, each tool's holes the same multiset, the first path
// from X0 Y0 and each next from where the one before ended; everything else where it was.
TEST(OrderStage, KeepsToolsTheirHolesAndEveryOtherOperation) {
  RecordingWriter recording;
  NoFindings findings;
  OrderSettings settings;
  settings.order = CutOrder::Short;
  auto stage = OrderStage(settings)(recording, findings);
  const Points first = Uniform(300, 80, 11), second = Clusters(5, 40, 12);
  auto drill = [&](const TourPoint& p) {
    stage->Drill({{Number::Of(p.x), Number::Of(p.y)}, Number::Of(0.8)});
  };
  stage->Begin();
  stage->Comment("begin");
  stage->ChangeTool({"T1", 1});
  for (const TourPoint& p : first) drill(p);
  stage->ChangeTool({"T2", 2});
  for (const TourPoint& p : second) drill(p);
  stage->TravelTo({{Number::Of(1), Number::Of(2)}, 0});
  stage->End();

  const auto& ops = recording.operations();
  ASSERT_EQ(ops.size(), first.size() + second.size() + 6);
  EXPECT_EQ(ops[0].kind, OperationKind::Begin);
  EXPECT_EQ(ops[1].text, "begin");
  EXPECT_EQ(ops[2].text, "T1");
  EXPECT_EQ(ops[3 + first.size()].text, "T2");
  EXPECT_EQ(ops[ops.size() - 2].kind, OperationKind::Travel);
  EXPECT_EQ(ops.back().kind, OperationKind::End);
  auto holes = [&](std::size_t from, std::size_t count) {
    std::vector<std::pair<double, double>> got;
    for (std::size_t k = from; k < from + count; ++k) {
      EXPECT_EQ(ops[k].kind, OperationKind::Drill);
      EXPECT_EQ(ops[k].values.size(), 3u);  // the diameter kept
      got.emplace_back(double(ops[k].values[0]), double(ops[k].values[1]));
    }
    return got;
  };
  auto sorted = [](const Points& points) {
    std::vector<std::pair<double, double>> s;
    for (const TourPoint& p : points) s.emplace_back(p.x, p.y);
    std::sort(s.begin(), s.end());
    return s;
  };
  auto first_got = holes(3, first.size()), second_got = holes(4 + first.size(), second.size());
  // Each run is the short path from where the tool stood.
  const TourPoint end_of_first{first_got.back().first, first_got.back().second};
  const auto second_order = ShortPath(second, end_of_first, {});
  EXPECT_EQ(second_got.front(),
            (std::pair{second[second_order.front()].x, second[second_order.front()].y}));
  const auto first_order = ShortPath(first, {0, 0}, {});
  EXPECT_EQ(first_got.front(),
            (std::pair{first[first_order.front()].x, first[first_order.front()].y}));
  std::sort(first_got.begin(), first_got.end());
  std::sort(second_got.begin(), second_got.end());
  EXPECT_EQ(first_got, sorted(first));
  EXPECT_EQ(second_got, sorted(second));
}

Ring Square(double x, double y, double side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

TEST(Nesting, ParentsAndDepths) {
  struct Case {
    const char* name;
    std::vector<Ring> rings;
    std::vector<int> parent, depth;
  };
  const std::vector<Case> cases = {
      {"three squares, innermost first",
       {Square(4, 4, 2), Square(0, 0, 10), Square(2, 2, 6)},
       {2, -1, 1},
       {2, 0, 1}},
      {"side by side", {Square(0, 0, 1), Square(2, 0, 1)}, {-1, -1}, {0, 0}},
      {"two holes in a plate",
       {Square(0, 0, 10), Square(1, 1, 2), Square(5, 5, 2)},
       {-1, 0, 0},
       {0, 1, 1}},
      // One point on the outer line: most of its points decide.
      {"touching the line", {Square(0, 0, 10), Square(0, 3, 2)}, {-1, 0}, {0, 1}},
      // A contour drawn twice: the copy inside the first, the hole inside both.
      {"a copy", {Square(0, 0, 10), Square(0, 0, 10), Square(3, 3, 1)}, {-1, 0, 1}, {0, 1, 2}},
      {"no area", {Ring{{0, 0}, {1, 1}}, Square(0, 0, 4)}, {-1, -1}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Nesting nesting = NestingOf(c.rings);
    EXPECT_EQ(nesting.parent, c.parent);
    EXPECT_EQ(nesting.depth, c.depth);
  }
}

// Many contours of many sizes, the truth from how they were made: in each cell of a board,
// squares one inside the other and circles in the innermost; a frame around the whole board.
TEST(Nesting, ParentsOfManyContoursOfManySizes) {
  std::mt19937 random(21);
  std::vector<Ring> rings;
  std::vector<int> parent, depth;
  rings.push_back(Square(-5, -5, 60 * 12 + 10));  // the frame
  parent.push_back(-1), depth.push_back(0);
  auto circle = [](double cx, double cy, double r) {
    Ring ring;
    for (int k = 0; k <= 16; ++k) {
      const double a = std::numbers::pi / 2 - 2 * std::numbers::pi * k / 16;
      ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
  };
  for (int cx = 0; cx < 60; ++cx) {
    for (int cy = 0; cy < 60; ++cy) {
      int outer = 0;  // the frame
      double x = cx * 12, y = cy * 12, side = 10;
      for (int level = 0, levels = int(random() % 4); level < levels; ++level) {
        rings.push_back(Square(x, y, side));
        parent.push_back(outer), depth.push_back(depth[outer] + 1);
        outer = int(rings.size()) - 1;
        x += side * 0.15, y += side * 0.15, side *= 0.7;
      }
      for (int k = 0, holes = int(random() % 3); k < holes; ++k) {
        rings.push_back(circle(x + side * (0.25 + 0.5 * k), y + side / 2, side / 5));
        parent.push_back(outer), depth.push_back(depth[outer] + 1);
      }
    }
  }
  // In a shuffled order, as a file gives them.
  std::vector<std::size_t> order(rings.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::size_t> place(rings.size());
  for (std::size_t k = 0; k < order.size(); ++k) place[order[k]] = k;
  std::vector<Ring> shuffled(rings.size());
  std::vector<int> want_parent(rings.size()), want_depth(rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) {
    shuffled[place[i]] = rings[i];
    want_parent[place[i]] = parent[i] < 0 ? -1 : int(place[parent[i]]);
    want_depth[place[i]] = depth[i];
  }
  const Nesting nesting = NestingOf(shuffled);
  EXPECT_EQ(nesting.parent, want_parent);
  EXPECT_EQ(nesting.depth, want_depth);
}

// Strokes: a stage given a square plate with a hole, the plate first as a file would cut it,
// and an open stroke whose far end is nearer.
TEST(OrderStage, StrokesInsideFirstEnteredNearest) {
  RecordingWriter recording;
  NoFindings findings;
  OrderSettings settings;
  settings.order = CutOrder::Short;
  auto stage = OrderStage(settings)(recording, findings);
  auto at = [](double x, double y) { return Point{Number::Of(x), Number::Of(y)}; };
  auto contour = [&](std::vector<std::pair<double, double>> points) {
    stage->TravelTo({at(points[0].first, points[0].second), 0});
    stage->Plunge();
    for (std::size_t k = 1; k < points.size(); ++k)
      stage->CutTo({at(points[k].first, points[k].second)});
    stage->Lift();
  };
  stage->Begin();
  contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});  // the plate
  contour({{8, 8}, {8, 6}, {6, 6}, {6, 8}, {8, 8}});      // its hole, clockwise
  contour({{30, 30}, {12, 12}});                          // open: entered at 12 12
  stage->End();
  EXPECT_EQ(recording.Described(),
            (std::vector<std::string>{
                // Up first: where the tool is at the start is not known.
                "begin", "lift",
                // From X0 Y0 the hole first, entered at its nearest corner, its turn kept.
                "travel 6 6", "plunge", "cut 6 8", "cut 8 8", "cut 8 6", "cut 6 6", "lift",
                // Then the plate, entered at the corner nearest to where the hole ended.
                "travel 10 10", "plunge", "cut 0 10", "cut 0 0", "cut 10 0", "cut 10 10", "lift",
                "travel 12 12", "plunge", "cut 30 30", "lift", "end"}));
}

// The rates of the axes given: a rapid costs its time, the longer of |dx| / X and |dy| / Y.
TEST(OrderStage, AxisRatesMeasureARapidByItsTime) {
  auto order_of = [](double x_rate, double y_rate) {
    RecordingWriter recording;
    NoFindings findings;
    OrderSettings settings;
    settings.order = CutOrder::Short;
    settings.x_rate = x_rate, settings.y_rate = y_rate;
    auto stage = OrderStage(settings)(recording, findings);
    stage->Begin();
    for (const TourPoint p : {TourPoint{0, 6}, TourPoint{10, 0}})
      stage->Drill({{Number::Of(p.x), Number::Of(p.y)}, Number::Of(0.8)});
    stage->End();
    return recording.Described();
  };
  // By the longer axis, 6 + 10 against 10 + 10 mm: the file's order. With Y three times
  // slower, 6 / 1000 + 10 / 3000 against 10 / 3000 + 6 / 1000 + ... : X first is shorter.
  const std::vector<std::string> file = order_of(0, 0), slow_y = order_of(3000, 1000);
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(file, order_of(3000, 3000));
  EXPECT_NE(file[1].find("0 6"), std::string::npos) << file[1];
  EXPECT_NE(slow_y[1].find("10 0"), std::string::npos) << slow_y[1];
  EXPECT_EQ(slow_y[1], file[2]);
  EXPECT_EQ(slow_y[2], file[1]);
}

// The file's order of a drawing: a closed contour cut before a closed contour it encloses is
// said once, at the first such contour's line, by either reading, and never in the short order.
TEST(FileOrderCheck, EnclosingContourCutFirst) {
  using V = std::vector<std::string>;
  auto line = [](double x1, double y1, double x2, double y2) -> V {
    auto t = [](double v) { return std::to_string(v); };
    return {"  0", "LINE", "  8", "0",   " 10", t(x1), " 20", t(y1),
            " 30", "0.0",  " 11", t(x2), " 21", t(y2), " 31", "0.0"};
  };
  auto square = [&](double x, double y, double side) {
    V all;
    const double c[][2] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    for (int k = 0; k < 4; ++k) {
      const V piece = line(c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]);
      all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
  };
  auto circle = [](double x, double y, double r) -> V {
    return {"  0", "CIRCLE",          "  8", "0",   " 10", std::to_string(x),
            " 20", std::to_string(y), " 30", "0.0", " 40", std::to_string(r)};
  };
  auto join = [](std::initializer_list<V> parts) {
    V all = {"  0", "SECTION", "  2", "ENTITIES"};  // entities from line 4, 16 lines a LINE
    for (const V& part : parts) all.insert(all.end(), part.begin(), part.end());
    for (auto l : {"  0", "ENDSEC", "  0", "EOF"}) all.push_back(l);
    return all;
  };
  struct Case {
    std::string name;
    V drawing;
    std::size_t entity = 0;  // the enclosing contour's first line, where a note is due
    std::string count;       // empty: no note
  };
  const std::vector<Case> cases = {
      {"plate, then its hole", join({square(0, 0, 50), circle(25, 25, 3)}), 4, "1"},
      {"hole, then its plate", join({circle(25, 25, 3), square(0, 0, 50)}), 0, ""},
      {"two plates, the second before its hole",
       join({circle(5, 5, 1), square(0, 0, 10), square(20, 0, 10), circle(25, 5, 1)}), 4 + 12 + 64,
       "1"},
      {"a frame around a plate around a hole",
       join({square(-10, -10, 100), square(0, 0, 50), circle(25, 25, 3)}), 4, "2"},
      {"side by side", join({square(0, 0, 10), circle(30, 5, 2)}), 0, ""},
  };
  for (const std::string_view reading : {"classic", "full"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reading) + ": " + c.name);
      LineList source;
      for (const std::string& text : c.drawing) source.Append(text);
      for (const CutOrder order : {CutOrder::File, CutOrder::Short}) {
        LineReader reader(source);
        LineList program;
        FindingList findings;
        MachiningOptions machining;
        machining.order.order = order;
        WriteProgram(SourceKind::Dxf, *ReadingNamed(SourceKind::Dxf, reading), reader,
                     testing::FieldsFor(SourceKind::Dxf), program, findings, {}, Controller::Mach3,
                     {}, machining);
        std::vector<RecordedFinding> notes;
        for (const RecordedFinding& f : findings.findings())
          if (f.id == "order.enclosing-first") notes.push_back(f);
        if (order == CutOrder::Short || c.count.empty()) {
          EXPECT_TRUE(notes.empty()) << notes.front().line;
          continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        // The classic reading names an entity by its type's line, the full one by its "  0".
        EXPECT_EQ(notes[0].line, c.entity + (reading == "full" ? 0 : 1));
        EXPECT_EQ(notes[0].detail, c.count);
        EXPECT_EQ(notes[0].severity, Severity::Note);
      }
    }
  }
}

}  // namespace
}  // namespace velkaro
