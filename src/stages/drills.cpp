#include "stages/drills.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "core/error.h"
#include "write/milled_hole.h"

namespace velkaro {

namespace {

// Decimal texts read in binary leave a little noise: a drill exactly at the tolerance's edge
// fits.
constexpr Extended kSlack = 1e-9L;

std::optional<Extended> PositiveNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  try {
    const Extended value = ParseNumber(text);
    if (value > 0 && std::isfinite(value)) return value;
  } catch (const Error&) {
  }
  return std::nullopt;
}

std::string Plain(Extended value) {
  return std::string(FormatPlain(value, 6).view());
}

// The holes given on to be milled with the mill, and the slots (a plunge, straight cuts, a
// lift) milled as obrounds of the slot's width. Each cut from A to B is cleared by loops of
// the tool's centre about the segment (contour-parallel pocketing): clockwise, from A's left
// side along to B, half a circle about B, back along the right side, half a circle about A;
// the loops' offsets are the rings of a milled hole of the slot's width (write/milled_hole.h),
// the first one a straight plunge, each next reached by a feed outwards from the one before.
// The union of the obrounds of a route's cuts is the route's path at its width, and the tool
// goes from one cut's last loop to the next cut's first inside what is cleared, so a route is
// one plunge.
class MillingWriter final : public ForwardingWriter {
 public:
  MillingWriter(Writer& next, Extended mill, Extended hole)
      : ForwardingWriter(next), mill_(mill), hole_(hole) {
    const MilledHole loops = MilledHoleOf(hole, mill, 0, 0, 0);
    offsets_.push_back(loops.radius);
    offsets_.insert(offsets_.end(), loops.rings.begin(), loops.rings.end());
  }
  void Drill(const DrillHit& hit) override {
    DrillHit milled = hit;
    milled.mill = Number::Of(mill_);
    if (!milled.diameter) milled.diameter = Number::Of(hole_);
    next().Drill(milled);
  }
  void TravelTo(const Travel& travel) override {
    if (!down_) at_ = {travel.to.x.value(), travel.to.y.value()};
  }
  void Plunge() override {
    down_ = true;
    cut_ = false;
  }
  void CutTo(const Cut& cut) override {
    const XY to{cut.to.x.value(), cut.to.y.value()};
    if (!down_ || (to.x == at_.x && to.y == at_.y)) return;
    Slot(at_, to);
    at_ = to;
  }
  void Lift() override {
    // A plunge that cut nothing is a hole of the slot's width.
    if (down_ && !cut_) Drill({{Number::Of(at_.x), Number::Of(at_.y)}, std::nullopt});
    if (down_ && cut_) next().Lift();
    down_ = false;
  }

 private:
  struct XY {
    Extended x = 0, y = 0;
  };
  static Point At(XY p) { return {Number::Of(p.x), Number::Of(p.y)}; }

  void Slot(XY a, XY b) {
    const Extended length = std::hypot(b.x - a.x, b.y - a.y);
    const XY u{(b.x - a.x) / length, (b.y - a.y) / length}, n{-u.y, u.x};
    const auto off = [](XY p, XY d, Extended k) { return XY{p.x + d.x * k, p.y + d.y * k}; };
    for (std::size_t k = 0; k < offsets_.size(); ++k) {
      const Extended o = offsets_[k];
      const XY start = off(a, n, o);
      if (k == 0 && !cut_) {
        next().TravelTo({At(start)});
        next().Plunge();
        cut_ = true;
      } else {
        next().CutTo({At(start)});
      }
      if (o <= 0) {  // the mill is the slot's width: the cut itself
        next().CutTo({At(b)});
        continue;
      }
      const Number radius = Number::Of(o);
      next().CutTo({At(off(b, n, o))});
      next().ArcTo({Turn::Clockwise, At(off(b, n, -o)), radius, At(b), At(off(b, u, o))});
      next().CutTo({At(off(a, n, -o))});
      next().ArcTo({Turn::Clockwise, At(start), radius, At(a), At(off(a, u, -o))});
    }
  }

  Extended mill_, hole_;
  std::vector<Extended> offsets_;  // of the loops about a cut, outwards
  XY at_;                          // where the tool stands
  bool down_ = false, cut_ = false;
};

// One tool's part of the program: from its tool change to the next.
struct Group {
  std::size_t first = 0, end = 0;  // its operations in the held ones
  std::optional<int> tool;         // the tool's number, where it has one
  std::string diameter;            // the tool's diameter text; empty where unknown
  std::size_t holes = 0;           // holes and slots
};

class DrillsWriter final : public Writer {
 public:
  DrillsWriter(Writer& next, DrillBox box) : next_(next), box_(std::move(box)) {
    groups_.emplace_back();  // what comes before the first tool change
  }

