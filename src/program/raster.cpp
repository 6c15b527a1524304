#include "program/raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkaro {

namespace {

constexpr std::uint8_t kRapidCode = 1;  // cuts are 2 + their shade: a deeper cut wins a pixel
constexpr int kDashOn = 4, kDashPeriod = 7;

// One byte a pixel while drawing: which path holds it. Colours come once at the end.
class Canvas {
 public:
  Canvas(int width, int height)
      : w_(width), h_(height), codes_(static_cast<std::size_t>(width) * height, 0) {}

  void Put(int x, int y, std::uint8_t code) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(w_) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(h_))
      return;
    std::uint8_t& p = codes_[static_cast<std::size_t>(y) * w_ + x];
    if (p < code) p = code;
  }

  // A segment in pixel coordinates, clipped to the picture first (Liang-Barsky), then drawn by
  // Bresenham's steps with a pointer into the codes: no step needs a bounds check, a floor or
  // a multiplication (bench/micro "preview zoom"). A rapid's dashes run on from where the clipped
  // part starts.
  void Line(double x0, double y0, double x1, double y1, std::uint8_t code) {
    const double dx = x1 - x0, dy = y1 - y0;
    double t0 = 0, t1 = 1;
    const auto edge = [&](double p, double q) {
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return false;
        if (r < t1) t1 = r;
      }
      return true;
    };
    // Inside [0, w) x [0, h), a hair short of the far edges.
    const double right = w_ - 1e-3, bottom = h_ - 1e-3;
    if (!edge(-dx, x0) || !edge(dx, right - x0) || !edge(-dy, y0) || !edge(dy, bottom - y0)) return;
    const auto pixel = [](double v, double most) {
      return static_cast<int>(std::clamp(v, 0.0, most));
    };
    const int ax = pixel(x0 + t0 * dx, right), ay = pixel(y0 + t0 * dy, bottom);
    const int bx = pixel(x0 + t1 * dx, right), by = pixel(y0 + t1 * dy, bottom);
    const int adx = std::abs(bx - ax), ady = std::abs(by - ay);
    const std::ptrdiff_t step_x = bx >= ax ? 1 : -1, step_y = by >= ay ? w_ : -w_;
    // Along the longer axis one pixel a step; across it when the error says so.
    const bool along_x = adx >= ady;
    const int major = along_x ? adx : ady, minor = along_x ? ady : adx;
    const std::ptrdiff_t major_step = along_x ? step_x : step_y,
                         minor_step = along_x ? step_y : step_x;
    std::uint8_t* p = codes_.data() + static_cast<std::ptrdiff_t>(ay) * w_ + ax;
    int error = major / 2;
    if (code != kRapidCode) {
      for (int i = 0; i <= major; ++i) {
        if (*p < code) *p = code;
        p += major_step;
        if ((error -= minor) < 0) error += major, p += minor_step;
      }
      return;
    }
    int dash =
        static_cast<int>(std::fmod(t0 * std::max(std::fabs(dx), std::fabs(dy)), kDashPeriod));
    for (int i = 0; i <= major; ++i) {
      if (dash < kDashOn && *p < code) *p = code;
      if (++dash == kDashPeriod) dash = 0;
      p += major_step;
      if ((error -= minor) < 0) error += major, p += minor_step;
    }
  }

  // A circle's outline about (cx, cy) of radius r pixels (the midpoint algorithm); a dot when
  // it is too small to show a ring.
  void Circle(double cx, double cy, double r, std::uint8_t code) {
    // Far outside, or too large to matter here (and to count in an int).
    if (!(std::fabs(cx) < 1e8 && std::fabs(cy) < 1e8 && r < 1e6)) return;
    const int x0 = static_cast<int>(std::floor(cx)), y0 = static_cast<int>(std::floor(cy));
    const int radius = static_cast<int>(std::lround(r));
    if (x0 + radius < 0 || y0 + radius < 0 || x0 - radius >= w_ || y0 - radius >= h_) return;
    if (radius < 2) {
      Put(x0, y0, code);
      if (radius == 1) Put(x0 + 1, y0, code), Put(x0, y0 + 1, code), Put(x0 + 1, y0 + 1, code);
      return;
    }
    int x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
      Put(x0 + x, y0 + y, code), Put(x0 + y, y0 + x, code), Put(x0 - y, y0 + x, code);
      Put(x0 - x, y0 + y, code), Put(x0 - x, y0 - y, code), Put(x0 - y, y0 - x, code);
      Put(x0 + y, y0 - x, code), Put(x0 + x, y0 - y, code);
      ++y;
      if (err < 0) {
        err += 2 * y + 1;
      } else {
        --x;
        err += 2 * (y - x) + 1;
      }
    }
  }

  void Colour(std::vector<std::uint32_t>& pixels) const {
    std::uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xffffffffu);
    palette[kRapidCode] = 0xff000000u | kRapidColour;
    for (int k = 0; k < kDepthShades; ++k) palette[2 + k] = 0xff000000u | ShadeColour(k);
    pixels.resize(codes_.size());
    for (std::size_t i = 0; i < codes_.size(); ++i) pixels[i] = palette[codes_[i]];
  }

 private:
  int w_, h_;
  std::vector<std::uint8_t> codes_;
};

