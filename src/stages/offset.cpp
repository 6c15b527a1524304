#include "stages/offset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "stages/nesting.h"

namespace velkaro {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEndsMeet = 0.0005;  // stroke ends this near are one point
constexpr double kGrid = 0.0001;      // the offset path's coordinates are written in these

constexpr FindingKind kHoleTooSmall{"offset.hole-too-small", Severity::Warning,
                                    "a hole narrower than the tool is not cut: {}"};
constexpr FindingKind kToolSized{
    "offset.hole-tool-sized", Severity::Note,
    "a hole of the tool's own size is cut by a plunge at its centre: {}"};
constexpr FindingKind kNotExact{
    "offset.crosses-itself", Severity::Warning,
    "the offset path of a contour crosses itself at this tool radius (it would split), and the "
    "contour is not cut: {}"};
constexpr std::string_view kIds[] = {kHoleTooSmall.id, kToolSized.id, kNotExact.id};

struct P {
  double x = 0, y = 0;
};
P operator+(P a, P b) {
  return {a.x + b.x, a.y + b.y};
}
P operator-(P a, P b) {
  return {a.x - b.x, a.y - b.y};
}
P operator*(double k, P a) {
  return {k * a.x, k * a.y};
}
double Cross(P a, P b) {
  return a.x * b.y - a.y * b.x;
}
double Dot(P a, P b) {
  return a.x * b.x + a.y * b.y;
}
double Length(P a) {
  return std::hypot(a.x, a.y);
}
double AngleOf(P a) {
  return std::atan2(a.y, a.x);
}
P Polar(P c, double r, double a) {
  return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

P ValueOf(const Point& p) {
  return {static_cast<double>(p.x.value()), static_cast<double>(p.y.value())};
}

// An angle brought into [0, 2 pi).
double Turned(double a) {
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}
// An angle brought into (-pi, pi].
double Signed(double a) {
  a = Turned(a);
  return a > kPi ? a - 2 * kPi : a;
}

// A piece of a contour: a line from a to b, or an arc about c of radius r (a whole circle where
// `full`, from and back to a).
struct Piece {
  bool arc = false, full = false, ccw = true;
  P a, b, c;
  double r = 0;

  // The angle swept, positive, in the piece's own direction.
  double Sweep() const {
    if (full) return 2 * kPi;
    const double s = AngleOf(b - c) - AngleOf(a - c);
    const double t = Turned(ccw ? s : -s);
    return t == 0 ? 2 * kPi : t;
  }
  P TangentAt(P p) const {
    if (!arc) {
      const P d = b - a;
      return (1 / Length(d)) * d;
    }
    const P n = (1 / r) * (p - c);
    return ccw ? P{-n.y, n.x} : P{n.y, -n.x};
  }
  void Reverse() {
    std::swap(a, b);
    ccw = !ccw;
  }
  // Points along it after a, every `step` radians of an arc at most.
  template <typename F>
  void Along(double step, F&& add) const {
    if (!arc) return add(b);
    const double sweep = Sweep(), a0 = AngleOf(a - c);
    const int n = std::max(1, static_cast<int>(std::ceil(sweep / step)));
    for (int k = 1; k < n; ++k) add(Polar(c, r, a0 + (ccw ? 1 : -1) * sweep * k / n));
    add(full ? a : b);
  }
};

using Contour = std::vector<Piece>;

void Reverse(Contour& contour) {
  std::reverse(contour.begin(), contour.end());
  for (Piece& p : contour) p.Reverse();
}

Ring RingOf(const Contour& contour, double step) {
  Ring ring{{contour.front().a.x, contour.front().a.y}};
  for (const Piece& p : contour) p.Along(step, [&](P q) { ring.push_back({q.x, q.y}); });
  return ring;
}

// --- The offset of a closed contour, counter-clockwise, by d (outward where positive) ---

// An element of the offset path: the offset of a piece or a corner's joining arc, with the
// geometry it lies on (a line through `a` along `dir`, or the circle of c and r) and the ends
// it has now.
struct Element {
  Piece piece;  // its ends are the current ones
  P dir;        // a line's direction
  double sweep = 0;
  P raw_a, raw_b;           // the ends before any trim
  bool exact_next = false;  // it meets the next element exactly (a join or a tangent)
};

// The points where the geometries of e and f meet.
std::vector<P> Meet(const Piece& e, const P& edir, const Piece& f, const P& fdir) {
  std::vector<P> out;
  if (!e.arc && !f.arc) {
    const double den = Cross(edir, fdir);
    if (std::fabs(den) < 1e-12) return out;
    const double t = Cross(f.a - e.a, fdir) / den;
    out.push_back(e.a + t * edir);
    return out;
  }
  if (!e.arc || !f.arc) {
    const Piece& line = e.arc ? f : e;
    const P dir = e.arc ? fdir : edir;
    const Piece& circle = e.arc ? e : f;
    const P w = line.a - circle.c;
    const double b = Dot(w, dir), cc = Dot(w, w) - circle.r * circle.r;
    double disc = b * b - cc;
    if (disc < -1e-9 * circle.r * circle.r) return out;
    disc = std::sqrt(std::max(0.0, disc));
    out.push_back(line.a + (-b - disc) * dir);
    out.push_back(line.a + (-b + disc) * dir);
    return out;
  }
  const P d = f.c - e.c;
  const double dist = Length(d);
  if (dist < 1e-12) return out;
  const double x = (dist * dist + e.r * e.r - f.r * f.r) / (2 * dist);
  double h2 = e.r * e.r - x * x;
  if (h2 < -1e-9 * e.r * e.r) return out;
  const double h = std::sqrt(std::max(0.0, h2));
  const P u = (1 / dist) * d, n{-u.y, u.x};
  out.push_back(e.c + x * u + h * n);
  out.push_back(e.c + x * u - h * n);
  return out;
}

// How much of element e is left between its current ends, as a fraction of its raw length's
// measure (a line's length, an arc's sweep): not positive where the trims crossed.
double Left(const Element& e) {
  if (!e.piece.arc) return Dot(e.piece.b - e.piece.a, e.dir);
  const double k = e.piece.ccw ? 1 : -1;
  const double moved_a =
      Signed(k * (AngleOf(e.piece.a - e.piece.c) - AngleOf(e.raw_a - e.piece.c)));
  const double moved_b =
      Signed(k * (AngleOf(e.piece.b - e.piece.c) - AngleOf(e.raw_b - e.piece.c)));
  return (e.sweep - moved_a + moved_b) * e.piece.r;
}

Element ElementOf(const Piece& piece) {
  Element e;
  e.piece = piece;
  e.raw_a = piece.a;
  e.raw_b = piece.b;
  if (piece.arc) {
    e.sweep = piece.Sweep();
  } else {
    e.dir = (1 / Length(piece.b - piece.a)) * (piece.b - piece.a);
  }
  return e;
}

// Whether two chords cross (touching ends aside).
bool Crosses(P a, P b, P c, P d) {
  const double eps = 1e-9;
  const double d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a);
  const double d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
  return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) &&
         ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

// Whether the closed path crosses itself: its chords swept in order of their least x.
bool CrossesItself(const Contour& path) {
  std::vector<P> pts{path.front().a};
  for (const Piece& p : path) p.Along(kPi / 36, [&](P q) { pts.push_back(q); });
  const std::size_t n = pts.size() - 1;
  if (n < 4) return false;
  std::vector<std::uint32_t> by_x(n);
  for (std::uint32_t i = 0; i < n; ++i) by_x[i] = i;
  auto lo = [&](std::uint32_t i) { return std::min(pts[i].x, pts[i + 1].x); };
  auto hi = [&](std::uint32_t i) { return std::max(pts[i].x, pts[i + 1].x); };
  std::sort(by_x.begin(), by_x.end(), [&](auto i, auto j) { return lo(i) < lo(j); });
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = by_x[k];
    for (std::size_t m = k + 1; m < n && lo(by_x[m]) <= hi(i); ++m) {
      const std::uint32_t j = by_x[m];
      const std::size_t gap = i > j ? i - j : j - i;
      if (gap <= 1 || gap == n - 1) continue;
      if (Crosses(pts[i], pts[i + 1], pts[j], pts[j + 1])) return true;
    }
  }
  return false;
}

