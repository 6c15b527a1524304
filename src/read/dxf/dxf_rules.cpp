#include "read/dxf/dxf_rules.h"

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