// Segments enough that an arc's chords stray under half a pixel from it.
int ArcSteps(double radius_px, double sweep) {
  if (radius_px < 0.5) return 1;
  const double step = 2 * std::acos(std::max(-1.0, 1 - 0.5 / radius_px));
  return std::clamp(static_cast<int>(std::ceil(sweep / std::max(step, 1e-4))), 1, 4096);
}

double DistanceToSegment(double px, double py, const Position& a, const Position& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

}  // namespace

View FitView(const RecordedToolpath& toolpath, int width, int height) {
  Extents e = toolpath.summary().extents();
  e.Add({});  // the origin is always shown
  const double w = std::max(e.max.x - e.min.x, 1e-3), h = std::max(e.max.y - e.min.y, 1e-3);
  const double margin = 0.05 * std::max(w, h);
  View view;
  view.width = width;
  view.height = height;
  view.scale = std::min(width / (w + 2 * margin), height / (h + 2 * margin));
  // Centred both ways.
  view.left = (e.min.x + e.max.x) / 2 - width / 2.0 / view.scale;
  view.top = (e.min.y + e.max.y) / 2 + height / 2.0 / view.scale;
  return view;
}

View ZoomAbout(const View& view, double factor, double px, double py) {
  View zoomed = view;
  const double x = view.left + px / view.scale, y = view.top - py / view.scale;
  zoomed.scale = std::clamp(view.scale * factor, 1e-6, 1e7);
  zoomed.left = x - px / zoomed.scale;
  zoomed.top = y + py / zoomed.scale;
  return zoomed;
}

void DrawToolpath(const RecordedToolpath& toolpath, const View& view,
                  std::vector<std::uint32_t>& pixels) {
  Canvas canvas(view.width, view.height);
  const double deepest = toolpath.summary().extents().min.z;
  const double s = view.scale, left = view.left, top = view.top;
  const auto& moves = toolpath.moves();
  // The pixel the last short move was drawn into, and its code: a move that starts and ends
  // there is not drawn again.
  long last_x = -1, last_y = -1;
  std::uint8_t last_code = 0;
  float fx = 0, fy = 0, fz = 0;  // where the move starts
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const KeptMove& m = moves[i];
    const float sx = fx, sy = fy, sz = fz;
    fx = m.x, fy = m.y, fz = m.z;
    const double x1 = (m.x - left) * s, y1 = (top - m.y) * s;
    if (m.hit) {
      const std::uint8_t code = static_cast<std::uint8_t>(2 + DepthShade(m.z, deepest));
      canvas.Circle(x1, y1, m.diameter / 2 * s, code);
      continue;
    }
    if (m.kind != MoveKind::Arc && sx == m.x && sy == m.y) continue;  // up or down in place
    const std::uint8_t code =
        m.kind == MoveKind::Rapid
            ? kRapidCode
            : static_cast<std::uint8_t>(2 + DepthShade(std::min(sz, m.z), deepest));
    const double x0 = (sx - left) * s, y0 = (top - sy) * s;
    if (m.kind != MoveKind::Arc) {
      const long px = static_cast<long>(std::floor(x1)), py = static_cast<long>(std::floor(y1));
      if (px == last_x && py == last_y && code == last_code &&
          static_cast<long>(std::floor(x0)) == px && static_cast<long>(std::floor(y0)) == py)
        continue;
      canvas.Line(x0, y0, x1, y1, code);
      last_x = px, last_y = py, last_code = code;
      continue;
    }
    const KeptArc& a = toolpath.arcs()[m.arc];
    const double r = std::hypot(sx - a.cx, sy - a.cy);
    const double a0 = std::atan2(sy - a.cy, sx - a.cx);
    const double direction = m.clockwise ? -1 : 1;
    // An arc wholly outside the picture costs nothing more.
    const double cx = (a.cx - left) * s, cy = (top - a.cy) * s, rp = r * s;
    if (cx + rp < -1 || cy + rp < -1 || cx - rp > view.width + 1 || cy - rp > view.height + 1)
      continue;
    const int steps = ArcSteps(rp, a.sweep);
    double px = x0, py = y0;
    for (int k = 1; k <= steps; ++k) {
      double qx = x1, qy = y1;
      if (k < steps) {
        const double angle = a0 + direction * a.sweep * k / steps;
        qx = cx + rp * std::cos(angle), qy = cy - rp * std::sin(angle);
      }
      canvas.Line(px, py, qx, qy, code);
      px = qx, py = qy;
    }
    last_code = 0;
  }
  canvas.Colour(pixels);
}

