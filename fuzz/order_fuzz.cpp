// The order stage over any operations: what it gives on must be what it was given, every
// operation but a hole in its place and each run of holes between them the same multiset.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contract.h"
#include "ops/findings.h"
#include "read/reader.h"
#include "stages/order.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// Each three bytes an operation: its kind, then X and Y on a small grid, so that holes repeat.
void Play(const std::uint8_t* data, std::size_t size, Writer& writer) {
  writer.Begin();
  for (std::size_t i = 0; i + 2 < size; i += 3) {
    const Point p{Number::Of(data[i + 1] % 64 * 0.5), Number::Of(data[i + 2] % 64 * 0.25)};
    switch (data[i] % 8) {
      case 0:
        writer.ChangeTool({"T" + std::to_string(data[i + 1] % 4), data[i + 1] % 4});
        break;
      case 1:
        writer.TravelTo({p, 0});
        break;
      case 2:
        writer.CutTo({p});
        break;
      case 3:
        writer.Comment("c");
        break;
      default:
        writer.Drill({p, std::nullopt});
    }
  }
  writer.End();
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
  const auto& given = as_given.operations();
  const auto& ordered = as_ordered.operations();
  Check(given.size() == ordered.size(), "the order stage gave another number of operations",
        std::to_string(ordered.size()) + " for " + std::to_string(given.size()));
  for (std::size_t i = 0; i < given.size();) {
    if (given[i].kind != OperationKind::Drill) {
      Check(ordered[i] == given[i], "an operation other than a hole moved", given[i].Describe());
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < given.size() && given[end].kind == OperationKind::Drill) ++end;
    std::vector<std::string> a, b;
    for (std::size_t k = i; k < end; ++k) {
      a.push_back(given[k].Describe());
      b.push_back(ordered[k].Describe());
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    Check(a == b, "a run of holes came out as other holes", std::to_string(i));
    i = end;
  }
  return 0;
}
