// The commands of velkaro-cli, one small unit each.
#pragma once

#include <string>

#include "cli/arguments.h"

namespace velkaro::cli {

// The usage text that --help prints, its lists of kinds, readings and controllers from the
// tables.
std::string Usage();

// Each runs its command on the words after the command's name and returns the exit status:
// 0 success, 1 conversion or file error. A command line it cannot run raises UsageError.
int RunGcode(Arguments args);
int RunDxf(Arguments args);
// 0 when no file raises a finding, 3 when one does, 1 when a file cannot be read.
int RunCheck(Arguments args);
// A G-code program read back: info prints its summary (0, or 3 when it raises findings);
// preview writes its drawing as SVG (0). Both print the findings; 1 when it cannot be read.
int RunInfo(Arguments args);
int RunPreview(Arguments args);

}  // namespace velkaro::cli
