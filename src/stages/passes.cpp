#include "stages/passes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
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

constexpr double kPi = 3.14159265358979323846;

// A piece of a held closed stroke, for placing tabs along it.
struct Span {
  bool arc = false, ccw = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, cx = 0, cy = 0, r = 0, a0 = 0, sweep = 0;
  double Length() const { return arc ? r * sweep : std::hypot(x1 - x0, y1 - y0); }
  // The point at length `s` along it.
  void At(double s, double& x, double& y) const {
    const double f = s / Length();
    if (!arc) {
      x = x0 + (x1 - x0) * f;
      y = y0 + (y1 - y0) * f;
      return;
    }
    const double a = a0 + (ccw ? 1 : -1) * sweep * f;
    x = cx + r * std::cos(a);
    y = cy + r * std::sin(a);
  }
};

Number Grid(double v) {
  return Number::Of(static_cast<Extended>(std::round(v * 10000) / 10000));
}

// The pieces a held stroke is made of; false where it holds a whole circle (no tabs).
class SpansOf final : public ForwardingWriter {
 public:
  SpansOf(double x, double y) : ForwardingWriter(none_), x_(x), y_(y) {}
  void CutTo(const Cut& cut) override {
    Span s;
    s.x0 = x_, s.y0 = y_;
    s.x1 = x_ = static_cast<double>(cut.to.x.value());
    s.y1 = y_ = static_cast<double>(cut.to.y.value());
    if (s.Length() > 0) spans.push_back(s);
  }
  void ArcTo(const Arc& arc) override {
    Span s;
    s.arc = true;
    s.ccw = arc.turn == Turn::CounterClockwise;
    s.x0 = x_, s.y0 = y_;
    s.cx = static_cast<double>(arc.centre.x.value());
    s.cy = static_cast<double>(arc.centre.y.value());
    s.x1 = x_ = static_cast<double>(arc.to.x.value());
    s.y1 = y_ = static_cast<double>(arc.to.y.value());
    s.r = std::hypot(s.x0 - s.cx, s.y0 - s.cy);
    s.a0 = std::atan2(s.y0 - s.cy, s.x0 - s.cx);
    double sweep = std::atan2(s.y1 - s.cy, s.x1 - s.cx) - s.a0;
    if (!s.ccw) sweep = -sweep;
    sweep = std::fmod(sweep, 2 * kPi);
    if (sweep <= 0) sweep += 2 * kPi;
    s.sweep = sweep;
    spans.push_back(s);
  }
  void CutCircle(const FullCircle&) override { whole_circle = true; }
  std::vector<Span> spans;
  bool whole_circle = false;

 private:
  NullWriter none_;
  double x_, y_;
};

class PassesWriter final : public StrokeHoldingWriter {
 public:
  PassesWriter(Writer& next, const PassSettings& settings)
      : StrokeHoldingWriter(next), settings_(settings), levels_(PassLevels(settings)) {}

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
  void Flush() override {
    if (!down_) return;
    down_ = false;
    const bool closed = !held_.empty() && std::fabs(end_x_ - start_x_) < 1e-9 &&
                        std::fabs(end_y_ - start_y_) < 1e-9;
    std::vector<Span> spans;
    std::vector<std::pair<double, double>> tabs;  // from, to: lengths along the path
    if (closed && (settings_.tabs > 0 || settings_.tab_every > 0)) TabsOf(spans, tabs);
    const Extended top = levels_.back() + static_cast<Extended>(settings_.tab_height);
    for (std::size_t k = 0; k < levels_.size(); ++k) {
      if (k > 0 && !closed) {
        next().Lift();
        start_kept_.ReplayAll(next());
      }
      next().PlungeDepth(levels_[k]);
      next().Plunge();
      if (!tabs.empty() && levels_[k] < top) {
        OverTabs(spans, tabs, levels_[k], top);
      } else {
        held_.ReplayAll(next());
      }
    }
    next().PlungeDepth(std::nullopt);
    held_.clear();
  }

  // The tabs of the closed stroke held, where it runs the way an outside contour is cut.
  void TabsOf(std::vector<Span>& spans, std::vector<std::pair<double, double>>& tabs) {
    SpansOf of(start_x_, start_y_);
    held_.ReplayAll(of);
    if (of.whole_circle || of.spans.empty()) return;
    double area = 0, length = 0;
    for (const Span& s : of.spans) {
      length += s.Length();
      // The area by the shoelace over a few points of each piece.
      const int n = s.arc ? 16 : 1;
      double px = s.x0, py = s.y0;
      for (int j = 1; j <= n; ++j) {
        double x, y;
        s.At(s.Length() * j / n, x, y);
        area += px * y - x * py;
        px = x, py = y;
      }
    }
    const bool clockwise = area < 0;
    if (clockwise != settings_.climb) return;  // a hole
    int count = settings_.tabs;
    if (count <= 0) count = std::max(1, static_cast<int>(length / settings_.tab_every));
    const double gap = settings_.tab_width + settings_.tool_diameter;
    if (gap * count >= length) return;
    spans = std::move(of.spans);
    for (int k = 0; k < count; ++k) {
      const double centre = length * (k + 0.5) / count;
      tabs.push_back({centre - gap / 2, centre + gap / 2});
    }
  }

  // The held path at `level`, rising to `top` over each tab.
  void OverTabs(const std::vector<Span>& spans, const std::vector<std::pair<double, double>>& tabs,
                Extended level, Extended top) {
    double along = 0;
    std::size_t tab = 0;
    bool up = false;
    for (const Span& s : spans) {
      const double length = s.Length();
      double from = 0;
      while (true) {
        // The next boundary of a tab within this piece.
        double edge = length;
        bool toggles = false;
        if (tab < tabs.size()) {
          const double b = (up ? tabs[tab].second : tabs[tab].first) - along;
          if (b < length) edge = std::max(b, from), toggles = true;
        }
        if (edge > from + 1e-9) Give(s, from, edge);
        from = edge;
        if (!toggles) break;
        up = !up;
        if (!up) ++tab;
        next().PlungeDepth(up ? top : level);
        next().Plunge();
      }
      along += length;
    }
    next().PlungeDepth(level);
  }

  // Piece s cut from its length `from` to its length `to`.
  void Give(const Span& s, double from, double to) {
    double x, y;
    s.At(to, x, y);
    if (to >= s.Length()) x = s.x1, y = s.y1;
    if (!s.arc) return next().CutTo({{Grid(x), Grid(y)}});
    Arc arc;
    arc.turn = s.ccw ? Turn::CounterClockwise : Turn::Clockwise;
    arc.to = {Grid(x), Grid(y)};
    arc.radius = Grid(s.r);
    arc.centre = {Grid(s.cx), Grid(s.cy)};
    // A part of the sweep over 0.9 pi gets a point through it (the R form's long way round).
    if ((to - from) / s.r > 0.9 * kPi) {
      double mx, my;
      s.At((from + to) / 2, mx, my);
      arc.through = Point{Grid(mx), Grid(my)};
    }
    next().ArcTo(arc);
  }

  PassSettings settings_;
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