enum class Outcome { Cut, Vanished, Crossed };

// The offset of `contour` (counter-clockwise, not a single circle) by d, into `path`.
Outcome OffsetOf(const Contour& contour, double d, Contour& path) {
  const std::size_t n = contour.size();
  std::vector<Element> elements;
  // An arc whose radius the offset shrinks to nothing leaves no piece: its neighbours meet.
  std::vector<bool> gone(n, false);
  for (std::size_t i = 0; i < n; ++i)
    gone[i] = contour[i].arc && (contour[i].ccw ? contour[i].r + d : contour[i].r - d) < 1e-6;
  for (std::size_t i = 0; i < n; ++i) {
    const Piece& p = contour[i];
    Piece o = p;
    if (gone[i]) continue;
    if (p.arc) {
      o.r = p.ccw ? p.r + d : p.r - d;
      o.a = p.c + (o.r / p.r) * (p.a - p.c);
      o.b = p.c + (o.r / p.r) * (p.b - p.c);
    } else {
      const P t = p.TangentAt(p.a), nr{t.y, -t.x};
      o.a = p.a + d * nr;
      o.b = p.b + d * nr;
    }
    elements.push_back(ElementOf(o));
    // The corner at this piece's end.
    const Piece& q = contour[(i + 1) % n];
    const P t1 = p.TangentAt(p.b), t2 = q.TangentAt(q.a);
    const double cross = Cross(t1, t2), dot = Dot(t1, t2);
    if (gone[(i + 1) % n]) continue;
    if (std::fabs(cross) < 1e-9 && dot > 0) {
      elements.back().exact_next = true;  // tangent: the offsets meet
    } else if (cross * d > 0 || (std::fabs(cross) < 1e-9 && dot < 0)) {
      // A convex corner: an arc of the tool's radius about it, from one offset to the next.
      const P nr1{t1.y, -t1.x}, nr2{t2.y, -t2.x};
      Piece join;
      join.arc = true;
      join.ccw = d > 0;
      join.c = p.b;
      join.r = std::fabs(d);
      join.a = p.b + d * nr1;
      join.b = p.b + d * nr2;
      elements.back().exact_next = true;
      Element e = ElementOf(join);
      e.exact_next = true;
      elements.push_back(e);
    }
  }
  if (elements.size() < 2) return Outcome::Vanished;
  // Meet every pair that is not met exactly; drop what the trims leave nothing of; again.
  for (std::size_t round = 0; round <= n + 1; ++round) {
    const std::size_t m = elements.size();
    for (std::size_t k = 0; k < m; ++k) {
      Element& e = elements[k];
      Element& f = elements[(k + 1) % m];
      if (e.exact_next) {
        f.piece.a = e.piece.b;
        continue;
      }
      const P near = 0.5 * (e.piece.b + f.piece.a);
      const std::vector<P> meets = Meet(e.piece, e.dir, f.piece, f.dir);
      if (meets.empty()) return Outcome::Crossed;
      P best = meets.front();
      for (const P& x : meets)
        if (Length(x - near) < Length(best - near)) best = x;
      e.piece.b = best;
      f.piece.a = best;
    }
    std::vector<Element> kept;
    for (std::size_t k = 0; k < m; ++k) {
      if (Left(elements[k]) > 1e-7) {
        kept.push_back(elements[k]);
      } else if (!kept.empty()) {
        kept.back().exact_next = false;
      } else if (m > 1) {
        elements[m - 1].exact_next = false;
      }
    }
    if (kept.size() == m) break;
    if (kept.size() < 2) return Outcome::Vanished;
    elements = std::move(kept);
  }
  path.clear();
  for (const Element& e : elements) path.push_back(e.piece);
  if (!(SignedArea(RingOf(path, kPi / 36)) > 0)) return Outcome::Vanished;
  if (CrossesItself(path)) return Outcome::Crossed;
  return Outcome::Cut;
}