  void Begin() override {}
  void End() override;
  void Comment(std::string_view text) override { Hold().Comment(text); }
  void Announce(const DrillComment& drill) override {
    if (drill.tool) announced_[*drill.tool] = std::string(drill.diameter_text);
  }
  void ChangeTool(const ToolChange& change) override {
    Group& group = groups_.emplace_back();
    group.first = group.end = held_.size();
    group.tool = ToolNumber(change);
    if (group.tool)
      if (const auto known = announced_.find(*group.tool); known != announced_.end())
        group.diameter = known->second;
  }
  void Drill(const DrillHit& hit) override {
    Group& group = groups_.back();
    ++group.holes;
    if (group.diameter.empty() && hit.diameter)
      group.diameter = std::string(TextOf(*hit.diameter, room_));
    Hold().Drill(hit);
  }
  void TravelTo(const Travel& travel) override { Hold().TravelTo(travel); }
  void Plunge() override {
    ++groups_.back().holes;
    Hold().Plunge();
  }
  void Lift() override { Hold().Lift(); }
  void CutTo(const Cut& cut) override { Hold().CutTo(cut); }
  void ArcTo(const Arc& arc) override { Hold().ArcTo(arc); }
  void CutCircle(const FullCircle& circle) override { Hold().CutCircle(circle); }

 private:
  HeldOperations& Hold() {
    ++groups_.back().end;
    return held_;
  }
  static std::optional<int> ToolNumber(const ToolChange& change) {
    if (change.number) return change.number;
    std::size_t digits = 0;
    const std::string_view text = change.tool_text;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9')
      ++digits;
    if (digits == 0) return std::nullopt;
    return static_cast<int>(ParseInteger(text.substr(0, digits)));
  }

  Writer& next_;
  const DrillBox box_;
  HeldOperations held_;
  std::vector<Group> groups_;
  std::map<int, std::string> announced_;  // diameter texts by tool
  NumberText room_;
};

void DrillsWriter::End() {
  // The drill of every group with holes, and the diameters no drill fits.
  // The mill stands in the box after the drills.
  const std::size_t mill_place = box_.diameters.size();
  Extended above = 0;
  for (const Extended d : box_.diameters) above = std::max(above, d);
  if (box_.mill_above) above = *box_.mill_above;
  std::vector<std::optional<std::size_t>> drill_of(groups_.size());
  std::vector<MissingDiameter> missing;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    if (group.holes == 0) continue;
    const std::optional<Extended> diameter = PositiveNumber(group.diameter);
    // A hole or slot of the mill's size or more: a hole's helix, and rings outwards where it
    // is larger than twice the mill (write/milled_hole.h); a slot's obround loops.
    const bool millable = diameter && box_.mill && *diameter >= *box_.mill - kSlack;
    if (millable && *diameter > above + kSlack) {
      drill_of[g] = mill_place;
      continue;
    }
    if (diameter) drill_of[g] = DrillFor(box_, *diameter);
    if (!drill_of[g] && millable) drill_of[g] = mill_place;
    if (drill_of[g]) continue;
    const std::string text = diameter ? group.diameter : std::string();
    auto same = std::find_if(missing.begin(), missing.end(),
                             [&](const MissingDiameter& m) { return m.diameter == text; });
    if (same == missing.end()) same = missing.insert(missing.end(), {text, 0});
    same->holes += group.holes;
  }
  if (!missing.empty()) throw Error(MissingDrills(box_, missing));

