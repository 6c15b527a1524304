#include "stages/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace velkaro {

namespace {

// Every point x' = sx·x + dx, y' = y + dy (sx = ±1): a mirror, a move, or both.
struct Placing {
  Extended sx = 1, dx = 0, dy = 0;
  bool moves_x() const { return sx != 1 || dx != 0; }
};

// A writer's operations placed by a Placing before they go on.
class PlacedWriter final : public ForwardingWriter {
 public:
  PlacedWriter(Writer& next, Placing placing) : ForwardingWriter(next), p_(placing) {}

  void Drill(const DrillHit& hit) override { next().Drill({Place(hit.at), hit.diameter}); }
  void TravelTo(const Travel& travel) override {
    next().TravelTo({Place(travel.to), travel.indent});
  }
  void CutTo(const Cut& cut) override { next().CutTo({Place(cut.to)}); }
  void ArcTo(const Arc& arc) override {
    Arc placed = arc;
    if (p_.sx < 0)
      placed.turn = arc.turn == Turn::Clockwise ? Turn::CounterClockwise : Turn::Clockwise;
    placed.to = Place(arc.to);
    placed.centre = Place(arc.centre);
    if (arc.through) placed.through = Place(*arc.through);
    next().ArcTo(placed);
  }
  void CutCircle(const FullCircle& c) override {
    FullCircle placed = c;
    placed.centre = Place(c.centre);
    placed.top = Place(c.top);
    placed.bottom = Place(c.bottom);
    // A mirrored circle stays a circle cut clockwise from its top: the same cut, right and
    // left changing places.
    placed.right = Place(p_.sx < 0 ? c.left : c.right);
    placed.left = Place(p_.sx < 0 ? c.right : c.left);
    next().CutCircle(placed);
  }

 private:
  // Placed coordinates are rounded to a nanometre: a sum's binary noise would otherwise show
  // in the shortest text of a plain value (0.04064 - 0.04063 is 1.00000000000001E-5).
  static Number Rounded(Extended value) {
    return Number::Of(RoundToPowerOfTen(-9, Checked(value)));
  }
  Point Place(const Point& at) const {
    Point placed = at;
    if (p_.moves_x()) placed.x = Rounded(p_.sx * at.x.value() + p_.dx);
    if (p_.dy != 0) placed.y = Rounded(at.y.value() + p_.dy);
    return placed;
  }

  Placing p_;
};

// The extents of the points a program moves to.
struct Extents {
  Extended min_x = std::numeric_limits<Extended>::infinity(), min_y = min_x;
  Extended max_x = -min_x, max_y = -min_x;
  bool empty() const { return min_x > max_x; }
  void Add(Extended x, Extended y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  void Add(const Point& p) { Add(p.x.value(), p.y.value()); }
};

// Holds everything and measures its extents, then gives it on moved.
class OriginWriter final : public Writer {
 public:
  OriginWriter(Writer& next, Origin origin) : next_(next), origin_(origin) {}

  void Begin() override { held_.Begin(); }
  void End() override {
    Placing placing;
    if (!extents_.empty()) {
      const bool centre = origin_ == Origin::Centre;
      placing.dx = -(centre ? (extents_.min_x + extents_.max_x) / 2 : extents_.min_x);
      placing.dy = -(centre ? (extents_.min_y + extents_.max_y) / 2 : extents_.min_y);
    }
    held_.End();
    PlacedWriter placed(next_, placing);
    held_.ReplayAll(placed);
  }
  void Comment(std::string_view text) override { held_.Comment(text); }
  void Announce(const DrillComment& drill) override { held_.Announce(drill); }
  void ChangeTool(const ToolChange& change) override { held_.ChangeTool(change); }
  void Drill(const DrillHit& hit) override {
    MoveTo(hit.at);
    held_.Drill(hit);
  }
  void TravelTo(const Travel& travel) override {
    MoveTo(travel.to);
    held_.TravelTo(travel);
  }
  void Plunge() override { held_.Plunge(); }
  void Lift() override { held_.Lift(); }
  void CutTo(const Cut& cut) override {
    MoveTo(cut.to);
    held_.CutTo(cut);
  }
  void ArcTo(const Arc& arc) override {
    const Extended cx = arc.centre.x.value(), cy = arc.centre.y.value();
    if (arc.through) {
      AddBulges(arc.turn, cx, cy, arc.radius.value(), *arc.through);
      MoveTo(*arc.through);
    }
    AddBulges(arc.turn, cx, cy, arc.radius.value(), arc.to);
    MoveTo(arc.to);
    held_.ArcTo(arc);
  }
  void CutCircle(const FullCircle& c) override {
    for (const Point* p : {&c.top, &c.right, &c.bottom, &c.left}) extents_.Add(*p);
    MoveTo(c.top);
    held_.CutCircle(c);
  }

 private:
  void MoveTo(const Point& p) {
    x_ = p.x.value();
    y_ = p.y.value();
    extents_.Add(x_, y_);
  }
  // The points of the circle at 0°, 90°, 180° and 270° that the arc from where the tool stands
  // to `to` passes: where its extents lie beyond its ends.
  void AddBulges(Turn turn, Extended cx, Extended cy, Extended r, const Point& to) {
    constexpr Extended kTurn = 2 * std::numbers::pi_v<Extended>;
    const auto around = [&](Extended from, Extended angle) {  // the sweep from `from`, in [0, 2π)
      const Extended d = turn == Turn::CounterClockwise ? angle - from : from - angle;
      return std::fmod(std::fmod(d, kTurn) + kTurn, kTurn);
    };
    const Extended a0 = std::atan2(y_ - cy, x_ - cx);
    const Extended a1 = std::atan2(to.y.value() - cy, to.x.value() - cx);
    const Extended sweep = around(a0, a1);
    for (int k = 0; k < 4; ++k) {
      const Extended q = k * kTurn / 4;
      if (around(a0, q) <= sweep)
        extents_.Add(cx + (k == 0 ? r : k == 2 ? -r : 0), cy + (k == 1 ? r : k == 3 ? -r : 0));
    }
  }

  Writer& next_;
  const Origin origin_;
  HeldOperations held_;
  Extents extents_;
  Extended x_ = 0, y_ = 0;
};

}  // namespace

std::optional<Origin> OriginNamed(std::string_view name) {
  if (name == "file") return Origin::File;
  if (name == "lower-left") return Origin::LowerLeft;
  if (name == "centre") return Origin::Centre;
  return std::nullopt;
}

MakeStage MirrorStage(Extended axis) {
  return [axis](Writer& next, FindingSink&) -> std::unique_ptr<Writer> {
    return std::make_unique<PlacedWriter>(next, Placing{-1, Checked(2 * axis), 0});
  };
}

MakeStage OriginStage(Origin origin) {
  if (origin == Origin::File) return {};
  return [origin](Writer& next, FindingSink&) -> std::unique_ptr<Writer> {
    return std::make_unique<OriginWriter>(next, origin);
  };
}

}  // namespace velkaro
