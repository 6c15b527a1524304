/*
 * Writes a toolpath as an SVG document, handed on in pieces so that a large one need not be held
 * whole. Draw does the work for both public functions; each gives it a way to replay the moves in
 * order, with their starts worked out. It replays them once to learn which sections occur, then
 * once more for each of those, so every replay must yield the same moves. SvgToolpath packs moves
 * into byte blocks as they arrive, storing only the values that changed.
 */
#include "program/svg_drawing.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

#include "core/numbers.h"

namespace velkaro {

namespace {

constexpr int kShades = kDepthShades;

void Append(std::string& s, double v) {
  // Takes the sign off values that would round to zero, so -0.00003 does not become a minus zero.
  if (std::fabs(v) < 0.00005) v = 0;
  if (std::fabs(v) < 1e15) {  // the same exact rounding to 4 decimals, from a scaled integer
    s += FormatPlain(v, 4).view();
    return;
  }
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
  char* end = r.ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  s.append(buffer, end);
}

std::string Hex(std::uint32_t rgb) {
  const char* digits = "0123456789abcdef";
  std::string s = "#";
  // Four bits a digit from the top down: 0xf08020 gives "#f08020".
  for (int shift = 20; shift >= 0; shift -= 4) s += digits[(rgb >> shift) & 15];
  return s;
}

// A move as drawn: its start is the end of the one before, as kept (X0 Y0 Z0 for the first).
struct DrawnMove {
  Position from, to;
  MoveKind kind;
  bool clockwise, hit;
  double diameter;
  const KeptArc* arc;  // for an arc
};

// The text made so far, handed on once it passes a megabyte.
class Pieces {
 public:
  explicit Pieces(const std::function<void(std::string_view)>& write) : write_(write) {
    // The spare room takes what a move adds beyond the megabyte before Next looks, so the buffer
    // normally need not grow.
    text_.reserve(kPiece + 4096);
  }
  std::string& text() { return text_; }
  void Next() {
    if (text_.size() >= kPiece) Flush();
  }
  void Flush() {
    // The view points into text_, which is cleared straight after: the receiver must use or copy
    // it before returning.
    if (!text_.empty()) write_(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  // Held by reference, so the function must outlive this object.
  const std::function<void(std::string_view)>& write_;
  std::string text_;
};

// Where a move is drawn: nowhere, with the rapids, or with the cuts or the hits of a shade.
enum Section : int {
  kNowhere = -1,
  kRapids = 0,
  kCuts = 1,
  // With 8 shades the cuts are sections 1 to 8 and the hits 9 to 16; shade k is found by adding it
  // to kCuts or kHits.
  kHits = 1 + kShades,
  kSections = 1 + 2 * kShades
};

int SectionOf(const DrawnMove& m, double deepest) {
  // Tested first, since a hit does not move in X or Y and would otherwise be drawn nowhere.
  if (m.hit) return kHits + DepthShade(m.to.z, deepest);
  // Arcs are exempt because a whole circle also ends where it starts.
  if (m.from.x == m.to.x && m.from.y == m.to.y && m.kind != MoveKind::Arc)
    return kNowhere;  // seen from above
  if (m.kind == MoveKind::Rapid) return kRapids;
  // The deeper end decides: a ramp from Z 0 to Z -2 is shaded as Z -2.
  return kCuts + DepthShade(std::min(m.from.z, m.to.z), deepest);
}

// The picture, section by section in the document's order, each a pass over the moves:
// `each(f)` calls f(const DrawnMove&) for every move in order.
template <typename EachMove>
void Draw(const ProgramSummary& summary, std::string_view more, const EachMove& each,
          const std::function<void(std::string_view)>& write) {
  const Extents& e = summary.extents();
  const Position lo = e.empty ? Position{} : e.min, hi = e.empty ? Position{} : e.max;
  // At least 1 mm, so that an empty program or a single point still gets a margin, a stroke and a
  // picture of some size.
  const double size = std::max({hi.x - lo.x, hi.y - lo.y, 1.0});
  const double margin = size * 0.05, stroke = size / 500;
  // When this is not below 0, DepthShade gives shade 0 for everything.
  const double deepest = lo.z;

  Pieces pieces(write);
  std::string& s = pieces.text();
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--\n";
  s += summary.Describe();
  // This text stands inside an XML comment, where "--" is not allowed, so `more` must not contain
  // it.
  s += more;
  s += "-->\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"";
  Append(s, lo.x - margin);
  s += ' ';
  // SVG's Y grows downwards and the group below is mirrored, so the top edge is the highest Y
  // negated: for X and Y both 0 to 100 the margin is 5, the top -105 and the height 110.
  Append(s, -(hi.y + margin));
  s += ' ';
  Append(s, hi.x - lo.x + 2 * margin);
  s += ' ';
  Append(s, hi.y - lo.y + 2 * margin);
  s += "\" width=\"";
  Append(s, hi.x - lo.x + 2 * margin);
  s += "mm\" height=\"";
  Append(s, hi.y - lo.y + 2 * margin);
  s += "mm\">\n<rect x=\"";
  Append(s, lo.x - margin);
  s += "\" y=\"";
  Append(s, -(hi.y + margin));
  s += "\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<g transform=\"scale(1,-1)\" fill=\"none\" stroke-linecap=\"round\" "
       "stroke-linejoin=\"round\" stroke-width=\"";
  Append(s, stroke);
  s += "\">\n<rect class=\"extents\" stroke=\"#c0c0c0\" x=\"";
  Append(s, lo.x);
  s += "\" y=\"";
  Append(s, lo.y);
  s += "\" width=\"";
  Append(s, hi.x - lo.x);
  s += "\" height=\"";
  Append(s, hi.y - lo.y);
  s += "\"/>\n";

  // Finding the sections in use first avoids empty elements and a pass over the moves for each
  // unused one.
  bool drawn[kSections] = {};
  each([&](const DrawnMove& m) {
    if (const int section = SectionOf(m, deepest); section != kNowhere) drawn[section] = true;
  });

  if (drawn[kRapids]) {
    s += "<path class=\"rapid\" stroke=\"" + Hex(kRapidColour) + "\" stroke-dasharray=\"";
    Append(s, stroke * 4);
    s += ' ';
    Append(s, stroke * 3);
    s += "\" d=\"";
    each([&](const DrawnMove& m) {
      if (SectionOf(m, deepest) != kRapids) return;
      s += 'M';
      Append(s, m.from.x);
      s += ' ';
      Append(s, m.from.y);
      s += 'L';
      Append(s, m.to.x);
      s += ' ';
      Append(s, m.to.y);
      pieces.Next();
    });
    s += "\"/>\n";
  }
  for (int k = 0; k < kShades; ++k) {
    if (drawn[kCuts + k]) {
      s += "<path class=\"cut\" stroke=\"" + Hex(ShadeColour(k)) + "\" d=\"";
      Position cut_at;
      // Needed because cut_at starts as X0 Y0: without it a first cut from there would get no M,
      // and path data must begin with one.
      bool cut_open = false;
      each([&](const DrawnMove& m) {
        if (SectionOf(m, deepest) != kCuts + k) return;
        const Position& from = m.from;
        // A cut that starts where the last of this shade ended carries on its line, so 0,0 to 10,0
        // to 10,5 becomes "M0 0L10 0L10 5". Z is not compared, so lifting and plunging in place
        // does not break the line.
        if (!cut_open || !(cut_at.x == from.x && cut_at.y == from.y)) {
          s += 'M';
          Append(s, from.x);
          s += ' ';
          Append(s, from.y);
        }
        cut_open = true;
        cut_at = m.to;
        if (m.kind == MoveKind::Feed) {
          s += 'L';
          Append(s, m.to.x);
          s += ' ';
          Append(s, m.to.y);
        } else {
          // Rapids have their own section and feeds were handled above, so this is an arc and its
          // pointer must be set.
          const KeptArc& a = *m.arc;
          const double r = std::hypot(from.x - a.cx, from.y - a.cy);
          // Y goes up in the group, so the positive angle direction (sweep flag 1) turns
          // counter-clockwise; a whole circle is two halves.
          const auto arc_to = [&](double x, double y, double sweep) {
            s += 'A';
            Append(s, r);
            s += ' ';
            Append(s, r);
            s += " 0 ";
            // The large-arc flag: two circles of this radius join the ends, and each offers a
            // short and a long way round.
            s += sweep > std::numbers::pi ? '1' : '0';
            s += m.clockwise ? " 0 " : " 1 ";
            Append(s, x);
            s += ' ';
            Append(s, y);
          };
          // SVG draws nothing for an arc whose ends coincide, so a nearly full turn goes by way of
          // the opposite point: from (5, 0) about the origin to (-5, 0) and back. The limit lies
          // just under a full turn, at about 359.8 degrees.
          if (a.sweep > std::numbers::pi * 1.999) {
            const double a0 = std::atan2(from.y - a.cy, from.x - a.cx) +
                              (m.clockwise ? -1 : 1) * std::numbers::pi;
            arc_to(a.cx + r * std::cos(a0), a.cy + r * std::sin(a0), std::numbers::pi);
            arc_to(m.to.x, m.to.y, std::numbers::pi);
          } else {
            arc_to(m.to.x, m.to.y, a.sweep);
          }
        }
        // May empty the string that s refers to; the reference stays good, and the path simply
        // continues in the next piece.
        pieces.Next();
      });
      s += "\"/>\n";
    }
    if (drawn[kHits + k]) {
      s += "<g class=\"hit\" stroke=\"" + Hex(ShadeColour(k)) + "\">\n";
      each([&](const DrawnMove& m) {
        if (SectionOf(m, deepest) != kHits + k) return;
        s += "<circle cx=\"";
        Append(s, m.to.x);
        s += "\" cy=\"";
        Append(s, m.to.y);
        s += "\" r=\"";
        // Without a known diameter the radius is one stroke width, which shows as a dot.
        Append(s, m.diameter > 0 ? m.diameter / 2 : stroke);
        s += "\"/>\n";
        pieces.Next();
      });
      s += "</g>\n";
    }
  }
  s += "<path class=\"origin\" stroke=\"#e00000\" d=\"M";
  Append(s, -size / 50);
  s += " 0L";
  Append(s, size / 50);
  s += " 0M0 ";
  Append(s, -size / 50);
  s += "L0 ";
  Append(s, size / 50);
  s += "\"/>\n</g>\n</svg>\n";
  // Hands on the remainder, which Next leaves while it is under a megabyte.
  pieces.Flush();
}

}  // namespace

unsigned char* SvgToolpath::Room() {
  // A record never spans two blocks, so kLongest must cover the longest one: a flag byte, four
  // floats and three doubles, 41 bytes. The new bytes are uninitialised; only those below `used`
  // hold records.
  if (blocks_.empty() || kBlock - blocks_.back().used < kLongest)
    blocks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(kBlock), 0});
  return blocks_.back().bytes.get() + blocks_.back().used;
}

// Packs a move as one flag byte, then the floats that changed in the order X, Y, Z, diameter, then
// three doubles for an arc. A feed that changes only X takes 5 bytes. A reader has to carry the
// unchanged values forward from move to move, so records make sense only in order from the first.
void SvgToolpath::MoveTo(const Move& m) {
  summary_.MoveTo(m);
  const bool in_place = m.to.x == m.from.x && m.to.y == m.from.y;
  // A plunge is a hit when the tool comes straight up from it, as RecordedToolpath judges.
  if (last_flags_ && (*last_flags_ & kHit) && !(in_place && m.to.z > m.from.z))
    *last_flags_ &= static_cast<unsigned char>(~kHit);
  unsigned char* const start = Room();
  unsigned char* p = start + 1;
  unsigned flags = static_cast<unsigned>(m.kind) | (m.clockwise ? kClockwise : 0);
  if (m.kind == MoveKind::Feed && in_place && m.to.z < 0 && m.to.z < m.from.z) flags |= kHit;
  // A value is kept where its bits change (so that -0 and NaN come back as they were).
  const auto put = [&](float& kept, double value, unsigned flag) {
    const float now = static_cast<float>(value);
    if (std::bit_cast<std::uint32_t>(now) == std::bit_cast<std::uint32_t>(kept)) return;
    kept = now;
    flags |= flag;
    // Copied bytewise because p follows a single flag byte and is in general not aligned for a
    // float.
    std::memcpy(p, &now, sizeof now);
    p += sizeof now;
  };
  put(x_, m.to.x, kX);
  put(y_, m.to.y, kY);
  put(z_, m.to.z, kZ);
  put(diameter_, m.diameter, kDiameter);
  if (m.kind == MoveKind::Arc) {
    for (const double v : {m.centre.x, m.centre.y, m.sweep}) {
      std::memcpy(p, &v, sizeof v);
      p += sizeof v;
    }
  }
  *start = static_cast<unsigned char>(flags);
  last_flags_ = start;
  // Counted only now that the record's length is known; the next Room starts right after it.
  blocks_.back().used += static_cast<std::size_t>(p - start);
  ++count_;
}

void SvgToolpath::ChangeTool(std::size_t line, int tool, std::optional<double> diameter) {
  summary_.ChangeTool(line, tool, diameter);
}

void SvgToolpath::Dwell(std::size_t line, double seconds) {
  summary_.Dwell(line, seconds);
}

std::string ToolpathSvg(const RecordedToolpath& toolpath, std::string_view more) {
  std::string svg;
  const auto& moves = toolpath.moves();
  const auto each = [&](const auto& f) {
    for (std::size_t i = 0; i < moves.size(); ++i) {
      const KeptMove& m = moves[i];
      f(DrawnMove{toolpath.StartOf(i),
                  {m.x, m.y, m.z},
                  m.kind,
                  m.clockwise,
                  m.hit,
                  m.diameter,
                  m.kind == MoveKind::Arc ? &toolpath.arcs()[m.arc] : nullptr});
    }
  };
  // Draw writes through this function only until it returns, so capturing the local svg by
  // reference is enough.
  Draw(toolpath.summary(), more, each, [&](std::string_view piece) { svg += piece; });
  return svg;
}

void WriteToolpathSvg(const SvgToolpath& toolpath,
                      const std::function<void(std::string_view piece)>& write,
                      std::string_view more) {
  const auto each = [&](const auto& f) {
    // Declared inside the lambda so that each pass starts again from X0 Y0 Z0; kept outside, a
    // second pass would start from where the first one ended.
    Position from;
    toolpath.ForEach([&](const SvgToolpath::Step& step, float diameter, const KeptArc* arc) {
      const Position to{step.x, step.y, step.z};
      f(DrawnMove{from, to, step.kind, step.clockwise, step.hit, diameter, arc});
      from = to;
    });
  };
  Draw(toolpath.summary(), more, each, write);
}

}  // namespace velkaro
