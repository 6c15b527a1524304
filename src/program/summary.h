// A program's summary: how far it reaches, how much it cuts, how long it takes.
#pragma once

#include <cstddef>
#include <string>

#include "program/toolpath.h"

namespace velkaro {

// The machine's rates the program does not state.
struct MachineRates {
  double rapid = 3000;      // mm/min, the rapid rate of a small workshop machine
  double tool_change = 10;  // seconds for each tool change (M6), an operator's at least
};

// The box of the positions added, axis by axis: an axis no position stated stays out of it.
struct Extents {
  Position min, max;
  bool empty = true;       // no axis yet
  unsigned char axes = 0;  // the axes in the box (1 X, 2 Y, 4 Z); min and max are 0 on others
  void Add(const Position& p, unsigned char stated = 7);
};

// Gathers the summary of the moves it is given (a ToolpathSink beside the preview's or alone).
class ProgramSummary final : public ToolpathSink {
 public:
  explicit ProgramSummary(const MachineRates& rates = {}) : rates_(rates) {}

  void MoveTo(const Move& move) override;
  void ChangeTool(std::size_t line, int tool, std::optional<double> diameter) override;
  void Dwell(std::size_t line, double seconds) override;

  // Every position the program commands: each move's end, and the outermost points of the arcs;
  // the start, where the machine is taken to stand (X0 Y0 Z0), only where a move goes there.
  const Extents& extents() const { return extents_; }
  double cut_length() const { return cut_length_; }      // mm, feed moves and arcs
  double rapid_length() const { return rapid_length_; }  // mm
  std::size_t plunges() const { return plunges_; }       // feed moves down to below Z 0
  std::size_t tool_changes() const { return tool_changes_; }
  std::size_t moves() const { return moves_; }
  // Feed moves at the program's feed, rapids at the rapid rate, dwells, tool changes; a feed
  // move without a feed rate counts at the rapid rate.
  double seconds() const { return seconds_; }

  // The summary as lines of text, for the command line and the window:
  //   "X: -1.5 .. 80 mm (81.5)" ... "start: X0 Y0 Z0 (...)", "cut: 1234.5 mm",
  //   "time: 1 h 02 min 03 s".
  std::string Describe() const;

 private:
  MachineRates rates_;
  Extents extents_;
  double cut_length_ = 0, rapid_length_ = 0, seconds_ = 0;
  std::size_t plunges_ = 0, tool_changes_ = 0, moves_ = 0;
};

// A length in mm as the summary states it: at most 3 decimals, without trailing zeros.
std::string MillimetresText(double mm);

// The length of a move: a line's, or an arc's along its helix.
double LengthOf(const Move& move);
// Adds to `extents` where the move ends and, for an arc, the outermost points of its circle it
// passes.
void AddToExtents(const Move& move, Extents& extents);

}  // namespace velkaro
