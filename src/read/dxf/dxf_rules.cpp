#include "read/dxf/dxf_rules.h"

#include <algorithm>
#include <iterator>

namespace velkaro {

DxfArcEnds DxfArcPoints(double cx, double cy, double r, Extended start, Extended span,
                        bool clockwise) {
  auto point_at = [cx, cy, r](Extended degrees, double& x, double& y) {
    const Extended radians = DxfRadians(degrees);
    x = DxfRound3(Checked(std::cos(radians) * r + cx));
    y = DxfRound3(Checked(std::sin(radians) * r + cy));
  };
  DxfArcEnds ends;
  const Extended sign = clockwise ? -1 : 1;
  point_at(start, ends.sx, ends.sy);
  point_at(start + sign * span, ends.ex, ends.ey);
  ends.through = span > 180;
  if (ends.through) point_at(start + sign * (span / 2), ends.mx, ends.my);
  return ends;
}

namespace {

// How far from the centre a controller puts the centre of an arc from (x0, y0) to (x1, y1),
// both relative to the centre, of radius r: on the chord's perpendicular bisector, left of the
// chord counter-clockwise (the short way), at the chord's middle where the chord is 2r or
// longer. In doubles: the distances judged are tenths of a micrometre.
double RebuiltCentreOff(double x0, double y0, double x1, double y1, double r, bool clockwise) {
  const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2, dx = x1 - x0, dy = y1 - y0;
  const double d2 = dx * dx + dy * dy;
  if (!(d2 > 0)) return r;
  const double k = std::sqrt(std::max(r * r / d2 - 0.25, 0.0)) * (clockwise ? -1 : 1);
  const double ox = mx - dy * k, oy = my + dx * k;
  return std::sqrt(ox * ox + oy * oy);
}

// A centre this near is taken at once: the search looks no further.
constexpr double kNearEnough = 0.0006;

}  // namespace

DxfArcSplit DxfQuarterSplit(double cx, double cy, double r, Extended start, Extended span,
                            bool clockwise, double sx, double sy, double ex, double ey) {
  DxfArcSplit split;
  split.pieces = std::max(1, static_cast<int>(std::ceil(span / 90 - 1e-9L)));
  const Extended sign = clockwise ? -1 : 1;
  // Grid points near the circle within ten steps along it of its place, the nearest first, the
  // steps taken along the axis nearer the tangent: they move a point by under 0.015, searched
  // only where that leaves the pieces' order unchanged.
  const int reach = r >= 0.2 ? 10 : 0;
  double from_x = sx - cx, from_y = sy - cy;  // relative to the centre from here on
  // The exact places in doubles, which hold them to far below the grid.
  const double a0 = static_cast<double>(DxfRadians(start));
  const double step_angle = static_cast<double>(DxfRadians(sign * span / split.pieces));
  auto exact = [&](int at, double& x, double& y) {
    x = std::cos(a0 + step_angle * at) * r + cx;
    y = std::sin(a0 + step_angle * at) * r + cy;
  };
  double px, py;
  exact(1, px, py);
  for (int k = 1; k < split.pieces; ++k) {
    double next_x = ex, next_y = ey;
    if (k + 1 < split.pieces) exact(k + 1, next_x, next_y);
    const double next_px = next_x, next_py = next_y;
    next_x -= cx;
    next_y -= cy;
    // The candidate whose pieces on either side the controller rebuilds nearest the centre:
    // the one before from the point chosen, the one after to the next point's exact place (or
    // the arc's end). Grid points in whole thousandths, rounded the drawing's way once chosen.
    double best = -1;
    long long best_x = 0, best_y = 0;
    auto consider = [&](long long kx, long long ky) {
      const double x = static_cast<double>(kx) / 1000 - cx, y = static_cast<double>(ky) / 1000 - cy;
      const double off = std::max(RebuiltCentreOff(from_x, from_y, x, y, r, clockwise),
                                  RebuiltCentreOff(x, y, next_x, next_y, r, clockwise));
      if (best < 0 || off < best) {
        best = off;
        best_x = kx;
        best_y = ky;
      }
    };
    // No point does better than the ends' own distance from the circle (a rebuilt centre lies
    // that far off at least): near that, the search stops.
    const double enough =
        std::max(kNearEnough, 1.2 * std::max(std::fabs(std::hypot(from_x, from_y) - r),
                                             std::fabs(std::hypot(next_x, next_y) - r)));
    const long long gx = std::llround(px * 1000), gy = std::llround(py * 1000);
    consider(gx, gy);
    const bool along_x = std::fabs(py - cy) > std::fabs(px - cx);  // the tangent nearer X
    for (int step = 0; step <= 2 * reach && best > enough; ++step) {
      const int i = step % 2 == 0 ? step / 2 : -(step + 1) / 2;  // 0, -1, 1, -2, 2, ...
      // The circle's other coordinate at this step, and the grid values either side of it.
      const long long u = (along_x ? gx : gy) + i;
      const double a = static_cast<double>(u) / 1000 - (along_x ? cx : cy);
      const double b2 = r * r - a * a;
      if (!(b2 > 0)) continue;
      const double b =
          std::copysign(std::sqrt(b2), along_x ? py - cy : px - cx) + (along_x ? cy : cx);
      const auto below = static_cast<long long>(std::floor(b * 1000));
      for (const long long v : {below, below + 1}) along_x ? consider(u, v) : consider(v, u);
    }
    split.x[k - 1] = DxfRound3(Extended(best_x) / 1000);
    split.y[k - 1] = DxfRound3(Extended(best_y) / 1000);
    from_x = split.x[k - 1] - cx;
    from_y = split.y[k - 1] - cy;
    px = next_px;
    py = next_py;
  }
  return split;
}

namespace {

// Millimetres per unit, by $INSUNITS.
constexpr Extended kPerUnit[] = {0,
                                 25.4L,
                                 304.8L,
                                 1609344,
                                 1,
                                 10,
                                 1000,
                                 1e6L,
                                 2.54e-5L,
                                 0.0254L,
                                 914.4L,
                                 1e-7L,
                                 1e-6L,
                                 1e-3L,
                                 100,
                                 1e4L,
                                 1e5L,
                                 1e12L,
                                 1.495978707e14L,
                                 9.4607304725808e18L,
                                 3.0856776e19L};

bool InsunitsKnown(int insunits) {
  return insunits > 0 && insunits < static_cast<int>(std::size(kPerUnit));
}

}  // namespace

Extended DxfUnits::Factor() const {
  if (InsunitsKnown(insunits)) return kPerUnit[insunits];
  if (measurement == 0) return 25.4L;
  return 1;
}

bool DxfUnits::Stated() const {
  return InsunitsKnown(insunits) || measurement == 0 || measurement == 1;
}

std::string DxfCounts(const std::map<std::string, std::size_t>& kinds) {
  std::string counts;
  for (const auto& [type, count] : kinds) {
    if (!counts.empty()) counts += ", ";
    counts += std::to_string(count) + " " + type;
  }
  return counts;
}

}  // namespace velkaro
