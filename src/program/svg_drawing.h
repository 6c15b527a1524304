// The toolpath as an SVG picture, for a browser or a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/recorded_toolpath.h"

namespace velkaro {

// A toolpath kept for its drawing alone, as a stream of records in blocks of a megabyte: a byte
// of flags (kind, turn, drill hit, which of X, Y, Z and the diameter changed), then each changed
// value in single precision (as RecordedToolpath keeps them) and, for an arc, its centre and
// sweep (three doubles). A drill program's moves take 5 to 9 bytes, a line's at most 13, an
// arc's at most 41; the stream grows without copying and holds at most one block unused. The
// summary beside.
class SvgToolpath final : public ToolpathSink {
 public:
  explicit SvgToolpath(const MachineRates& rates = {}) : summary_(rates) {}

  void MoveTo(const Move& move) override;
  void ChangeTool(std::size_t line, int tool, std::optional<double> diameter) override;
  void Dwell(std::size_t line, double seconds) override;

  const ProgramSummary& summary() const { return summary_; }
  std::size_t size() const { return count_; }

  struct Step {
    float x = 0, y = 0, z = 0;
    MoveKind kind = MoveKind::Rapid;
    bool clockwise = false;
    bool hit = false;  // as KeptMove::hit
  };
  // Calls visit(step, diameter, arc) for each move in order, `arc` null but for an arc.
  template <typename Visit>
  void ForEach(Visit&& visit) const;

 private:
  enum Flags : unsigned char {
    kKind = 3,
    kClockwise = 4,
    kHit = 8,
    kX = 16,
    kY = 32,
    kZ = 64,
    kDiameter = 128,
  };
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static constexpr std::size_t kLongest = 1 + 4 * sizeof(float) + 3 * sizeof(double);
  unsigned char* Room();  // kLongest bytes at the end of the stream

  struct Block {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t used = 0;
  };
  std::vector<Block> blocks_;
  unsigned char* last_flags_ = nullptr;
  float x_ = 0, y_ = 0, z_ = 0, diameter_ = 0;  // as the last record left them
  std::size_t count_ = 0;
  ProgramSummary summary_;
};

template <typename Visit>
void SvgToolpath::ForEach(Visit&& visit) const {
  Step step;
  float diameter = 0;
  KeptArc arc;
  const auto take = [](const unsigned char*& p, auto& value) {
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
  };
  for (const Block& block : blocks_) {
    const unsigned char* p = block.bytes.get();
    const unsigned char* const end = p + block.used;
    while (p != end) {
      const unsigned char flags = *p++;
      step.kind = static_cast<MoveKind>(flags & kKind);
      step.clockwise = (flags & kClockwise) != 0;
      step.hit = (flags & kHit) != 0;
      if (flags & kX) take(p, step.x);
      if (flags & kY) take(p, step.y);
      if (flags & kZ) take(p, step.z);
      if (flags & kDiameter) take(p, diameter);
      const bool is_arc = step.kind == MoveKind::Arc;
      if (is_arc) take(p, arc.cx), take(p, arc.cy), take(p, arc.sweep);
      visit(static_cast<const Step&>(step), diameter, is_arc ? &arc : nullptr);
    }
  }
}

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

// The same document for the same moves, handed to `write` piece by piece as it is made (a
// piece of about a megabyte, cut anywhere), so that the picture is never held whole: each
// section is one pass over the kept moves.
void WriteToolpathSvg(const SvgToolpath& toolpath,
                      const std::function<void(std::string_view piece)>& write,
                      std::string_view more = {});

}  // namespace velkaro
