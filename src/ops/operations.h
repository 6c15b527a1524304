// Operations: what a reading of a source reports and a writer renders, in a machinist's terms.
//
// A reader knows one source format and nothing of G-code or DXF; a writer knows one output and
// nothing of sources. Between them stand these few calls, in the manner of the canonical
// machining functions of an RS274 interpreter: a program writer, a drawing writer and a
// recording for tests each implement the one interface.
//
// Heights (safe height, working depth, drilling start) and the feed are the writer's: an
// operation says "plunge", not to what depth. Numbers carry their value and, where a reading
// fixes the exact text the program states (the classic readings do, byte for byte), that text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/numbers.h"

namespace velkaro {

// A coordinate, radius or diameter as an operation carries it. A written number holds the text
// that a reading has already formatted and wants written as it is (it points into the reader's
// own text, which lives for the call); its value is that text read back, which is what a
// controller reads. A plain value is formatted by the writer.
class Number {
 public:
  constexpr Number() : value_(0) {}  // 0, no text
  static constexpr Number Of(Extended value) { return Number(value); }
  static constexpr Number Written(std::string_view text) { return Number(text); }

  constexpr bool written() const { return !text_.empty(); }
  constexpr std::string_view text() const { return text_; }  // empty for a plain value
  // The value; a written number is parsed on demand, so writers that copy texts pay nothing.
  Extended value() const { return written() ? ParseNumber(text_) : value_; }

 private:
  constexpr explicit Number(Extended value) : value_(value) {}
  // A written number leaves its value unset: the 80-bit store would cost more than the rest of
  // a hole's operation (bench/README.md, "Figures behind the code": the Excellon conversion).
  constexpr explicit Number(std::string_view text) : text_(text) {}

  std::string_view text_;
  union {
    Extended value_;  // a plain value's; unset for a written number
  };
};

// A number's text as a writer writes it: the written text as it is, or the value formatted by
// FormatNumber into `room`, which must outlive the text's use.
inline std::string_view TextOf(const Number& n, NumberText& room) {
  if (n.written()) return n.text();
  room = FormatNumber(n.value());
  return room.view();
}

struct Point {
  Number x;
  Number y;
};

enum class Turn { Clockwise, CounterClockwise };  // G2, G3 seen from above

// A drill's diameter announced by the source, the ordinal counting announcements from 1.
struct DrillComment {
  int ordinal = 0;
  std::string_view diameter_text;          // as the source states it, copied verbatim
  std::optional<int> tool = std::nullopt;  // the tool it belongs to, where the source defines one
};

// A change to another tool. `number` is set where the reading knows it as a number.
struct ToolChange {
  std::string_view tool_text;  // as the source states it, copied verbatim
  std::optional<int> number;
};

// One hole: travel above it, drill to the working depth, lift. The diameter is set where the
// reading knows the tool's size. Where `mill` is set (a stage's, never a reading's), the hole
// of `diameter` is milled with the end mill of that diameter instead: a helix down, a flat
// turn, back to the centre, lift.
struct DrillHit {
  Point at;
  std::optional<Number> diameter;
  std::optional<Number> mill = std::nullopt;
};

// A rapid move at the current height. `indent` blanks precede it where a program has always
// written them (an arc's approach), so that stored programs compare equal.
struct Travel {
  Point to;
  int indent = 0;
};

// A straight feed move at the current height.
struct Cut {
  Point to;
};

// An arc from the current point to `to` about the circle of `centre` and `radius`: a writer
// states it by its radius (the R form) or by its centre. An arc the controller could take the
// short way round by its radius is given a point `through` on it, where the writer splits it
// into two.
struct Arc {
  Turn turn = Turn::CounterClockwise;
  Point to;
  Number radius;
  Point centre;
  std::optional<Point> through;
};

// A whole circle cut clockwise from its top point, where the tool stands, as four quarters:
// to `right`, `bottom`, `left` and back to `top`. The first quarter restates the feed.
struct FullCircle {
  Point centre;
  Number radius;
  Point top, right, bottom, left;
};

// The operations by name, in the order of Writer's calls, for those that keep them.
enum class OperationKind {
  Begin,
  End,
  Comment,
  Announce,
  ChangeTool,
  Drill,
  Travel,
  Plunge,
  Lift,
  Cut,
  Arc,
  Circle
};

// Where a reading's operations go. Every call renders at once; none is kept for later, so the
// texts an operation points to need only live for the call.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Begin() = 0;  // before the first operation
  virtual void End() = 0;    // after the last, when the whole source was read
  virtual void Comment(std::string_view text) = 0;
  virtual void Announce(const DrillComment& drill) = 0;
  virtual void ChangeTool(const ToolChange& change) = 0;
  virtual void Drill(const DrillHit& hit) = 0;
  virtual void TravelTo(const Travel& travel) = 0;
  virtual void Plunge() = 0;  // down to the working depth
  virtual void Lift() = 0;    // up to the safe height
  virtual void CutTo(const Cut& cut) = 0;
  virtual void ArcTo(const Arc& arc) = 0;
  virtual void CutCircle(const FullCircle& circle) = 0;
  // The depth the plunges after it go to (a pass of a contour cut in several, or back down
  // after a tab), or none: the working depth again. A stage's, never a reading's; a writer
  // that knows no depth (a drawing, a recording) takes no notice, nor does HeldOperations.
  virtual void PlungeDepth(std::optional<Extended> z) { static_cast<void>(z); }
};

}  // namespace velkaro
