#include "stages/order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "stages/nesting.h"

namespace velkaro {

namespace {

TourPoint ValueOf(const Point& p) {
  return {static_cast<double>(p.x.value()), static_cast<double>(p.y.value())};
}

bool Same(TourPoint a, TourPoint b) {
  return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9;
}

// Gives a piece of a stroke on the other way round: to `to`, the point it started from; an arc
// turns the other way, a whole circle (which ends where it starts) stays as it is.
class Reversed final : public ForwardingWriter {
 public:
  Reversed(Writer& next, const Point& to) : ForwardingWriter(next), to_(to) {}
  void CutTo(const Cut&) override { next().CutTo({to_}); }
  void ArcTo(const Arc& arc) override {
    Arc reversed = arc;
    reversed.to = to_;
    reversed.turn = arc.turn == Turn::Clockwise ? Turn::CounterClockwise : Turn::Clockwise;
    next().ArcTo(reversed);
  }

 private:
  Point to_;
};

// The points along a closed stroke's pieces, arcs and circles as chords, for its nesting.
class RingOf final : public Writer {
 public:
  // `pieces`: the chords of a whole turn (an arc takes its share, at least one).
  explicit RingOf(Ring& ring, int pieces = 32) : ring_(ring), pieces_(pieces) {}
  void Begin() override {}
  void End() override {}
  void Comment(std::string_view) override {}
  void Announce(const DrillComment&) override {}
  void ChangeTool(const ToolChange&) override {}
  void Drill(const DrillHit&) override {}
  void TravelTo(const Travel& travel) override { ring_.push_back(ValueOf(travel.to)); }
  void Plunge() override {}
  void Lift() override {}
  void CutTo(const Cut& cut) override { ring_.push_back(ValueOf(cut.to)); }
  void ArcTo(const Arc& arc) override {
    const TourPoint from = ring_.back(), to = ValueOf(arc.to), c = ValueOf(arc.centre);
    const double a0 = std::atan2(from.y - c.y, from.x - c.x);
    double sweep = std::atan2(to.y - c.y, to.x - c.x) - a0;
    const bool clockwise = arc.turn == Turn::Clockwise;
    if (clockwise && sweep >= 0) sweep -= 2 * std::numbers::pi;
    if (!clockwise && sweep <= 0) sweep += 2 * std::numbers::pi;
    const double r = std::hypot(from.x - c.x, from.y - c.y);
    const int chords = pieces_ / 2;
    for (int k = 1; k < chords; ++k) {
      const double a = a0 + sweep * k / chords;
      ring_.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    ring_.push_back(to);
  }
  void CutCircle(const FullCircle& circle) override {
    const TourPoint c = ValueOf(circle.centre);
    const double r = static_cast<double>(circle.radius.value());
    for (int k = 1; k < pieces_; ++k) {
      const double a = std::numbers::pi / 2 - 2 * std::numbers::pi * k / pieces_;
      ring_.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    ring_.push_back(ValueOf(circle.top));
  }

 private:
  Ring& ring_;
  int pieces_;
};

// Hands every operation on and keeps where it leaves the tool.
class Tracker final : public ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;
  void Drill(const DrillHit& hit) override {
    at = ValueOf(hit.at);
    next().Drill(hit);
  }
  void TravelTo(const Travel& travel) override {
    at = ValueOf(travel.to);
    next().TravelTo(travel);
  }
  void CutTo(const Cut& cut) override {
    at = ValueOf(cut.to);
    next().CutTo(cut);
  }
  void ArcTo(const Arc& arc) override {
    at = ValueOf(arc.to);
    next().ArcTo(arc);
  }
  void CutCircle(const FullCircle& circle) override {
    at = ValueOf(circle.top);
    next().CutCircle(circle);
  }
  void Plunge() override {
    down = true;
    next().Plunge();
  }
  void Lift() override {
    down = false;
    next().Lift();
  }
  TourPoint at{0, 0};
  bool down = true;  // not known to be up before the first lift
};

// A point kept with its own copy of its texts: where the file leaves the tool.
class KeptPoint {
 public:
  void Keep(const Point& p) {
    Keep(p.x, x_);
    Keep(p.y, y_);
  }
  Point point() const { return {x_.number(), y_.number()}; }
  TourPoint value() const { return ValueOf(point()); }