  // The drills in the order of their first use, each with the diameters it stands for.
  std::vector<std::size_t> order;
  std::map<std::size_t, std::vector<std::string>> stands_for;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (!drill_of[g]) continue;
    std::vector<std::string>& texts = stands_for[*drill_of[g]];
    if (texts.empty()) order.push_back(*drill_of[g]);
    if (std::find(texts.begin(), texts.end(), groups_[g].diameter) == texts.end())
      texts.push_back(groups_[g].diameter);
  }

  next_.Begin();
  std::vector<std::string> names(order.size());
  // The mill after every drill.
  if (const auto mill = std::find(order.begin(), order.end(), mill_place); mill != order.end()) {
    order.erase(mill);
    order.push_back(mill_place);
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const bool milling = order[k] == mill_place;
    const Extended drill = milling ? *box_.mill : box_.diameters[order[k]];
    names[k] = Plain(drill) + (milling ? " mill" : "");
    const std::vector<std::string>& texts = stands_for[order[k]];
    const bool same = !milling && texts.size() == 1 && PositiveNumber(texts[0]) == drill;
    if (!same) {
      names[k] += " for ";
      for (std::size_t t = 0; t < texts.size(); ++t) names[k] += (t ? ", " : "") + texts[t];
    }
    next_.Announce({static_cast<int>(k + 1), names[k], static_cast<int>(order[k] + 1)});
  }
  // What came before the first tool change and drills nothing (comments, a travel).
  if (!drill_of[0])
    for (std::size_t i = groups_[0].first; i < groups_[0].end; ++i) held_.Replay(i, next_);
  for (const std::size_t drill : order) {
    const NumberText number = FormatInteger(static_cast<int>(drill + 1));
    next_.ChangeTool({number.view(), static_cast<int>(drill + 1)});
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (drill_of[g] != drill) continue;
      MillingWriter milling(next_, *box_.mill, PositiveNumber(groups_[g].diameter).value_or(0));
      Writer& to = drill == mill_place ? static_cast<Writer&>(milling) : next_;
      for (std::size_t i = groups_[g].first; i < groups_[g].end; ++i) held_.Replay(i, to);
    }
  }
  // The operations of tools without holes (a comment after the last hole) stay at the end.
  for (std::size_t g = 1; g < groups_.size(); ++g)
    if (groups_[g].holes == 0)
      for (std::size_t i = groups_[g].first; i < groups_[g].end; ++i) held_.Replay(i, next_);
  next_.End();
}

}  // namespace

std::optional<std::string> ParseDrillBox(std::string_view text, DrillBox& box) {
  const std::string what =
      "--drills takes diameters in mm by commas, with :-TOL,+TOL after "
      "them if the tolerance is not -0.05,+0.1, not '" +
      std::string(text) + "'";
  DrillBox parsed;
  const std::size_t colon = text.find(':');
  const std::string_view list = text.substr(0, colon);
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::optional<Extended> d = PositiveNumber(list.substr(at, comma - at));
    if (!d) return what;
    parsed.diameters.push_back(*d);
    at = comma + 1;
  }
  if (colon != std::string_view::npos) {
    const std::string_view tolerance = text.substr(colon + 1);
    const std::size_t comma = tolerance.find(',');
    if (comma == std::string_view::npos) return what;
    const std::string_view minus = tolerance.substr(0, comma), plus = tolerance.substr(comma + 1);
    if (!minus.starts_with('-') || !plus.starts_with('+')) return what;
    const auto tolerance_of = [](std::string_view t) -> std::optional<Extended> {
      if (t == "0") return 0;
      return PositiveNumber(t);
    };
    const std::optional<Extended> m = tolerance_of(minus.substr(1)),
                                  p = tolerance_of(plus.substr(1));
    if (!m || !p) return what;
    parsed.minus = *m;
    parsed.plus = *p;
  }
  box = std::move(parsed);
  return std::nullopt;
}

std::optional<std::size_t> DrillFor(const DrillBox& box, Extended diameter) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < box.diameters.size(); ++i) {
    const Extended d = box.diameters[i];
    if (d < diameter - box.minus - kSlack || d > diameter + box.plus + kSlack) continue;
    if (!best) {
      best = i;
      continue;
    }
    const Extended off = std::fabs(d - diameter),
                   best_off = std::fabs(box.diameters[*best] - diameter);
    if (off < best_off - kSlack ||
        (std::fabs(off - best_off) <= kSlack && d > box.diameters[*best]))
      best = i;
  }
  return best;
}

std::string MissingDrills(const DrillBox& box, const std::vector<MissingDiameter>& missing) {
  std::string text =
      "no drill on hand (-" + Plain(box.minus) + "/+" + Plain(box.plus) + " mm) for ";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i != 0) text += ", ";
    const MissingDiameter& m = missing[i];
    text += m.diameter.empty() ? std::string("a tool without a diameter") : m.diameter + " mm";
    text += " (" + std::to_string(m.holes) + (m.holes == 1 ? " hole)" : " holes)");
  }
  return text;
}

MakeStage DrillsStage(DrillBox box) {
  return [box = std::move(box)](Writer& next, FindingSink&) -> std::unique_ptr<Writer> {
    return std::make_unique<DrillsWriter>(next, box);
  };
}

}  // namespace velkaro