// --- The stage ---

double OnGrid(double v) {
  return std::round(v / kGrid) * kGrid;
}
Number Num(double v) {
  return Number::Of(static_cast<Extended>(OnGrid(v)));
}
Point Pt(P p) {
  return {Num(p.x), Num(p.y)};
}

std::string Mm(double v) {
  const NumberText t = FormatNumber(static_cast<Extended>(std::round(v * 1000) / 1000));
  return std::string(t.view());
}

// What an arc or a circle held was, for its piece.
class Capture final : public ForwardingWriter {
 public:
  Capture() : ForwardingWriter(none_) {}
  void ArcTo(const Arc& a) override { arc = a; }
  void CutCircle(const FullCircle& c) override { circle = c; }
  Arc arc;
  FullCircle circle;

 private:
  NullWriter none_;
};

class OffsetWriter final : public StrokeHoldingWriter {
 public:
  OffsetWriter(Writer& next, FindingSink& findings, const OffsetSettings& settings,
               const std::size_t* entity_line)
      : StrokeHoldingWriter(next),
        findings_(findings),
        settings_(settings),
        entity_line_(entity_line) {}

  void TravelTo(const Travel& travel) override { held_.TravelTo(travel); }
  void Plunge() override {
    held_.Plunge();
    plunge_lines_.push_back(entity_line_ ? *entity_line_ : 0);
  }
  void Lift() override { held_.Lift(); }
  void CutTo(const Cut& cut) override { held_.CutTo(cut); }
  void ArcTo(const Arc& arc) override { held_.ArcTo(arc); }
  void CutCircle(const FullCircle& circle) override { held_.CutCircle(circle); }