 private:
  struct KeptNumber {
    std::string text;
    Extended value = 0;
    Number number() const { return text.empty() ? Number::Of(value) : Number::Written(text); }
  };
  static void Keep(const Number& n, KeptNumber& kept) {
    kept.text.assign(n.text());
    kept.value = n.written() ? 0 : n.value();
  }
  KeptNumber x_, y_;
};

class CutOrderStage final : public ForwardingWriter {
 public:
  CutOrderStage(Writer& next, const OrderSettings& settings)
      : ForwardingWriter(next), out_(next), settings_{settings.metric, settings.effort} {
    if (settings.x_rate > 0 && settings.y_rate > 0) {
      const double faster = std::max(settings.x_rate, settings.y_rate);
      scale_ = {faster / settings.x_rate, faster / settings.y_rate};
    }
  }

  void Begin() override {
    Flush();
    out_.Begin();
  }
  void End() override {
    Flush();
    out_.End();
  }
  // A stroke not lifted at its end (a drawing lifts before each travel) ends at the next
  // operation that is no cut.
  void Comment(std::string_view text) override {
    Flush();
    out_.Comment(text);
  }
  void Announce(const DrillComment& drill) override {
    Flush();
    out_.Announce(drill);
  }
  void ChangeTool(const ToolChange& change) override {
    Flush();
    out_.ChangeTool(change);
  }
  void Drill(const DrillHit& hit) override {
    file_at_.Keep(hit.at);
    FlushStrokes();
    if (state_ != State::Up) return out_.Drill(hit);
    holes_.Drill(hit);
    points_.push_back(Scaled(ValueOf(hit.at)));
  }
  void TravelTo(const Travel& travel) override {
    file_at_.Keep(travel.to);
    FlushHoles();
    if (state_ == State::Up) return travels_.TravelTo(travel);  // a stroke's entry is new
    FlushStrokes(false);  // a move at depth: kept where it is, with everything before it
    out_.TravelTo(travel);
  }
  void Plunge() override {
    FlushHoles();
    std::size_t entry = travels_.size();
    while (entry > 0 && travels_.kind(entry - 1) != OperationKind::Travel) --entry;
    if (state_ != State::Up || entry == 0) {  // nothing says where a stroke starts
      FlushStrokes(state_ != State::Holding);
      Rejoin();
      state_ = State::Passing;
      return out_.Plunge();
    }
    state_ = State::Holding;
    strokes_.push_back({strokes_held_.size(), 0, false});
    travels_.Replay(entry - 1, strokes_held_);
    travels_.clear();  // the lifts before it: each stroke is entered from above
  }
  void Lift() override {
    if (state_ == State::Holding) {
      state_ = State::Up;
      strokes_.back().end = strokes_held_.size();
      strokes_.back().lifted = true;
      return;
    }
    FlushHoles();
    if (state_ == State::Up) return travels_.Lift();
    state_ = State::Up;
    out_.Lift();
  }
  void CutTo(const Cut& cut) override {
    if (state_ == State::Holding) {
      strokes_held_.CutTo(cut);
    } else {
      Flush();
      Rejoin();
      out_.CutTo(cut);
    }
    file_at_.Keep(cut.to);
  }
  void ArcTo(const Arc& arc) override {
    if (state_ == State::Holding) {
      strokes_held_.ArcTo(arc);
    } else {
      Flush();
      Rejoin();
      out_.ArcTo(arc);
    }
    file_at_.Keep(arc.to);
  }
  void CutCircle(const FullCircle& circle) override {
    if (state_ == State::Holding) {
      strokes_held_.CutCircle(circle);
    } else {
      Flush();
      Rejoin();
      out_.CutCircle(circle);
    }
    file_at_.Keep(circle.top);
  }

 private:
  // Up: the tool above the work; Holding: down in a stroke held; Passing: down, operations
  // given on as they come (a plunge where no travel led, or a stroke cut short by another
  // operation).
  enum class State { Up, Holding, Passing };

  // A stroke: its entry (a travel) at strokes_held_[first], its pieces up to `end`.
  struct Stroke {
    std::size_t first = 0, end = 0;
    bool lifted = false;  // the file lifts the tool at its end
  };

