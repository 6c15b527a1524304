// The HPGL check's quick path: the usual lines of a plot, "PA<x>,<y>;", "PU;" and "PD;", judged
// in one pass over their characters (SixteenChars: sixteen at a time), beside the general path
// of every other line (HpglCheck::SlowLine), to the same findings; tests/hpgl_check_test.cpp
// holds the two together. Included by hpgl_check.h, so that CheckedReader inlines Read.
#pragma once

#include <cstdint>
#include <string_view>

#include "read/hpgl/hpgl_check.h"
#include "read/sixteen_chars.h"

namespace velkaro {

// "PA<digits>,<digits>;" (either number signed, at most 9 digits): the classic reading takes
// it as meant unless its Y text runs to a ";" it saw on an earlier line, or the pen is up over
// a plunged tool (`quick_` says). Nothing else on such a line can raise a finding, so its
// numbers are not read: the line is kept, in the window, until a line is read slowly or the
// window ends (the technique: texts kept in place of numbers until a line needs them;
// bench/README.md, "Plots read fully, and their check", has what it saves).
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
  if (scan_.semicolon_position > comma && scan_.semicolon_position <= static_cast<long long>(n))
    return false;
  findings_.Report(kUnit, line);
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
      scan_.pen_down = meant_pen_down_ = second == 'D';
      tool_ = meant_tool_ = scan_.pen_down ? Tool::Down : Tool::Up;
      quick_ = kAll;
      return;
    }
  }
  SlowLine(line);
}

}  // namespace velkaro