 private:
  // A stroke held: the lifts and travels before it from `first`, its plunge, its pieces up to
  // `end` (its lift at end - 1 where `lifted`).
  struct Stroke {
    std::size_t first = 0, plunge = 0, end = 0;
    std::size_t line = 0;  // the source line its plunge came from, 0 where none is known
    bool lifted = false;
    P from, to;
    int contour = -1;
  };

  void Flush() override {
    if (held_.empty()) return;
    std::vector<Stroke> strokes;
    if (!Strokes(strokes)) {
      held_.ReplayAll(next());
    } else {
      Machine(strokes);
    }
    held_.clear();
    plunge_lines_.clear();
  }

  // The held operations as strokes; false where they are not travels, plunges, pieces and
  // lifts in that order.
  bool Strokes(std::vector<Stroke>& strokes) {
    Stroke s;
    std::optional<P> at;
    bool down = false;
    std::size_t plunges = 0;
    for (std::size_t i = 0; i < held_.size(); ++i) {
      const OperationKind kind = held_.kind(i);
      if (!down) {
        if (kind == OperationKind::Travel) {
          at = ValueOf(*held_.EndPoint(i));
        } else if (kind == OperationKind::Plunge) {
          if (!at) return false;
          s.plunge = i;
          s.line = plunges < plunge_lines_.size() ? plunge_lines_[plunges] : 0;
          ++plunges;
          s.from = s.to = *at;
          down = true;
        } else if (kind != OperationKind::Lift) {
          return false;
        }
        continue;
      }
      if (kind == OperationKind::Cut || kind == OperationKind::Arc ||
          kind == OperationKind::Circle) {
        s.to = ValueOf(*held_.EndPoint(i));
      } else if (kind == OperationKind::Lift) {
        s.end = i + 1;
        s.lifted = true;
        strokes.push_back(s);
        s = Stroke{};
        s.first = i + 1;
        down = false;
      } else {
        return false;
      }
    }
    if (down) {
      s.end = held_.size();
      strokes.push_back(s);
    }
    tail_ = down ? held_.size() : (strokes.empty() ? 0 : strokes.back().end);
    return true;
  }