  void Flush() {
    FlushHoles();
    FlushStrokes();
  }

  // Before an operation that starts where the file left the tool: a travel there, where the
  // order has left it elsewhere.
  void Rejoin() {
    if (Same(out_.at, file_at_.value())) return;
    const bool down = out_.down;
    if (down) out_.Lift();  // never a travel at depth
    out_.TravelTo({file_at_.point(), 0});
    if (down) out_.Plunge();
  }

  // Gives the run of holes held on in a short order from where the tool stands.
  void FlushHoles() {
    if (holes_.empty()) return;
    const TourPoint at = Scaled(out_.at);
    std::vector<std::uint32_t> order = ShortPath(points_, at, settings_);
    // Never longer than the file's own order, where that was good already.
    std::vector<std::uint32_t> file(order.size());
    for (std::uint32_t i = 0; i < file.size(); ++i) file[i] = i;
    if (PathLength(points_, file, at, settings_.metric) <=
        PathLength(points_, order, at, settings_.metric))
      order = std::move(file);
    for (std::uint32_t i : order) holes_.Replay(i, out_);
    holes_.clear();
    points_.clear();
  }

  TourPoint PointOf(std::size_t i) const { return ValueOf(*strokes_held_.EndPoint(i)); }
  // In the search's coordinates: each axis scaled by its rate (OrderSettings).
  TourPoint Scaled(TourPoint p) const { return {p.x * scale_.x, p.y * scale_.y}; }
  double Distance(TourPoint a, TourPoint b) const {
    return TourDistance(Scaled(a), Scaled(b), settings_.metric);
  }

  // Gives the strokes held on: in a short order of their starts from where the tool stands,
  // each closed one after every closed one it encloses, each entered where the tool is
  // nearest (an open one from either end, a closed one at the nearest of its points); then
  // the travels held after them.
  // `ended`: whether a stroke the tool is down in ends here (at an operation that is no cut)
  // or goes on (a travel at depth, a plunge).
  void FlushStrokes(bool ended = true) {
    if (state_ == State::Holding) strokes_.back().end = strokes_held_.size();
    if (state_ == State::Holding && !ended) {  // everything as it came, still down
      for (const Stroke& s : strokes_) Give(s);
      state_ = State::Passing;
    } else if (!strokes_.empty()) {
      OrderStrokes();
      if (state_ == State::Holding) state_ = State::Passing;  // down where the last one ended
    }
    strokes_.clear();
    strokes_held_.clear();
    travels_.ReplayAll(out_);
    travels_.clear();
  }

  void OrderStrokes() {
    const std::size_t n = strokes_.size();
    std::vector<TourPoint> starts(n);
    std::vector<Ring> rings(n);
    std::vector<bool> closed(n);
    for (std::size_t k = 0; k < n; ++k) {
      const Stroke& s = strokes_[k];
      starts[k] = PointOf(s.first);
      closed[k] = s.end > s.first + 1 && Same(starts[k], PointOf(s.end - 1));
      starts[k] = Scaled(starts[k]);
      if (!closed[k]) continue;
      RingOf ring(rings[k]);
      for (std::size_t i = s.first; i < s.end; ++i) strokes_held_.Replay(i, ring);
    }
    const Nesting nesting = NestingOf(rings);
    std::vector<int> waiting(n, 0);  // closed contours inside each, not yet cut
    for (std::size_t k = 0; k < n; ++k)
      if (closed[k] && nesting.parent[k] >= 0) ++waiting[nesting.parent[k]];
    std::vector<bool> deferred(n, false);
    for (std::uint32_t k : ShortPath(starts, Scaled(out_.at), settings_)) {
      if (closed[k] && waiting[k] > 0) {
        deferred[k] = true;
        continue;
      }
      Enter(strokes_[k], closed[k]);
      for (int p = nesting.parent[k]; closed[k] && p >= 0; p = nesting.parent[p]) {
        if (--waiting[p] > 0 || !deferred[p]) break;
        Enter(strokes_[p], true);
      }
    }
  }

