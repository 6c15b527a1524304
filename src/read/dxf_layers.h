// The layers of a DXF drawing, for the user to choose the ones to cut.
#pragma once

#include <string>
#include <vector>

#include "core/line_reader.h"

namespace velkaro {

// The drawing's layer names: those of its LAYER table, then those its entities name (group 8
// in the ENTITIES section and inside blocks) that the table lacks, each once, in the order of
// first appearance, spelt as first met. Names compare without regard to ASCII case, as the full
// reading (DxfFullReader) compares them; an entity that names no layer is on layer "0". Group
// pairs are read as the full reading reads them; the list ends at the first line that is no
// group code where one is due (the full reading stops there with its error), so a binary or
// broken drawing gives what came before. Errors: the source's own, when it cannot be read.
std::vector<std::string> DxfLayerNames(LineReader& source);

}  // namespace velkaro