  Contour PiecesOf(const Stroke& s) {
    Contour pieces;
    P at = s.from;
    for (std::size_t i = s.plunge + 1; i < s.end; ++i) {
      Piece p;
      p.a = at;
      switch (held_.kind(i)) {
        case OperationKind::Cut:
          p.b = ValueOf(*held_.EndPoint(i));
          if (Length(p.b - p.a) < 1e-9) continue;
          break;
        case OperationKind::Arc: {
          Capture c;
          held_.Replay(i, c);
          p.arc = true;
          p.b = ValueOf(c.arc.to);
          p.c = ValueOf(c.arc.centre);
          p.r = Length(p.a - p.c);
          p.ccw = c.arc.turn == Turn::CounterClockwise;
          break;
        }
        case OperationKind::Circle: {
          Capture c;
          held_.Replay(i, c);
          p.arc = p.full = true;
          p.ccw = false;
          p.c = ValueOf(c.circle.centre);
          p.a = p.b = ValueOf(c.circle.top);
          p.r = Length(p.a - p.c);
          break;
        }
        default:
          continue;
      }
      at = p.b;
      pieces.push_back(p);
    }
    return pieces;
  }

  static std::int64_t Key(double v) { return std::llround(v / (2 * kEndsMeet)); }
  static bool Meets(P a, P b) { return Length(a - b) <= kEndsMeet; }

  // Chains the strokes into closed contours (each a cycle whose every end meets one other).
  std::vector<Contour> Chain(std::vector<Stroke>& strokes) {
    std::vector<Contour> contours;
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::pair<int, int>>> ends;
    std::vector<Contour> pieces(strokes.size());
    for (std::size_t k = 0; k < strokes.size(); ++k) {
      pieces[k] = PiecesOf(strokes[k]);
      if (pieces[k].empty()) continue;
      if (Meets(strokes[k].from, strokes[k].to)) {
        strokes[k].contour = static_cast<int>(contours.size());
        contours.push_back(pieces[k]);
        continue;
      }
      for (int e = 0; e < 2; ++e) {
        const P p = e ? strokes[k].to : strokes[k].from;
        ends[{Key(p.x), Key(p.y)}].push_back({static_cast<int>(k), e});
      }
    }
    auto only_other = [&](P p, int k) -> std::optional<std::pair<int, int>> {
      const auto it = ends.find({Key(p.x), Key(p.y)});
      if (it == ends.end() || it->second.size() != 2) return std::nullopt;
      for (const auto& end : it->second)
        if (end.first != k) return end;
      return std::nullopt;
    };
    std::vector<bool> seen(strokes.size(), false);
    for (std::size_t k = 0; k < strokes.size(); ++k) {
      if (seen[k] || pieces[k].empty() || strokes[k].contour >= 0) continue;
      std::vector<std::pair<int, bool>> chain{{static_cast<int>(k), false}};  // (stroke, reversed)
      seen[k] = true;
      P at = strokes[k].to;
      bool closed = false;
      while (true) {
        if (Meets(at, strokes[k].from) && chain.size() > 1) {
          closed = only_other(at, chain.back().first).has_value();
          break;
        }
        const auto next = only_other(at, chain.back().first);
        if (!next || seen[next->first]) break;
        seen[next->first] = true;
        const bool reversed = next->second == 1;
        chain.push_back({next->first, reversed});
        at = reversed ? strokes[next->first].from : strokes[next->first].to;
      }
      if (!closed) continue;
      Contour contour;
      for (const auto& [j, reversed] : chain) {
        Contour part = pieces[j];
        if (reversed) Reverse(part);
        // Ends that meet are made one point, so that corners are exact.
        if (!contour.empty()) part.front().a = contour.back().b;
        contour.insert(contour.end(), part.begin(), part.end());
        strokes[j].contour = static_cast<int>(contours.size());
      }
      contour.back().b = contour.front().a;
      contours.push_back(std::move(contour));
    }
    return contours;
  }