  // Cuts stroke `s` entered nearest to where the tool stands.
  void Enter(const Stroke& s, bool closed) {
    const TourPoint at = out_.at;
    if (!closed) {
      if (!(Distance(at, PointOf(s.end - 1)) < Distance(at, PointOf(s.first)))) return Give(s);
      Down(s.end - 1);
      for (std::size_t i = s.end - 1; i > s.first; --i) {
        Reversed reversed(out_, *strokes_held_.EndPoint(i - 1));
        strokes_held_.Replay(i, reversed);
        out_.at = PointOf(i - 1);
      }
      return Up(s);
    }
    // The entry: the piece whose end is nearest (the stroke's start is its last piece's end).
    std::size_t entry = s.end - 1;
    for (std::size_t i = s.first + 1; i < s.end; ++i)
      if (Distance(at, PointOf(i)) < Distance(at, PointOf(entry))) entry = i;
    if (entry == s.end - 1) return Give(s);
    Down(entry);
    for (std::size_t i = entry + 1; i < s.end; ++i) strokes_held_.Replay(i, out_);
    for (std::size_t i = s.first + 1; i <= entry; ++i) strokes_held_.Replay(i, out_);
    Up(s);
  }

  // Gives stroke `s` as it came.
  void Give(const Stroke& s) {
    Down(s.first);
    for (std::size_t i = s.first + 1; i < s.end; ++i) strokes_held_.Replay(i, out_);
    Up(s);
  }

  // Up (where the tool is not), over the point held at i, and down.
  void Down(std::size_t i) {
    if (out_.down) out_.Lift();
    if (strokes_held_.kind(i) == OperationKind::Travel) {
      strokes_held_.Replay(i, out_);
    } else {
      out_.TravelTo({*strokes_held_.EndPoint(i), 0});
    }
    out_.Plunge();
  }
  // The lift at the stroke's end, where the file has one.
  void Up(const Stroke& s) {
    if (s.lifted) out_.Lift();
  }

  Tracker out_;
  KeptPoint file_at_;
  TourSettings settings_;
  TourPoint scale_{1, 1};
  State state_ = State::Up;
  HeldOperations holes_;
  std::vector<TourPoint> points_;
  HeldOperations strokes_held_;  // every held stroke's entry and pieces
  std::vector<Stroke> strokes_;
  HeldOperations travels_;  // travels since the last stroke ended
};

// Looks at the file's order of closed strokes and gives every operation on as it came.
class FileOrderLook final : public ForwardingWriter {
 public:
  FileOrderLook(Writer& next, FindingSink& findings, const std::size_t* entity_line)
      : ForwardingWriter(next), findings_(findings), entity_line_(entity_line) {}

  void End() override {
    EndStroke();
    Report();
    next().End();
  }
  void Comment(std::string_view text) override {
    EndStroke();
    next().Comment(text);
  }
  void Announce(const DrillComment& drill) override {
    EndStroke();
    next().Announce(drill);
  }
  void ChangeTool(const ToolChange& change) override {
    EndStroke();
    next().ChangeTool(change);
  }
  void Drill(const DrillHit& hit) override {
    EndStroke();
    next().Drill(hit);
  }
  void TravelTo(const Travel& travel) override {
    EndStroke();
    at_ = ValueOf(travel.to);
    next().TravelTo(travel);
  }
  void Plunge() override {
    EndStroke();
    Start();
    next().Plunge();
  }
  void Lift() override {
    EndStroke();
    next().Lift();
  }
  // A cut no plunge led to starts a stroke where the tool stands. Arcs and circles are kept
  // as they are and made chords only where the stroke closes.
  void CutTo(const Cut& cut) override {
    if (!in_stroke_) Start();
    at_ = ValueOf(cut.to);
    pieces_.push_back({at_, {}, 0, Piece::kCut});
    next().CutTo(cut);
  }
  void ArcTo(const Arc& arc) override {
    if (!in_stroke_) Start();
    at_ = ValueOf(arc.to);
    pieces_.push_back({at_, ValueOf(arc.centre), 0,
                       arc.turn == Turn::Clockwise ? Piece::kClockwise : Piece::kCounterClockwise});
    next().ArcTo(arc);
  }
  void CutCircle(const FullCircle& circle) override {
    if (!in_stroke_) Start();
    at_ = ValueOf(circle.top);
    pieces_.push_back(
        {at_, ValueOf(circle.centre), static_cast<double>(circle.radius.value()), Piece::kCircle});
    next().CutCircle(circle);
  }

