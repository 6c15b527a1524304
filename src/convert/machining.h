// The machining settings of a conversion: what stands between its reading and its writer. The
// command line, the window and the tests fill this one struct; every setting is off by
// default, and a conversion with every setting off writes what it always has, through no stage.
#pragma once

#include <vector>

#include "ops/stage.h"
#include "stages/order.h"

namespace velkaro {

struct MachiningOptions {
  // The order of holes (stages/order.h): the file's unless asked.
  OrderSettings order;

  // Stages of the caller's own, in order from the reading towards the writer, after those
  // that the settings make.
  std::vector<MakeStage> stages;
};

// The stages a conversion with these settings runs, in order from the reading towards the
// writer: none when every setting is off.
std::vector<MakeStage> StagesOf(const MachiningOptions& machining);

}  // namespace velkaro
