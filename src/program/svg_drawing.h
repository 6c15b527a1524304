// The toolpath as an SVG picture, for a browser or a report.
#pragma once

#include <string>
#include <string_view>

#include "program/recorded_toolpath.h"

namespace velkaro {

// An SVG 1.1 document of the toolpath seen from above, in millimetres (1 user unit = 1 mm,
// X to the right, Y up), framed by the extents with a margin of 5 % of the larger side:
//   rapids       dashed orange lines (class "rapid")
//   cuts         solid lines and arcs (class "cut"), blue shaded by depth: light at Z 0 and
//                above, dark at the deepest Z of the program, in 8 steps
//   drill hits   circles of the tool's diameter where a drill comment gave it, dots where
//                none did (class "hit"), shaded as cuts
//   origin       a red cross at X0 Y0 (class "origin")
//   extents      a grey rectangle around every move (class "extents", stroke #c0c0c0)
// The summary is a comment at the top (ProgramSummary::Describe). Numbers have at most 4
// decimals.
// `more`: lines to add to the summary's (rapid travel as the machine moves).
std::string ToolpathSvg(const RecordedToolpath& toolpath, std::string_view more = {});

}  // namespace velkaro
