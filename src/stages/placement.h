// Placement: where a program lands on the machine. Both stages work for every kind and every
// reading, right after the reading, before any ordering and the writer.
//
// Mirror: every point's X becomes 2·axis − X (Y stays); arcs turn the other way round; a whole
// circle stays a circle cut clockwise from its top (the same cut; its right and left points
// change places), so that a mirror twice gives back the very program. A number the mirror leaves
// alone (every Y) keeps its text; a placed one is a plain value rounded to 10^-9 mm. Streams:
// nothing is held.
//
// Origin: the program's extents (every point the tool moves to, with the bulges of arcs and
// circles; the kind's return home is not part of it) moved so that the chosen point of them is
// X0 Y0: their lower left corner, or their centre. Holds every operation until the reading
// ends (HeldOperations), then gives them on moved; an axis that does not move keeps its texts,
// and a program without a move is given on as it came.
#pragma once

#include <optional>
#include <string_view>

#include "core/numbers.h"
#include "ops/stage.h"

namespace velkaro {

enum class Origin { File, LowerLeft, Centre };

// The origin --origin names ("file", "lower-left", "centre"); none for another word.
std::optional<Origin> OriginNamed(std::string_view name);

// X mirrored about x = `axis`.
MakeStage MirrorStage(Extended axis);

// The extents moved to put `origin` at X0 Y0; none for Origin::File (the caller adds no stage).
MakeStage OriginStage(Origin origin);

}  // namespace velkaro
