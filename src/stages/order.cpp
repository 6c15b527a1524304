#include "stages/order.h"

#include <memory>
#include <utility>
#include <vector>

namespace velkaro {

namespace {

TourPoint ValueOf(const Point& p) {
  return {static_cast<double>(p.x.value()), static_cast<double>(p.y.value())};
}

class HoleOrder final : public ForwardingWriter {
 public:
  HoleOrder(Writer& next, const OrderSettings& settings)
      : ForwardingWriter(next), settings_{settings.metric, settings.effort} {}

  void Begin() override {
    Flush();
    next().Begin();
  }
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
    held_.Drill(hit);
    points_.push_back(ValueOf(hit.at));
  }
  void TravelTo(const Travel& travel) override {
    Flush();
    at_ = ValueOf(travel.to);
    next().TravelTo(travel);
  }
  void Plunge() override {
    Flush();
    next().Plunge();
  }
  void Lift() override {
    Flush();
    next().Lift();
  }
  void CutTo(const Cut& cut) override {
    Flush();
    at_ = ValueOf(cut.to);
    next().CutTo(cut);
  }
  void ArcTo(const Arc& arc) override {
    Flush();
    at_ = ValueOf(arc.to);
    next().ArcTo(arc);
  }
  void CutCircle(const FullCircle& circle) override {
    Flush();
    at_ = ValueOf(circle.top);
    next().CutCircle(circle);
  }

 private:
  // Gives the run of holes held on in a short order from where the tool stands.
  void Flush() {
    if (held_.empty()) return;
    std::vector<std::uint32_t> order = ShortPath(points_, at_, settings_);
    // Never longer than the file's own order, where that was good already.
    std::vector<std::uint32_t> file(order.size());
    for (std::uint32_t i = 0; i < file.size(); ++i) file[i] = i;
    if (PathLength(points_, file, at_, settings_.metric) <=
        PathLength(points_, order, at_, settings_.metric))
      order = std::move(file);
    for (std::uint32_t i : order) held_.Replay(i, next());
    at_ = points_[order.back()];
    held_.clear();
    points_.clear();
  }

  TourSettings settings_;
  HeldOperations held_;
  std::vector<TourPoint> points_;
  TourPoint at_{0, 0};
};

}  // namespace

MakeStage OrderStage(const OrderSettings& settings) {
  return [settings](Writer& next, FindingSink&) -> std::unique_ptr<Writer> {
    return std::make_unique<HoleOrder>(next, settings);
  };
}

}  // namespace velkaro
