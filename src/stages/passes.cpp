#include "stages/passes.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace velkaro {

std::vector<Extended> PassLevels(const PassSettings& settings) {
  const Extended depth = -std::fabs(settings.depth);
  std::size_t n = 1;
  if (settings.pass > 0) {
    // Whole passes, a hair of rounding not counted as one more.
    n = static_cast<std::size_t>(std::ceil(std::fabs(depth) / settings.pass - 1e-9L));
    if (n == 0) n = 1;
  }
  std::vector<Extended> levels;
  for (std::size_t k = 1; k < n; ++k) levels.push_back(std::round(depth * k / n * 10000) / 10000);
  levels.push_back(depth);
  return levels;
}

namespace {

class PassesWriter final : public ForwardingWriter {
 public:
  PassesWriter(Writer& next, const PassSettings& settings)
      : ForwardingWriter(next), levels_(PassLevels(settings)) {}

  void End() override {
    Flush();
    next().End();
  }
  void Comment(std::string_view text) override {
    Flush();
    next().Comment(text);
  }
  void Announce(const DrillComment& drill) override {
    Flush();
    next().Announce(drill);
  }
  void ChangeTool(const ToolChange& change) override {
    Flush();
    next().ChangeTool(change);
  }
  void Drill(const DrillHit& hit) override {
    Flush();
    next().Drill(hit);
  }
  void TravelTo(const Travel& travel) override {
    if (down_) Flush();
    if (!down_) KeepStart(travel.to);
    next().TravelTo(travel);
  }
  void Plunge() override {
    if (down_ || !start_held_) {
      Flush();
      return next().Plunge();
    }
    down_ = true;
    held_.clear();
  }
  void Lift() override {
    Flush();
    next().Lift();
  }
  void CutTo(const Cut& cut) override {
    Hold(cut.to, [&](Writer& w) { w.CutTo(cut); });
  }
  void ArcTo(const Arc& arc) override {
    Hold(arc.to, [&](Writer& w) { w.ArcTo(arc); });
  }
  void CutCircle(const FullCircle& circle) override {
    Hold(circle.top, [&](Writer& w) { w.CutCircle(circle); });
  }

 private:
  template <typename F>
  void Hold(const Point& to, F&& give) {
    if (!down_) return give(next());
    give(held_);
    end_x_ = static_cast<double>(to.x.value());
    end_y_ = static_cast<double>(to.y.value());
  }
  void KeepStart(const Point& p) {
    start_x_ = static_cast<double>(p.x.value());
    start_y_ = static_cast<double>(p.y.value());
    start_kept_.clear();
    start_kept_.TravelTo({p, 0});
    start_held_ = true;
  }

  // Gives the stroke held at every level.
  void Flush() {
    if (!down_) return;
    down_ = false;
    const bool closed = !held_.empty() && std::fabs(end_x_ - start_x_) < 1e-9 &&
                        std::fabs(end_y_ - start_y_) < 1e-9;
    for (std::size_t k = 0; k < levels_.size(); ++k) {
      if (k > 0 && !closed) {
        next().Lift();
        start_kept_.ReplayAll(next());
      }
      next().PlungeDepth(levels_[k]);
      next().Plunge();
      held_.ReplayAll(next());
    }
    next().PlungeDepth(std::nullopt);
    held_.clear();
  }

  std::vector<Extended> levels_;
  bool down_ = false, start_held_ = false;
  double start_x_ = 0, start_y_ = 0, end_x_ = 0, end_y_ = 0;
  HeldOperations held_, start_kept_;
};

}  // namespace

MakeStage PassesStage(const PassSettings& settings) {
  return [settings](Writer& next, FindingSink&) -> std::unique_ptr<Writer> {
    return std::make_unique<PassesWriter>(next, settings);
  };
}

}  // namespace velkaro
