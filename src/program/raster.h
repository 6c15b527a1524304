// The toolpath drawn into pixels, for the preview window: fast enough for millions of moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "program/recorded_toolpath.h"

namespace velkaro {

// What part of the plane a picture shows: the point at the picture's top left corner and the
// pixels per millimetre. X grows to the right, Y upwards.
struct View {
  double left = 0, top = 0;
  double scale = 1;  // pixels per mm
  int width = 0, height = 0;
};

// The view that shows every move of `toolpath` (and the origin) in a picture of that size, with
// a margin of 5 % of the larger side.
View FitView(const RecordedToolpath& toolpath, int width, int height);

// Zooms `view` by `factor` about the pixel (px, py): the point under it stays under it.
View ZoomAbout(const View& view, double factor, double px, double py);

// A picture of the toolpath: 0xAARRGGBB pixels, row by row from the top, `view.width` each.
//   rapids       dashed orange (4 pixels on, 3 off, along each move)
//   cuts         solid blue, light at Z 0 and above to dark at the deepest Z, in 8 steps
//   drill hits   circles of the tool's diameter where a drill comment gave it (a dot when
//                smaller than 3 pixels), shaded as cuts
// on white. A pixel takes the deepest cut that passes it, a rapid only where no cut does; each
// is written once however many moves pass it, and moves whose ends fall in the pixel drawn last
// are not drawn again (a level of detail by pixel: bench/micro "preview draw"). Segments are
// clipped to the picture first, so a deep zoom costs no more than a fit.
void DrawToolpath(const RecordedToolpath& toolpath, const View& view,
                  std::vector<std::uint32_t>& pixels);

// The move whose drawn path passes nearest the point (x, y) in mm, within `reach` mm (the
// first of those as near, but a drill hit before the moves to and from it); none when no move
// does. Moves that go straight up or down count as their point.
std::optional<std::size_t> MoveNear(const RecordedToolpath& toolpath, double x, double y,
                                    double reach);

// The moves of one source line: [first, last) in program order (empty when none).
std::pair<std::size_t, std::size_t> MovesOfLine(const RecordedToolpath& toolpath, std::size_t line);

// The points of move i as drawn, for an overlay: its start, and its end or an arc's points
// (at most `most`, about a degree apart).
std::vector<Position> PointsOf(const RecordedToolpath& toolpath, std::size_t i, int most = 360);

}  // namespace velkaro