  // The box around a contour, from its points an eighth of a turn apart along its arcs.
  struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  };
  static Box BoxOf(const Contour& contour) {
    Box box;
    for (const TourPoint& p : RingOf(contour, kPi / 8)) {
      box.x0 = std::min(box.x0, p.x);
      box.y0 = std::min(box.y0, p.y);
      box.x1 = std::max(box.x1, p.x);
      box.y1 = std::max(box.y1, p.y);
    }
    return box;
  }

  static double Narrowest(const Contour& contour) {
    const Box box = BoxOf(contour);
    return std::min(box.x1 - box.x0, box.y1 - box.y0);
  }

  std::string Where(const Contour& contour) const {
    const auto [x0, y0, x1, y1] = BoxOf(contour);
    return Mm(x1 - x0) + " x " + Mm(y1 - y0) + " mm at X" + Mm((x0 + x1) / 2) + " Y" +
           Mm((y0 + y1) / 2) + " (tool " + Mm(settings_.tool_diameter) + " mm)";
  }

  void Report(const FindingKind& kind, std::string detail) {
    findings_.Report(kind.At(line_, detail));
  }

  // Cuts a contour beside its line by its depth, or says why not; lifts after it where the
  // stroke it stands in for was lifted.
  void CutContour(Contour contour, int depth, bool lifted) {
    if (SignedArea(RingOf(contour, kPi / 16)) < 0) Reverse(contour);
    bool outside = depth % 2 == 0;
    if (settings_.side == CutSide::Outside) outside = true;
    if (settings_.side == CutSide::Inside) outside = false;
    const double r = settings_.side == CutSide::On ? 0 : settings_.tool_diameter / 2;
    const double d = outside ? r : -r;
    Contour path;
    const Piece& first = contour.front();
    if (r == 0) {
      path = contour;
    } else if (contour.size() == 1 && first.full) {
      const double radius = first.r + d;
      if (radius < 0.001) {
        std::string detail = "a circle of " + Mm(2 * first.r) + " mm at X" + Mm(first.c.x) + " Y" +
                             Mm(first.c.y) + " (tool " + Mm(settings_.tool_diameter) + " mm)";
        if (radius <= -0.001) return Report(kHoleTooSmall, std::move(detail));
        Report(kToolSized, std::move(detail));
        next().TravelTo({Pt(first.c), 0});
        next().Plunge();
        if (lifted) next().Lift();
        return;
      }
      Piece circle = first;
      circle.r = radius;
      circle.ccw = true;
      circle.a = circle.b = first.c + P{0, radius};
      path = {circle};
    } else {
      switch (OffsetOf(contour, d, path)) {
        case Outcome::Cut:
          break;
        case Outcome::Vanished:
          return Report(kHoleTooSmall, Where(contour));
        case Outcome::Crossed:
          // A hole narrower than the tool across its box: too small, whatever its shape.
          if (!outside && Narrowest(contour) < settings_.tool_diameter)
            return Report(kHoleTooSmall, Where(contour));
          return Report(kNotExact, Where(contour));
      }
    }
    // The path now runs counter-clockwise: climb cuts an outside one clockwise.
    const bool clockwise = outside == (settings_.direction == CutDirection::Climb);
    if (clockwise) Reverse(path);
    Give(path, lifted);
  }

  void Give(const Contour& path, bool lifted) {
    P at{OnGrid(path.front().a.x), OnGrid(path.front().a.y)};
    next().TravelTo({Pt(at), 0});
    next().Plunge();
    // A piece whose ends fall on one point of the grid is left out (a tiny join at an almost
    // tangent corner): never a G2/G3 from a point to itself.
    auto moved = [&](P to) {
      const P q{OnGrid(to.x), OnGrid(to.y)};
      if (q.x == at.x && q.y == at.y) return false;
      at = q;
      return true;
    };
    for (const Piece& p : path) {
      if (!p.arc) {
        if (moved(p.b)) next().CutTo({Pt(p.b)});
        continue;
      }
      // Arcs in pieces of at most a half turn, the longer given a point through them.
      const double sweep = p.Sweep(), a0 = AngleOf(p.a - p.c), k = p.ccw ? 1 : -1;
      const int parts = p.full ? 4 : 1;
      for (int j = 1; j <= parts; ++j) {
        const double part = sweep / parts;
        Arc arc;
        arc.turn = p.ccw ? Turn::CounterClockwise : Turn::Clockwise;
        const P to = j == parts ? p.b : Polar(p.c, p.r, a0 + k * part * j);
        if (!moved(to)) continue;
        arc.to = Pt(to);
        arc.radius = Num(p.r);
        arc.centre = Pt(p.c);
        if (part > kPi * 0.9) arc.through = Pt(Polar(p.c, p.r, a0 + k * part * (j - 0.5)));
        next().ArcTo(arc);
      }
    }
    if (lifted) next().Lift();
  }

  void Machine(std::vector<Stroke>& strokes) {
    std::vector<Contour> contours = Chain(strokes);
    std::vector<Ring> rings;
    rings.reserve(contours.size());
    for (const Contour& c : contours) rings.push_back(RingOf(c, kPi / 8));
    const Nesting nesting = NestingOf(rings);
    std::vector<bool> given(contours.size(), false);
    for (const Stroke& s : strokes) {
      if (s.contour < 0) {
        for (std::size_t i = s.first; i < s.end; ++i) held_.Replay(i, next());
        continue;
      }
      if (given[s.contour]) continue;
      given[s.contour] = true;
      for (std::size_t i = s.first; i < s.plunge; ++i)
        if (held_.kind(i) == OperationKind::Lift) held_.Replay(i, next());
      line_ = s.line;  // a contour's findings at the line of its first stroke
      CutContour(contours[s.contour], nesting.depth[s.contour], s.lifted);
    }
    for (std::size_t i = tail_; i < held_.size(); ++i) held_.Replay(i, next());
  }

  FindingSink& findings_;
  OffsetSettings settings_;
  HeldOperations held_;
  std::size_t tail_ = 0;
  const std::size_t* entity_line_;
  std::vector<std::size_t> plunge_lines_;  // the line of each plunge held, in order
  std::size_t line_ = 0;                   // the line of the contour being cut
};

}  // namespace

std::optional<CutSide> CutSideNamed(std::string_view name) {
  if (name == "auto") return CutSide::Auto;
  if (name == "outside") return CutSide::Outside;
  if (name == "inside") return CutSide::Inside;
  if (name == "on") return CutSide::On;
  return std::nullopt;
}

std::optional<CutDirection> CutDirectionNamed(std::string_view name) {
  if (name == "climb") return CutDirection::Climb;
  if (name == "conventional") return CutDirection::Conventional;
  return std::nullopt;
}

MakeStage OffsetStage(const OffsetSettings& settings, const std::size_t* entity_line) {
  return [settings, entity_line](Writer& next, FindingSink& findings) -> std::unique_ptr<Writer> {
    return std::make_unique<OffsetWriter>(next, findings, settings, entity_line);
  };
}

std::span<const std::string_view> OffsetFindingIds() {
  return kIds;
}

}  // namespace velkaro
