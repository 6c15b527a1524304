// A whole toolpath kept in memory, compactly, for drawings of it (the preview, the SVG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/summary.h"
#include "program/toolpath.h"

namespace velkaro {

// A move as kept: its end in single precision (a drawing needs no more: 0.1 µm at a metre),
// its source line, kind and turn; an arc's centre and sweep in `arcs`. Its start is the end of
// the move before it (X0 Y0 Z0 for the first). 28 bytes, so that the 4,000,000 moves of the
// largest drill programs take about 110 MB (the preview of velkaro-cli keeps SvgToolpath).
struct KeptMove {
  float x = 0, y = 0, z = 0;
  float diameter = 0;      // the tool's, where a drill comment gave it
  std::uint32_t line = 0;  // the source line's index (below 2^32)
  MoveKind kind = MoveKind::Rapid;
  bool clockwise = false;
  bool hit = false;       // a drill hit: a feed move straight down to below Z 0, then straight up
  std::uint32_t arc = 0;  // for an arc, its index in RecordedToolpath::arcs()
};

struct KeptArc {
  double cx = 0, cy = 0, sweep = 0;
};

// Keeps every move, and the summary beside.
class RecordedToolpath final : public ToolpathSink {
 public:
  explicit RecordedToolpath(const MachineRates& rates = {}) : summary_(rates) {}

  void MoveTo(const Move& move) override;
  void ChangeTool(std::size_t line, int tool, std::optional<double> diameter) override;
  void Dwell(std::size_t line, double seconds) override;

  const std::vector<KeptMove>& moves() const { return moves_; }
  const std::vector<KeptArc>& arcs() const { return arcs_; }
  const ProgramSummary& summary() const { return summary_; }
  // The start of move i.
  Position StartOf(std::size_t i) const;

 private:
  std::vector<KeptMove> moves_;
  std::vector<KeptArc> arcs_;
  ProgramSummary summary_;
};

// Drawings shade cuts by depth in kDepthShades steps: 0 at Z 0 and above, the last at the
// deepest Z of the program (`deepest`, below 0), light blue to dark blue.
inline constexpr int kDepthShades = 8;
int DepthShade(double z, double deepest);
std::uint32_t ShadeColour(int shade);                     // 0xRRGGBB
inline constexpr std::uint32_t kRapidColour = 0xf08020;   // orange
inline constexpr std::uint32_t kOriginColour = 0xe00000;  // red
inline constexpr std::uint32_t kExtentsColour = 0xc0c0c0;

}  // namespace velkaro
