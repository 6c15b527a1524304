// The passes stage: every stroke cut down to the total depth in passes, the levels evenly
// spaced and the last exactly at the depth.
//
// A closed stroke (it ends where it starts) is cut again at each level, the tool fed straight
// down at its start between them; an open one is lifted at its end and cut again from its
// start. Holding tabs: on a closed stroke that turns the way an outside contour is cut
// (clockwise by climb, stages/offset.h), `tabs` of them (or one each `tab_every` mm) are
// placed by length along the path, evenly, so that circles get them too; on the passes below
// a tab's top the tool rises to it across the tab's width and its own diameter and goes back
// down after; never on open strokes or holes. Holes and every other operation stream on as they
// came; the plunges of holes and of strokes the stage does not see go to the working depth, which
// the total depth also sets.
#pragma once

#include <vector>

#include "core/numbers.h"
#include "ops/stage.h"

namespace velkaro {

struct PassSettings {
  Extended depth = 0;  // the total depth, below Z 0
  Extended pass = 0;   // the depth of each pass; 0: one pass at the depth
  // Holding tabs (none where both counts are 0).
  int tabs = 0;
  double tab_every = 0;  // mm along the path, where `tabs` is 0
  double tab_width = 3, tab_height = 1;
  double tool_diameter = 0;
  bool climb = true;  // outside contours run clockwise
};

// The levels of the passes, from the first down to `depth` itself.
std::vector<Extended> PassLevels(const PassSettings& settings);

MakeStage PassesStage(const PassSettings& settings);

}  // namespace velkaro
