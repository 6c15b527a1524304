// The passes stage: every stroke cut down to the total depth in passes, the levels evenly
// spaced and the last exactly at the depth.
//
// A closed stroke (it ends where it starts) is cut again at each level, the tool fed straight
// down at its start between them; an open one is lifted at its end and cut again from its
// start. Holes and every other operation stream on as they came; the plunges of holes and of
// strokes the stage does not see go to the working depth, which the total depth also sets.
#pragma once

#include "core/numbers.h"
#include "ops/stage.h"

namespace velkaro {

struct PassSettings {
  Extended depth = 0;  // the total depth, below Z 0
  Extended pass = 0;   // the depth of each pass; 0: one pass at the depth
};

// The levels of the passes, from the first down to `depth` itself.
std::vector<Extended> PassLevels(const PassSettings& settings);

MakeStage PassesStage(const PassSettings& settings);

}  // namespace velkaro
