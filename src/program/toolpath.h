// A program's toolpath: the moves, tool changes and dwells that a G-code reading reports.
//
// Where writers render operations into a program, a G-code reading goes the other way: it tells
// what a controller would do with a program, in millimetres and seconds, for the summary, the
// preview and the tests that compare a program with the operations it was written from.
#pragma once

#include <cstddef>
#include <optional>

namespace velkaro {

struct Position {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

enum class MoveKind : unsigned char {
  Rapid,  // G0
  Feed,   // G1
  Arc,    // G2 or G3, in the XY plane, Z moving linearly along it (a helix)
};

// One move, in millimetres, absolute. An arc turns about `centre` (its Z unused) clockwise
// (G2) or counter-clockwise (G3) from `from` to `to`; `sweep` is the angle it turns through in
// radians (2 pi for a whole circle, whose end is its start). `feed` is the feed rate in mm/min
// in force (0 when none was ever given, for a rapid too).
struct Move {
  MoveKind kind = MoveKind::Rapid;
  bool clockwise = false;
  // The axes (1 X, 2 Y, 4 Z) the program has stated by this move; the others still stand where
  // the machine stood at the start, which the program does not say.
  unsigned char stated = 7;
  std::size_t line = 0;  // 0-based index of the source line that states the move
  Position from, to;
  Position centre;
  double sweep = 0;
  double feed = 0;
  double diameter = 0;  // the tool's, as the last drill comment gives it; 0 where none did
};

// Where a G-code reading's moves go, in program order.
class ToolpathSink {
 public:
  virtual ~ToolpathSink() = default;
  virtual void MoveTo(const Move& move) = 0;
  // M6 (or M0 as the pause for a change, where the reading is told so): the tool's number, and
  // its diameter where a comment before the change gives one.
  virtual void ChangeTool(std::size_t line, int tool, std::optional<double> diameter) = 0;
  virtual void Dwell(std::size_t line, double seconds) = 0;
};

}  // namespace velkaro
