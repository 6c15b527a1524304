// The order stage over any operations: what it gives on must be what it was given in another
// order. The same holes, the same cuts (each piece from where it starts to where it ends,
// either way round, arcs about the same centre), the comments and tool changes in their order,
// and each run of holes between them the same multiset.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "contract.h"
#include "ops/findings.h"
#include "read/reader.h"
#include "stages/order.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// Each three bytes an operation: its kind, then X and Y on a small grid, so that points repeat
// and contours close.
void Play(const std::uint8_t* data, std::size_t size, Writer& writer) {
  writer.Begin();
  double x = 0, y = 0;
  for (std::size_t i = 0; i + 2 < size; i += 3) {
    const double px = data[i + 1] % 16 * 0.5, py = data[i + 2] % 16 * 0.25;
    const Point p{Number::Of(px), Number::Of(py)};
    auto at = [](double a, double b) { return Point{Number::Of(a), Number::Of(b)}; };
    switch (data[i] % 10) {
      case 0:
        writer.ChangeTool({"T" + std::to_string(data[i + 1] % 4), data[i + 1] % 4});
        continue;
      case 1:
        writer.TravelTo({p, 0});
        break;
      case 2:
        writer.CutTo({p});
        break;
      case 3:
        writer.Comment("c");
        continue;
      case 4:
        writer.Plunge();
        continue;
      case 5:
        writer.Lift();
        continue;
      case 6: {  // half a circle about the midpoint
        const double r = std::hypot(px - x, py - y) / 2;
        writer.ArcTo({Turn::CounterClockwise, p, Number::Of(r), at((x + px) / 2, (y + py) / 2),
                      std::nullopt});
        break;
      }
      case 7:
        writer.CutCircle({at(x, y - 1), Number::Of(1), at(x, y), at(x + 1, y - 1), at(x, y - 2),
                          at(x - 1, y - 1)});
        continue;
      default:
        writer.Drill({p, std::nullopt});
    }
    x = px, y = py;
  }
  writer.End();
}

// What a stream of operations cuts and drills, in no order, and its comments and tool changes
// in order.
struct Work {
  std::vector<std::tuple<int, double, double, double, double, double, double>> pieces;
  std::vector<std::pair<double, double>> holes;
  std::vector<std::string> marks;
};

Work WorkOf(const std::vector<RecordedOperation>& ops) {
  Work work;
  double x = 0, y = 0;
  for (const RecordedOperation& op : ops) {
    const auto& v = op.values;
    switch (op.kind) {
      case OperationKind::Comment:
      case OperationKind::ChangeTool:
        work.marks.push_back(op.Describe());
        break;
      case OperationKind::Drill:
        work.holes.emplace_back(double(v[0]), double(v[1]));
        x = double(v[0]), y = double(v[1]);
        break;
      case OperationKind::Travel:
        x = double(v[0]), y = double(v[1]);
        break;
      case OperationKind::Cut:
      case OperationKind::Arc: {
        const bool arc = op.kind == OperationKind::Arc;
        const std::pair from{x, y}, to{double(v[0]), double(v[1])};
        const auto ends = std::minmax(from, to);
        work.pieces.emplace_back(arc ? 1 : 0, ends.first.first, ends.first.second,
                                 ends.second.first, ends.second.second, arc ? double(v[3]) : 0,
                                 arc ? double(v[4]) : 0);
        x = double(v[0]), y = double(v[1]);
        break;
      }
      case OperationKind::Circle:
        work.pieces.emplace_back(2, double(v[0]), double(v[1]), double(v[2]), 0, 0, 0);
        break;
      default:
        break;
    }
  }
  std::sort(work.pieces.begin(), work.pieces.end());
  std::sort(work.holes.begin(), work.holes.end());
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RecordingWriter as_given, as_ordered;
  NoFindings findings;
  OrderSettings settings;
  settings.order = CutOrder::Short;
  settings.effort = 200;
  settings.metric = size % 2 ? TourMetric::Euclidean : TourMetric::Chebyshev;
  {
    const std::unique_ptr<Writer> stage = OrderStage(settings)(as_ordered, findings);
    Play(data, size, *stage);
  }
  Play(data, size, as_given);
  const Work given = WorkOf(as_given.operations()), ordered = WorkOf(as_ordered.operations());
  Check(ordered.marks == given.marks, "comments or tool changes moved");
  Check(ordered.holes == given.holes, "the holes came out as other holes");
  Check(
      ordered.pieces == given.pieces, "the cuts came out as other cuts",
      std::to_string(ordered.pieces.size()) + " pieces for " + std::to_string(given.pieces.size()));
  return 0;
}
