// The HPGL check: where the classic reading of a plot departs from what the plot means, and
// what that does to the program.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "read/classic_scan.h"
#include "read/reader.h"
#include "read/sixteen_chars.h"

namespace velkaro {

// A reader that reports findings only. It follows the classic reading's scans line by line (its
// texts, its pen and the tool's height in the program it writes) and reads each line's
// instructions as the plot means them; where the two part, it says why, with the line and the
// effect: several instructions on a line, coordinate lists, pen moves with coordinates, a
// missing ";", an instruction without coordinates, relative moves, scaling and rotation, arcs
// and circles, rectangles, wedges and polygons, encoded polylines, labels, escape sequences,
// a number the classic reading cannot read, and - a danger - a pen-up move the classic program
// makes at cutting depth. Each kind is reported once, at its first line; the plotter unit
// (0.025 mm, the classic reading's 0.0249936 mm) is a note at the first move, and all a plot
// the classic reading reads right raises.
//
// Most lines of a plot are "PA<x>,<y>;", "PU;" and "PD;": those are judged by one pass over
// their characters. The check runs beside the classic reading (before it, line by line:
// CheckedReader) or alone (the check command, the window); it never raises an error. It reads
// by the program's rules: the drawing's differ only in when the pen is taken, not in what the
// findings say.
class HpglCheck final : public DirectReader<HpglCheck> {
 public:
  HpglCheck(FindingSink& findings, const ClassicCursor& start);
  void Read(const SourceLine& line) override;
  void ReadWindow(const LineWindow& window) override;
  // The window's lines are about to go: the last quickly judged move's texts are read into
  // numbers (CheckedReader calls this after each window).
  void EndWindow();

 private:
  enum Cause : unsigned {
    kUnit,
    kSeveral,
    kList,
    kPenCoordinates,
    kTerminator,
    kNoCoordinates,
    kRelative,
    kScaling,
    kArc,
    kShape,
    kEncoded,
    kLabel,
    kEscape,
    kDepth,
    kStops,
    kOther,
    kDashed,
    kCauseCount,
  };
  enum class Tool : unsigned char { Unknown, Up, Down };

  bool FastMove(std::string_view text, std::size_t line);
  [[gnu::noinline]] void SlowLine(const SourceLine& line);
  [[gnu::noinline]] void Report(Cause cause, std::size_t line);
  std::size_t DataAfter(std::string_view line, std::size_t at);
  std::size_t SkipData(const SourceLine& source, std::size_t from);

  FindingSink& findings_;
  unsigned reported_ = 0;

  // The classic reading's state: its scans' texts and positions, the last ";" it took, its
  // pen, and the tool's height in its program.
  std::string x_text_, y_text_;
  long long x_position_ = 0, y_position_ = 0;
  long long semicolon_position_ = 0;
  bool pen_down_ = false;
  Tool tool_ = Tool::Unknown;
  bool classic_stopped_ = false;

  // The plot's meaning: the pen, the tool's height and place in the program it means.
  bool meant_pen_down_ = false;
  bool meant_relative_ = false;
  Tool meant_tool_ = Tool::Unknown;
  long double meant_x_ = 0, meant_y_ = 0;
  // The last quickly judged move (none since the last slow line where fast_size_ is 0): both
  // readings' coordinates, in place of the texts and the meant position until a line is read
  // slowly; as its line in the window being read until the window ends (EndWindow), then as
  // numbers.
  const char* fast_line_ = nullptr;
  unsigned fast_size_ = 0, fast_comma_ = 0;
  long long fast_x_ = 0, fast_y_ = 0;
  bool in_label_ = false;
  bool in_encoded_ = false;
  std::int64_t binary_left_ = 0;  // PCL data bytes still to come, as the full reading skips
  // Which lines may be judged quickly, in one test: none (a label, an encoded polyline or
  // relative moves go on), "PU;" and "PD;" only (the classic pen is up over a plunged tool),
  // or those and "PA<x>,<y>;". The pen lines read quickly leave no such pen.
  enum Quick : unsigned char { kNone, kPenLines, kAll };
  Quick quick_ = kAll;
  char terminator_ = 3;
};

// "PA<digits>,<digits>;" (either number signed, at most 9 digits): the classic reading takes
// it as meant unless its Y text runs to a ";" it saw on an earlier line, or the pen is up over
// a plunged tool (`quick_` says). Nothing else on such a line can raise a finding, so its
// numbers are not read: the line is kept, in the window, until a line is read slowly or the
// window ends (what the check adds to the classic conversion, bench/micro's plot: 22 % of its
// instructions reading the numbers a character at a time, 9.98 % this way).
inline bool HpglCheck::FastMove(std::string_view t, std::size_t line) {
  const std::size_t n = t.size();
  unsigned at;  // the comma's index
  if (n >= 8 && n <= 16) {
    const SixteenChars chars(t.data(), n);
    const __m128i comma_bytes = chars.Equal(',');
    const __m128i minus_bytes = chars.Equal('-');
    const std::uint32_t allowed =
        chars.Mask(_mm_or_si128(_mm_or_si128(chars.Digits(), comma_bytes), minus_bytes));
    const std::uint32_t middle = ((1u << (n - 1)) - 1) & ~3u;  // between "PA" and ";"
    if ((allowed & middle) != middle) return false;
    const std::uint32_t c = chars.Mask(comma_bytes) & middle;
    if (c == 0 || (c & (c - 1)) != 0) return false;
    at = static_cast<unsigned>(__builtin_ctz(c));
    // 1 to 9 digits each side of the comma, each after an optional "-".
    unsigned x_digits = at - 2, y_digits = static_cast<unsigned>(n) - 2 - at;
    if (const int m = _mm_movemask_epi8(minus_bytes); m != 0) {
      const std::uint32_t signs = chars.LineMask(m) & middle;
      if ((signs & ~(4u | (c << 1))) != 0) return false;
      x_digits -= (signs >> 2) & 1;
      y_digits -= (signs >> (at + 1)) & 1;
    }
    if (x_digits - 1 > 8 || y_digits - 1 > 8) return false;
  } else {
    const char* p = t.data() + 2;
    const char* const end = t.data() + n - 1;
    auto number = [&p, end] {
      p += *p == '-';
      const char* const first = p;
      while (p != end && static_cast<unsigned char>(*p - '0') < 10) ++p;
      return p != first && p - first <= 9;
    };
    if (!number() || *p != ',') return false;
    at = static_cast<unsigned>(p - t.data());
    ++p;
    if (!number() || p != end) return false;
  }
  const auto comma = static_cast<long long>(at) + 1;  // the scans' position of the comma
  if (semicolon_position_ > comma && semicolon_position_ <= static_cast<long long>(n)) return false;
  if (!(reported_ & 1u)) Report(kUnit, line);
  fast_line_ = t.data();
  fast_size_ = static_cast<unsigned>(n);
  fast_comma_ = at;
  return true;
}

inline void HpglCheck::Read(const SourceLine& line) {
  const std::string_view t = line.text;
  if (t.size() >= 3 && t[0] == 'P') {
    const char second = t[1];
    if (second == 'A') {
      if (quick_ == kAll && t.back() == ';' && FastMove(t, line.index)) return;
    } else if (quick_ != kNone && t.size() == 3 && t[2] == ';' &&
               (second == 'U' || second == 'D')) {
      pen_down_ = meant_pen_down_ = second == 'D';
      tool_ = meant_tool_ = pen_down_ ? Tool::Down : Tool::Up;
      quick_ = kAll;
      return;
    }
  }
  SlowLine(line);
}

}  // namespace velkaro