std::optional<std::size_t> MoveNear(const RecordedToolpath& toolpath, double x, double y,
                                    double reach) {
  std::optional<std::size_t> best;
  double nearest = reach;
  const auto& moves = toolpath.moves();
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const KeptMove& m = moves[i];
    const Position from = toolpath.StartOf(i), to{m.x, m.y, m.z};
    double d;
    if (m.kind != MoveKind::Arc) {
      d = DistanceToSegment(x, y, from, to);
    } else {
      const KeptArc& a = toolpath.arcs()[m.arc];
      const double r = std::hypot(from.x - a.cx, from.y - a.cy);
      const double a0 = std::atan2(from.y - a.cy, from.x - a.cx);
      double turn = (m.clockwise ? -1 : 1) * (std::atan2(y - a.cy, x - a.cx) - a0);
      turn = std::fmod(turn, 2 * std::numbers::pi);
      if (turn < 0) turn += 2 * std::numbers::pi;
      d = turn <= a.sweep
              ? std::fabs(std::hypot(x - a.cx, y - a.cy) - r)
              : std::min(std::hypot(x - from.x, y - from.y), std::hypot(x - to.x, y - to.y));
    }
    // The first move at the least distance, but a drill hit over the moves that reach it.
    if (d < nearest || (d == nearest && m.hit)) {
      nearest = d;
      best = i;
    }
  }
  return best;
}

std::pair<std::size_t, std::size_t> MovesOfLine(const RecordedToolpath& toolpath,
                                                std::size_t line) {
  const auto& moves = toolpath.moves();
  const auto first = std::lower_bound(moves.begin(), moves.end(), line,
                                      [](const KeptMove& m, std::size_t l) { return m.line < l; });
  const auto last = std::upper_bound(first, moves.end(), line,
                                     [](std::size_t l, const KeptMove& m) { return l < m.line; });
  return {static_cast<std::size_t>(first - moves.begin()),
          static_cast<std::size_t>(last - moves.begin())};
}

std::vector<Position> PointsOf(const RecordedToolpath& toolpath, std::size_t i, int most) {
  const KeptMove& m = toolpath.moves()[i];
  const Position from = toolpath.StartOf(i), to{m.x, m.y, m.z};
  if (m.kind != MoveKind::Arc) return {from, to};
  const KeptArc& a = toolpath.arcs()[m.arc];
  const double r = std::hypot(from.x - a.cx, from.y - a.cy);
  const double a0 = std::atan2(from.y - a.cy, from.x - a.cx);
  const int steps = std::clamp(static_cast<int>(a.sweep / (std::numbers::pi / 180)), 1, most);
  std::vector<Position> points{from};
  for (int k = 1; k < steps; ++k) {
    const double angle = a0 + (m.clockwise ? -1 : 1) * a.sweep * k / steps;
    const double t = static_cast<double>(k) / steps;
    points.push_back(
        {a.cx + r * std::cos(angle), a.cy + r * std::sin(angle), from.z + (to.z - from.z) * t});
  }
  points.push_back(to);
  return points;
}

}  // namespace velkaro
