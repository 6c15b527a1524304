#include "convert/machining.h"

namespace velkaro {

std::vector<MakeStage> StagesOf(const MachiningOptions& machining) {
  std::vector<MakeStage> stages;
  if (machining.order.order == CutOrder::Short) stages.push_back(OrderStage(machining.order));
  stages.insert(stages.end(), machining.stages.begin(), machining.stages.end());
  return stages;
}

}  // namespace velkaro
