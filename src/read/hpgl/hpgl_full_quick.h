// The full HPGL reading's quick path: the usual line, "PA<x>,<y>;" alone on its line with no
// scaling, rotation or polygon in force, read in whole plotter units beside the general path
// (HpglFullReader::Byte and Execute), to the same operations and findings;
// tests/hpgl_full_test.cpp holds the two together. Included by hpgl_full.cpp, whose Read calls
// it, so that it is inlined there.
#pragma once

#include <cmath>
#include <string_view>

#include "read/hpgl/hpgl_full.h"

namespace velkaro {

// "PA<x>,<y>;" alone on its line, whole numbers of at most 9 digits (an optional "-"), no
// scaling, rotation or polygon in force: the move the bytes would make, in whole plotter units
// with no 80-bit arithmetic, each number written from its integer by FormatPlotterUnits - the
// same text as Text's (0.025 mm is exact in decimal): the technique is integer arithmetic in
// place of the byte loop and 80-bit values (bench/README.md, "Plots read fully", has what it
// saves). False for any other line, which is read byte by byte.
inline bool HpglFullReader::QuickLine(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 6 || tokens_.mode() != hpgl::TokenMode::Between) return false;
  const char* p = text.data();
  const char* const end = p + n - 1;
  if (p[0] != 'P' || p[1] != 'A' || *end != ';') return false;
  if (tokens_.pcl() || scaled_ || polygon_ || rotation_ != 0) return false;
  p += 2;
  auto number = [&p, end](long long& value) {
    const bool negative = *p == '-';
    p += negative;
    const char* const first = p;
    long long v = 0;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
      if (p - first == 9) return false;  // ten digits or more: read byte by byte, no overflow
      v = v * 10 + (*p++ - '0');
    }
    value = negative ? -v : v;
    return p != first;
  };
  long long x, y;
  if (!number(x) || *p != ',') return false;
  ++p;
  if (!number(y) || p != end) return false;
  if (!quick_ && !EnterQuick()) return false;

  relative_ = false;
  if (pen_down_ && pen_ != 0) {
    // CutMm from the pen's place.
    if (!QuickToolAt(quick_x_, quick_y_)) QuickTravel(quick_x_, quick_y_);
    if (tool_ != Tool::Down) {
      writer_.Plunge();
      tool_ = Tool::Down;
      cut_since_plunge_ = false;
    }
    NoteDrawingPen();
    if (x != quick_x_ || y != quick_y_) {
      rooms_[0] = FormatPlotterUnits(x);
      rooms_[1] = FormatPlotterUnits(y);
      writer_.CutTo({{Number::Written(rooms_[0].view()), Number::Written(rooms_[1].view())}});
      cut_since_plunge_ = true;
      tool_whole_ = true;
      tool_x_ = x;
      tool_y_ = y;
    }
  } else {
    if (pen_down_) Once(Finding::kNoPen);
    QuickTravel(x, y);
  }
  quick_x_ = x;
  quick_y_ = y;
  return true;
}

// Takes pos_ and tool_at_ into the quick path's whole units: false where the pen does not
// stand on a whole unit within the plotter's range.
inline bool HpglFullReader::EnterQuick() {
  if (!(std::fabs(pos_.x) <= kRange && std::fabs(pos_.y) <= kRange)) return false;
  const auto x = static_cast<long long>(pos_.x), y = static_cast<long long>(pos_.y);
  if (static_cast<Extended>(x) != pos_.x || static_cast<Extended>(y) != pos_.y) return false;
  quick_x_ = x;
  quick_y_ = y;
  tool_whole_ = false;  // tool_at_ stands, compared as it is
  quick_ = true;
  return true;
}

inline void HpglFullReader::LeaveQuick() {
  quick_ = false;
  pos_ = {static_cast<Extended>(quick_x_), static_cast<Extended>(quick_y_)};
  // As ToMm with no rotation: dividing by 40 rounds once.
  if (tool_whole_)
    tool_at_ = {static_cast<Extended>(tool_x_) / 40, static_cast<Extended>(tool_y_) / 40};
}

// Whether the tool stands at whole units x, y (tool_placed_ && tool_at_ == ToMm(x, y)): ToMm
// is one to one over whole units in range, so the units compare as the millimetres would.
inline bool HpglFullReader::QuickToolAt(long long x, long long y) {
  if (!tool_placed_) return false;
  if (tool_whole_) return tool_x_ == x && tool_y_ == y;
  if (!(tool_at_ == Xy{static_cast<Extended>(x) / 40, static_cast<Extended>(y) / 40})) return false;
  tool_whole_ = true;
  tool_x_ = x;
  tool_y_ = y;
  return true;
}

// TravelMm to whole units.
inline void HpglFullReader::QuickTravel(long long x, long long y) {
  if (tool_ != Tool::Up) Lift();
  if (QuickToolAt(x, y)) return;
  rooms_[0] = FormatPlotterUnits(x);
  rooms_[1] = FormatPlotterUnits(y);
  writer_.TravelTo({{Number::Written(rooms_[0].view()), Number::Written(rooms_[1].view())}, 0});
  tool_whole_ = true;
  tool_x_ = x;
  tool_y_ = y;
  tool_placed_ = true;
}

}  // namespace velkaro
