// The command line's drilling settings: speeds and feeds, depth steps, placement and the drills
// on hand, each taken into MachiningOptions.
#pragma once

#include "cli/arguments.h"
#include "convert/machining.h"

namespace velkaro::cli {

// The word at hand when it is one of the drilling options (--spindle, --plunge-feed, ...):
// taken into `machining`, and true. A value it cannot take raises UsageError.
bool TakeDrillingWord(Arguments& args, MachiningOptions& machining);

}  // namespace velkaro::cli
