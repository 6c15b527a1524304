#include "convert/machining.h"

namespace velkaro {

std::vector<MakeStage> StagesOf(const MachiningOptions& machining) {
  return machining.stages;
}

}  // namespace velkaro
