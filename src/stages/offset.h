// The offset stage: closed contours cut beside the line at the tool's radius, so that the part
// comes out as drawn.
//
// The strokes between two operations of another kind are chained end to end (ends within
// 0.0005 mm) into contours; a chain whose every end meets exactly one other is closed. Each
// closed contour is cut on the side its nesting gives (stages/nesting.h): inside an even number
// of others (a part's edge, an island) outside, inside an odd number (a hole, a pocket's wall)
// inside; open strokes stay on the line, as they came.
//
// The path keeps the contour's arcs: an offset line is a line, an offset arc an arc of the
// radius grown or shrunk by the tool's, a convex corner is joined by an arc of the tool's radius
// about it, a concave one trimmed where its two neighbours meet; a piece that the trim or the
// shrink leaves nothing of is dropped and its neighbours met (the removal of invalid pieces).
// Loops that vanish follow one rule: a hole the tool is larger than is not cut, with a finding
// naming its size; a hole of the tool's size is cut by a plunge at its centre; an offset that
// crosses itself (the loop would split) is not cut, with a finding naming the contour.
//
// Direction: climb (the spindle turns clockwise) cuts outside contours clockwise and holes
// counter-clockwise; conventional the other way. A contour is entered where it started.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ops/findings.h"
#include "ops/stage.h"

namespace velkaro {

enum class CutSide { Auto, Outside, Inside, On };
enum class CutDirection { Climb, Conventional };

struct OffsetSettings {
  double tool_diameter = 0;  // 0: every contour on the line, in the direction asked
  CutSide side = CutSide::Auto;
  CutDirection direction = CutDirection::Climb;
};

std::optional<CutSide> CutSideNamed(std::string_view name);            // auto|outside|inside|on
std::optional<CutDirection> CutDirectionNamed(std::string_view name);  // climb|conventional

// The stage that cuts closed contours beside the line by `settings`. `entity_line`, where
// given, is where the reading puts the source line of each entity before its operations: a
// contour's findings then name the line of its first stroke.
MakeStage OffsetStage(const OffsetSettings& settings, const std::size_t* entity_line = nullptr);

// The ids of the stage's findings.
std::span<const std::string_view> OffsetFindingIds();

}  // namespace velkaro
