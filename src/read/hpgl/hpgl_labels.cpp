// The full reading's labels: LB (and PB) engraved with the stroke font, laid out as a plotter
// lays out its characters: each in a cell 1.5 character widths wide and 2 heights high (ES adds
// fractions of a cell), the glyph's body one width wide from the cell's left and one height
// (the capitals) above the baseline, sheared by SL, turned by DI or DR, the lines of a label
// placed about the pen by LO.
#include <algorithm>
#include <cmath>

#include "core/cp1251.h"
#include "read/hpgl/hpgl_full.h"
#include "text/hershey.h"

namespace velkaro {

namespace {

using F = HpglFullReader::Finding;
using hpgl::Code;

// The simplex font's widest capitals (H, N, U) span 14 units about their centre.
constexpr Extended kBodyUnits = 14;
constexpr Extended kCellWidths = 1.5L, kCellHeights = 2;
// SI's default on the A4 sheet, centimetres.
constexpr Extended kDefaultWidthCm = 0.187L, kDefaultHeightCm = 0.269L;

constexpr unsigned char kBackspace = 8, kLineFeed = 10, kReturn = 13, kShiftOut = 14, kShiftIn = 15;

}  // namespace

void HpglFullReader::LabelDefaults() {
  size_relative_ = true;
  size_w_ = 0.75L;
  size_h_ = 1.5L;
  direction_relative_ = false;
  run_ = 1;
  rise_ = 0;
  slant_ = 0;
  origin_ = 1;
  extra_space_ = extra_line_ = 0;
  standard_set_ = alternate_set_ = 0;
  alternate_ = false;
  label_continues_ = false;
}

bool HpglFullReader::LabelKeepsCarriage(unsigned code) {
  switch (code) {
    case Code('L', 'B'):
    case Code('C', 'P'):
    case Code('D', 'T'):
    case Code('S', 'I'):
    case Code('S', 'R'):
    case Code('D', 'I'):
    case Code('D', 'R'):
    case Code('S', 'L'):
    case Code('L', 'O'):
    case Code('E', 'S'):
    case Code('S', 'A'):
    case Code('S', 'S'):
    case Code('C', 'S'):
    case Code('C', 'A'):
    case Code('P', 'B'):
      return true;
    default:
      return false;
  }
}

bool HpglFullReader::LabelInstruction() {
  const Extended* v = values_;
  const int n = count_;
  switch (code_) {
    case Code('S', 'I'):
      size_relative_ = false;
      size_w_ = n >= 2 ? v[0] : kDefaultWidthCm;
      size_h_ = n >= 2 ? v[1] : kDefaultHeightCm;
      return true;
    case Code('S', 'R'):
      size_relative_ = true;
      size_w_ = n >= 2 ? v[0] : 0.75L;
      size_h_ = n >= 2 ? v[1] : 1.5L;
      return true;
    case Code('D', 'I'):
    case Code('D', 'R'):
      if (n >= 2 && v[0] == 0 && v[1] == 0) return true;  // no direction: left as it was
      direction_relative_ = code_ == Code('D', 'R');
      run_ = n >= 2 ? v[0] : 1;
      rise_ = n >= 2 ? v[1] : 0;
      return true;
    case Code('S', 'L'):
      slant_ = n >= 1 ? v[0] : 0;
      return true;
    case Code('L', 'O'): {
      const int origin = n >= 1 ? static_cast<int>(v[0]) : 1;
      if ((origin >= 1 && origin <= 9) || (origin >= 11 && origin <= 19)) origin_ = origin;
      return true;
    }
    case Code('E', 'S'):
      extra_space_ = n >= 1 ? v[0] : 0;
      extra_line_ = n >= 2 ? v[1] : 0;
      return true;
    case Code('S', 'A'):
      alternate_ = true;
      return true;
    case Code('S', 'S'):
      alternate_ = false;
      return true;
    case Code('C', 'S'):
      standard_set_ = n >= 1 ? static_cast<int>(v[0]) : 0;
      return true;
    case Code('C', 'A'):
      alternate_set_ = n >= 1 ? static_cast<int>(v[0]) : 0;
      return true;
    case Code('C', 'P'): {
      if (!label_continues_) carriage_ = pos_;
      const Xy size = CharacterSize(), d = Direction(), across{-d.y, d.x};
      const Extended advance = kCellWidths * size.x * (1 + extra_space_);
      const Extended line = kCellHeights * size.y * (1 + extra_line_);
      Xy to;
      if (n == 0) {  // a carriage return and a line feed
        const Extended v_now =
            (pos_.x - carriage_.x) * across.x + (pos_.y - carriage_.y) * across.y;
        to = {carriage_.x + across.x * (v_now - line), carriage_.y + across.y * (v_now - line)};
      } else {
        const Extended spaces = v[0], lines = n >= 2 ? v[1] : 0;
        to = {pos_.x + d.x * spaces * advance + across.x * lines * line,
              pos_.y + d.y * spaces * advance + across.y * lines * line};
      }
      LabelMove(to);
      label_continues_ = true;
      return true;
    }
    default:
      return false;
  }
}

HpglFullReader::Xy HpglFullReader::CharacterSize() const {
  if (!size_relative_) return {size_w_ * 400, size_h_ * 400};
  return {size_w_ / 100 * (p2_.x - p1_.x), size_h_ / 100 * (p2_.y - p1_.y)};
}

HpglFullReader::Xy HpglFullReader::Direction() const {
  Xy d{run_, rise_};
  if (direction_relative_) d = {run_ * (p2_.x - p1_.x), rise_ * (p2_.y - p1_.y)};
  const Extended length = std::hypot(d.x, d.y);
  if (!(length > 0) || !std::isfinite(length)) return {1, 0};
  return {d.x / length, d.y / length};
}

// The pen to a label's next place, up; the tool follows at the next stroke or move.
void HpglFullReader::LabelMove(const Xy& to) {
  if (!(std::fabs(to.x) <= kRange && std::fabs(to.y) <= kRange))
    Fail("A coordinate is beyond the plotter's range of 2^30 units");
  pos_ = to;
}

void HpglFullReader::EngraveLabel(std::string_view bytes) {
  const text::StrokeFont& font = *text::InstalledFont();
  if (!label_continues_) carriage_ = pos_;
  label_continues_ = true;
  const Xy size = CharacterSize(), d = Direction(), across{-d.y, d.x};
  const Extended w = size.x, h = size.y;
  const Extended advance = kCellWidths * w * (1 + extra_space_);
  const Extended line = kCellHeights * h * (1 + extra_line_);
  const bool draws = pen_ != 0 && !polygon_;
  if (pen_ == 0) Once(F::kNoPen);
  // The pen's place in the label's axes about the carriage return point.
  const Xy from{pos_.x - carriage_.x, pos_.y - carriage_.y};
  Extended u = from.x * d.x + from.y * d.y, v = from.x * across.x + from.y * across.y;
  auto at = [&](Extended a, Extended b) {
    return Xy{carriage_.x + d.x * a + across.x * b, carriage_.y + d.y * a + across.y * b};
  };
  const bool pen_was_down = pen_down_;
  Extended u0 = 0, v0 = 0;
  std::size_t i = 0;
  while (i <= bytes.size()) {
    // A line of the label runs to CR, LF or the end; LO places each line by its own length.
    std::size_t end = i;
    int cells = 0;
    for (; end < bytes.size() && bytes[end] != kReturn && bytes[end] != kLineFeed; ++end) {
      const auto c = static_cast<unsigned char>(bytes[end]);
      if (c >= ' ') ++cells;
      if (c == kBackspace) --cells;
    }
    const Extended length = cells > 0 ? (cells - 1) * advance + w : 0;
    const int column = (origin_ % 10 - 1) / 3, row = (origin_ % 10 - 1) % 3;
    const bool away = origin_ > 10;
    u0 = column == 0   ? (away ? w / 2 : 0)
         : column == 1 ? -length / 2
                       : -length - (away ? w / 2 : 0);
    v0 = row == 0 ? (away ? h / 2 : 0) : row == 1 ? -h / 2 : -h - (away ? h / 2 : 0);
    for (std::size_t k = i; k < end; ++k) {
      const auto c = static_cast<unsigned char>(bytes[k]);
      if (c == kBackspace) {
        u -= advance;
        continue;
      }
      if (c == kShiftOut || c == kShiftIn) {
        alternate_ = c == kShiftOut;
        continue;
      }
      if (c < ' ') continue;
      if ((alternate_ ? alternate_set_ : standard_set_) != 0) Once(F::kCharacterSet);
      const char32_t code_point = cp1251::ToUnicode(c);
      const text::Glyph* glyph = font.Find(code_point);
      if (!glyph) {
        if (!glyph_reported_[c]) {
          glyph_reported_[c] = true;
          findings_.ReportEach(
              F::kGlyphMissing, label_line_,
              "\"" + std::string(1, static_cast<char>(c)) + "\" (byte " + std::to_string(c) + ")");
        }
      } else if (draws) {
        const Extended cell_u = u + u0, cell_v = v + v0;
        // A plotter's characters all fit the body: a glyph wider than the widest capitals is
        // narrowed to it about its ink's middle.
        int ink_left = 0, ink_right = 0;
        bool inked = false;
        for (const auto& stroke : glyph->strokes)
          for (const text::GlyphPoint& p : stroke) {
            ink_left = inked ? std::min(ink_left, p.x) : p.x;
            ink_right = inked ? std::max(ink_right, p.x) : p.x;
            inked = true;
          }
        const Extended ink = ink_right - ink_left;
        const Extended across_units = ink > kBodyUnits ? ink : kBodyUnits;
        const Extended middle = ink > kBodyUnits ? (ink_left + ink_right) / Extended{2} : 0;
        for (const auto& stroke : glyph->strokes) {
          if (stroke.size() < 2) continue;
          bool first = true;
          for (const text::GlyphPoint& p : stroke) {
            const Extended b = (text::kBaseline - p.y) * h / text::kCapHeight;
            const Extended a = w / 2 + (p.x - middle) * w / across_units + b * slant_;
            MoveTo(at(cell_u + a, cell_v + b), !first);
            first = false;
          }
        }
      }
      u += advance;
    }
    if (end >= bytes.size()) break;
    // A line end of the source within the text (the line reader's CR, LF or CR LF alike) is
    // taken as CR LF, the next line's start; CR alone returns to the line's start.
    if (bytes[end] == kReturn || bytes[end] == kLineFeed) u = 0;
    if (bytes[end] == kLineFeed) v -= line;
    i = end + 1;
  }
  pen_down_ = pen_was_down;
  if (!polygon_) SetPen(pen_down_);
  LabelMove(at(u + u0, v + v0));
}

}  // namespace velkaro
