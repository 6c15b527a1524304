// The command line's milling settings: the tool's radius offset, the side and the direction of
// closed contours, each taken into MachiningOptions.
#pragma once

#include "cli/arguments.h"
#include "convert/machining.h"

namespace velkaro::cli {

// The word at hand when it is one of the milling options (--tool-diameter, --side,
// --direction): taken into `machining`, and true. A value it cannot take raises UsageError.
bool TakeMillingWord(Arguments& args, MachiningOptions& machining);

}  // namespace velkaro::cli
