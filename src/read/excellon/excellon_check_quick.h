// The Excellon check's quick judgement: the usual lines of a drill file's body (holes
// "X..Y..", "X..", "Y.." and, for the program, tool selections "T..") judged in one pass of
// their characters, without either reading, against the state the general path (SlowLine)
// leaves. A line it does not take returns false and is read by both readings; the excellon_same
// fuzz target and tests/excellon_check_test.cpp hold the two to the same findings.
// Included by excellon_check.h, so that it inlines into the line loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/excellon/excellon_check.h"
#include "read/sixteen_chars.h"

namespace velkaro {

// --- Lines judged in one pass --------------------------------------------------------------

// An optional sign, digits, an optional point and digits, at least one digit; from `p` to at
// most `end`. False for anything else.
inline bool ExcellonCheck::ReadQuickNumber(const char* p, const char* end, QuickNumber& number) {
  number.begin = p;
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const char* const digits = p;
  const char* first_nonzero = nullptr;
  bool point = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p - '0');
    if (digit < 10) {
      if (digit != 0 && !first_nonzero) first_nonzero = p;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  number.end = p;
  number.point = point;
  number.digits = static_cast<int>(p - digits) - point;
  // With a point among them the count is one more: it serves only "none" and "more than 15".
  number.significant = first_nonzero ? static_cast<int>(p - first_nonzero) : 0;
  return number.digits != 0 && p - number.begin <= 31;
}

// The usual hole of 8 to 16 characters, "X<digits>Y<digits>", "X<digits>" or "Y<digits>",
// judged sixteen characters at a time: false for anything else (signs, points, other
// lengths), which ReadQuickNumber takes one character at a time. The numbers' `significant`
// is left unset: FastLine finds it where it matters.
inline bool ExcellonCheck::QuickDigits(const char* p, std::size_t n, QuickNumber& a, QuickNumber& b,
                                       bool& both) {
  if (n < 8 || n > 16) return false;
  const SixteenChars line(p, n);
  const std::uint32_t digits = line.Mask(line.Digits());
  const std::uint32_t ys = line.Mask(line.Equal('Y'));
  const std::uint32_t all = (1u << n) - 1;
  // After the first character every one is a digit, or the one Y of an X line.
  if (((digits | ys) | 1u) != all) return false;
  const std::uint32_t rest = ys & ~1u;
  auto segment = [&](QuickNumber& number, std::size_t from, std::size_t to) {
    number.begin = p + from;
    number.end = p + to;
    number.digits = static_cast<int>(to - from);
    number.point = false;
  };
  if (rest == 0) {
    both = false;
    segment(a, 1, n);
    return true;
  }
  if (p[0] != 'X' || (rest & (rest - 1)) != 0) return false;
  const std::size_t y = static_cast<std::size_t>(__builtin_ctz(rest));
  if (y < 2 || y + 1 >= n) return false;
  both = true;
  segment(a, 1, y);
  segment(b, y + 1, n);
  return true;
}

// Whether a number may show the full reading trailing zeros left out (LZ) by its shape: an
// integer shorter than the format that starts with 0 and is not zero (ZerosFromShape).
inline bool ExcellonCheck::OpensZeros(const QuickNumber& number) const {
  if (number.point || number.digits >= open_width_) return false;
  const char* p = number.begin;
  if (*p == '-' || *p == '+') ++p;
  if (*p != '0') return false;
  for (; p != number.end; ++p)
    if (*p != '0') return true;
  return false;
}

// What a coordinate read quickly departs by, in the state as it stands.
inline unsigned ExcellonCheck::QuickCauses(const QuickNumber& number) const {
  if (number.significant == 0) return 0;  // zero, in every reading
  if (number.point) return point_causes_;
  unsigned causes = integer_causes_;
  if (leading_width_ != 0 && number.digits != leading_width_) causes |= Bit(kZeros);
  if (number.significant > 15) causes |= Bit(kUnreadable);
  return causes;
}

// "X<n>Y<n>", "X<n>", "Y<n>" and, for the program, "T<digits>": true when judged.
inline bool ExcellonCheck::FastLine(std::string_view text, std::size_t line) {
  const std::size_t n = text.size();
  if (n < 2) return false;
  const char* const p = text.data();
  const char* const end = p + n;
  const char first = p[0];
  unsigned causes = 0;
  if (first == 'T') {
    if (rules_ == ClassicRules::Drawing) return false;
    const char* q = p + 1;
    while (q != end && static_cast<unsigned char>(*q - '0') < 10) ++q;
    if (q != end) return false;
    // The classic tool text is cut to the width between the last X and Y.
    const long long width = ClassicExcellonReader::CutWidth(x_position_, y_position_);
    if (ClassicExcellonReader::CutsShort(width, static_cast<long long>(n - 1)))
      causes |= Bit(kCutShort);
    if (causes & ~reported()) ReportCauses(causes, line);
    return true;
  }
  if (first != 'X' && first != 'Y') return false;
  QuickNumber a, b;
  bool both = false;
  if (QuickDigits(p, n, a, b, both)) {
    // Whether a number is zero matters only while a cause of its kind is still to be reported:
    // once each has been, the usual hole needs no more (bench/README.md, the check's cost beside
    // BM_WriteProgram_Excellon_WithoutCheck).
    if (quick_open_ != 0) {
      // Only "none" and "more than 15" count: sixteen characters hold no more than 15 digits.
      auto significance = [](QuickNumber& number) {
        const char* q = number.begin;
        while (q != number.end && *q == '0') ++q;
        number.significant = q != number.end;
      };
      significance(a);
      causes = line_causes_ | QuickCauses(a);
      if (both) {
        significance(b);
        causes |= QuickCauses(b);
      }
    }
  } else {
    if (!ReadQuickNumber(p + 1, end, a)) return false;
    both = a.end != end;
    if (both) {
      if (first != 'X' || *a.end != 'Y' || !ReadQuickNumber(a.end + 1, end, b) || b.end != end)
        return false;
    }
    causes = line_causes_ | QuickCauses(a);
    if (both) causes |= QuickCauses(b);
  }
  if (open_width_ != 0 && (OpensZeros(a) || (both && OpensZeros(b)))) return false;
  const bool has_x = first == 'X', has_y = first == 'Y' || both;
  if (has_x && !has_y) {
    // The X text, from the X at position 1, is cut to the width left of the last Y.
    const long long width = ClassicExcellonReader::CutWidth(1, y_position_);
    if (ClassicExcellonReader::CutsShort(width, a.end - a.begin)) causes |= Bit(kCutShort);
  }
  if (pristine_) {
    // A coordinate the line leaves out is the classic reading's carried text.
    auto desync = [&](unsigned cause, std::size_t at) {
      if (cause == 0) cause = Bit(kStops), at = line;
      if ((causes & cause) == 0) ReportCauses(cause, at);
    };
    if (!has_y && !y_synced_) desync(y_desync_, y_desync_line_);
    if (!has_x && !x_synced_) desync(x_desync_, x_desync_line_);
  }
  if (causes & ~reported()) ReportCauses(causes, line);

  // The texts stay where they are until the window ends (EndWindow) or a line is read by both
  // readings (SlowLine), which take them into the classic scans' state.
  if (has_x) {
    x_quick_ = {a.begin, static_cast<std::size_t>(a.end - a.begin)};
    x_synced_ = true;
    x_position_ = 1;
  }
  if (has_y) {
    const QuickNumber& y = both ? b : a;
    y_quick_ = {y.begin, static_cast<std::size_t>(y.end - y.begin)};
    y_synced_ = true;
    y_position_ = both ? (a.end - p) + 1 : 1;
  }
  return true;
}

}  // namespace velkaro