 private:
  // Chords of a whole turn: enough to tell which contour lies in which, a quarter of the
  // memory of the order stage's.
  static constexpr int kPieces = 16;

  struct Piece {
    enum Kind : std::uint8_t { kCut, kClockwise, kCounterClockwise, kCircle };
    TourPoint to, centre;
    double radius;
    Kind kind;
  };

  void Start() {
    in_stroke_ = true;
    line_ = entity_line_ ? *entity_line_ : 0;
    start_ = at_;
    pieces_.clear();
  }

  void EndStroke() {
    if (!in_stroke_) return;
    in_stroke_ = false;
    if (pieces_.empty() || !Same(start_, pieces_.back().to)) return;
    const bool circle = pieces_.size() == 1 && pieces_[0].kind == Piece::kCircle;
    if (pieces_.size() < 2 && !circle && pieces_[0].kind == Piece::kCut) return;
    std::size_t points = 1;
    for (const Piece& piece : pieces_)
      points += piece.kind == Piece::kCut      ? 1
                : piece.kind == Piece::kCircle ? kPieces
                                               : kPieces / 2;
    Ring ring;
    ring.reserve(points);
    ring.push_back(start_);
    RingOf chords(ring, kPieces);
    auto point = [](TourPoint p) { return Point{Number::Of(p.x), Number::Of(p.y)}; };
    for (const Piece& piece : pieces_) {
      if (piece.kind == Piece::kCut) {
        chords.CutTo({point(piece.to)});
      } else if (piece.kind == Piece::kCircle) {
        // The chords of RingOf::CutCircle, their turns from a table.
        static const auto kTurns = [] {
          std::array<TourPoint, kPieces> turns{};
          for (int k = 1; k < kPieces; ++k) {
            const double a = std::numbers::pi / 2 - 2 * std::numbers::pi * k / kPieces;
            turns[k] = {std::cos(a), std::sin(a)};
          }
          return turns;
        }();
        const TourPoint c = piece.centre;
        for (int k = 1; k < kPieces; ++k)
          ring.push_back({c.x + piece.radius * kTurns[k].x, c.y + piece.radius * kTurns[k].y});
        ring.push_back(piece.to);
      } else {
        chords.ArcTo({piece.kind == Piece::kClockwise ? Turn::Clockwise : Turn::CounterClockwise,
                      point(piece.to), Number::Of(0), point(piece.centre), std::nullopt});
      }
    }
    if (ring.size() < 3) return;
    rings_.push_back(std::move(ring));
    lines_.push_back(line_);
  }

  void Report() {
    const Nesting nesting = NestingOf(rings_);
    std::vector<bool> first(rings_.size(), false);  // cut before a stroke it encloses
    for (std::size_t k = 0; k < rings_.size(); ++k)
      for (int p = nesting.parent[k]; p >= 0; p = nesting.parent[p])
        if (static_cast<std::size_t>(p) < k) first[p] = true;
    std::size_t count = 0, line = 0;
    for (std::size_t k = 0; k < rings_.size(); ++k) {
      if (!first[k]) continue;
      line = count == 0 ? lines_[k] : std::min(line, lines_[k]);
      ++count;
    }
    if (count == 0) return;
    const std::string detail = std::to_string(count);
    findings_.Report(kOrderFindings[OrderFinding::EnclosingFirst].At(line, detail));
  }

  FindingSink& findings_;
  const std::size_t* entity_line_;
  TourPoint at_{0, 0};
  bool in_stroke_ = false;
  std::size_t line_ = 0;
  TourPoint start_{0, 0};
  std::vector<Piece> pieces_;  // the stroke's, since it started
  std::vector<Ring> rings_;    // the closed strokes, in the order cut
  std::vector<std::size_t> lines_;
};

}  // namespace

MakeStage FileOrderCheck(const std::size_t* entity_line) {
  return [entity_line](Writer& next, FindingSink& findings) -> std::unique_ptr<Writer> {
    return std::make_unique<FileOrderLook>(next, findings, entity_line);
  };
}

MakeStage OrderStage(const OrderSettings& settings) {
  return [settings](Writer& next, FindingSink&) -> std::unique_ptr<Writer> {
    return std::make_unique<CutOrderStage>(next, settings);
  };
}

}  // namespace velkaro
