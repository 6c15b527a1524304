#include "read/dxf/classic_dxf.h"

#include "core/numbers.h"
#include "ops/arcs.h"
#include "read/dxf/dxf_rules.h"

namespace velkaro {

namespace {

// A coordinate or radius as the reading uses it: read, rounded to 0.001, stored as double.
double Rounded(std::string_view text) {
  return DxfRound3(ParseNumber(text));
}

Point At(Extended x, Extended y) {
  return {Number::Of(x), Number::Of(y)};
}

}  // namespace

void ClassicDxfReader::TravelTo(const Point& to, int indent) {
  writer_.Lift();
  writer_.TravelTo({to, indent});
  writer_.Plunge();
}

void ClassicDxfReader::CompleteLine() {
  in_line_ = false;
  if (entity_line_) *entity_line_ = line_line_;
  const double x1 = Rounded(v10_);
  const double y1 = Rounded(v20_);
  const double x2 = Rounded(v11_);
  const double y2 = Rounded(v21_);
  if (x1 != previous_x_ || y1 != previous_y_) TravelTo(At(x1, y1), 0);
  writer_.CutTo({At(x2, y2)});
  previous_x_ = x2;
  previous_y_ = y2;
}

void ClassicDxfReader::CompleteCircle() {
  in_circle_ = false;
  if (entity_line_) *entity_line_ = circle_line_;
  // The shared " 10", " 20" and " 40" texts, read and rounded in that order.
  const double cx = Rounded(v10_);
  const double cy = Rounded(v20_);
  const double r = Rounded(v40_);
  const Extended top = Checked(Extended{cy} + r);
  const Extended right = Checked(Extended{cx} + r);
  const Extended bottom = Checked(Extended{cy} - r);
  const Extended left = Checked(Extended{cx} - r);
  const double top_rounded = DxfRound3(top);
  // Each value is formatted once, however often it is written: the centre's texts five times.
  const NumberText x_text = FormatNumber(cx), y_text = FormatNumber(cy), r_text = FormatNumber(r);
  const NumberText top_text = FormatNumber(top), right_text = FormatNumber(right);
  const NumberText bottom_text = FormatNumber(bottom), left_text = FormatNumber(left);
  const Number x = Number::Written(x_text), y = Number::Written(y_text);
  const FullCircle circle{{x, y},
                          Number::Written(r_text),
                          {x, Number::Written(top_text)},
                          {Number::Written(right_text), y},
                          {x, Number::Written(bottom_text)},
                          {Number::Written(left_text), y}};
  TravelTo(circle.top, 0);
  writer_.CutCircle(circle);
  previous_x_ = cx;
  previous_y_ = top_rounded;
}

void ClassicDxfReader::CompleteArc() {
  in_arc_ = false;
  if (entity_line_) *entity_line_ = arc_line_;
  const double cx = Rounded(v10_);
  const double cy = Rounded(v20_);
  const double r = Rounded(v40_);
  const double a0 = StoreDouble(ParseNumber(v50_));
  const double a1 = StoreDouble(ParseNumber(v51_));
  // Its ends and middle point by its own pi (ClassicArcPoint); beyond 180 degrees it goes
  // through the middle point.
  double sx, sy, ex, ey;
  ClassicArcPoint(cx, cy, r, a0, sx, sy);
  ClassicArcPoint(cx, cy, r, a1, ex, ey);
  const Extended span = DxfArcSpan(a0, a1);
  if (span <= 180 && sx == ex && sy == ey) {
    if (findings_ && !arc_left_out_)
      findings_->Report(kArcFindings[ArcFinding::CutsNothing].At(arc_line_));
    arc_left_out_ = true;
    return;
  }
  Arc arc{Turn::CounterClockwise, At(ex, ey), Number::Of(r), At(cx, cy), std::nullopt};
  if (span > 180) {
    double mx, my;
    ClassicArcPoint(cx, cy, r, a0 + span / 2, mx, my);
    arc.through = At(mx, my);
  }
  TravelTo(At(sx, sy), 2);
  writer_.ArcTo(arc);
  previous_x_ = ex;
  previous_y_ = ey;
}

}  // namespace velkaro
