// The full Excellon reading's short path: the usual hole line ("X170198Y161766", "X..", "Y..",
// integers by the zeros rule) read in 64-bit integers and formatted from them, to the position
// and texts the general path (ReadLine, ReadExcellonNumber) gives; anything else it leaves to
// that path. The excellon_full and excellon_same fuzz targets and tests/excellon_full_test.cpp
// hold the two to the same bytes. Included by excellon_full.cpp alone, so that it inlines there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "read/excellon/excellon_full.h"
#include "read/sixteen_chars.h"

namespace velkaro {

namespace {

// 10^k for k of -20 to 20, as a double: the same value wherever a raw extent is worked out.
double Power10(int k) {
  static constexpr auto kPowers = [] {
    std::array<double, 41> powers{};
    double p = 1;
    for (int i = 20; i <= 40; ++i, p *= 10) powers[static_cast<std::size_t>(i)] = p;
    p = 1;
    for (int i = 20; i >= 0; --i, p /= 10) powers[static_cast<std::size_t>(i)] = p;
    return powers;
  }();
  return kPowers[static_cast<std::size_t>(k + 20)];
}

// Whether a line of 8 to 16 characters is "X<digits>Y<digits>" or "[XY]<digits>" with at most
// 8 digits a number, judged 16 characters at once (the first eight and the last eight,
// overlapping); `y` is where the Y of two numbers stands, 0 for one number.
bool QuickDigits(const char* p, std::size_t n, std::size_t& y) {
  if (n < 8 || n > 16) return false;
  const SixteenChars line(p, n);
  const std::uint32_t digits = line.Mask(line.Digits());
  const std::uint32_t ys = line.Mask(line.Equal('Y'));
  if (((digits | ys) | 1u) != (1u << n) - 1) return false;
  const std::uint32_t rest = ys & ~1u;
  if (rest == 0) {
    y = 0;
    return n <= 9;
  }
  if (p[0] != 'X' || (rest & (rest - 1)) != 0) return false;
  y = static_cast<std::size_t>(std::countr_zero(rest));
  return y >= 2 && y <= 9 && n - y >= 2 && n - y <= 9;
}

// The value of the 1 to 8 digits from `begin` to `end` of a line of at least 8 characters: the
// eight characters ending with them (or the first eight) read at once, the characters before
// them made zeros, and the digits combined pairwise in one register: three multiplications
// instead of one a digit (SWAR; bench/README.md, BM_Read_Excellon_Full).
std::uint64_t EightDigitsValue(const char* p, std::size_t begin, std::size_t end) {
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  std::uint64_t word;
  if (end >= 8) {
    std::memcpy(&word, p + end - 8, 8);
  } else {
    std::memcpy(&word, p, 8);
    word <<= 8 * (8 - end);
  }
  const std::size_t count = end - begin;  // 1 to 8; the first digit in byte 8 - count
  const std::uint64_t before = count == 8 ? 0 : ~0ULL >> (8 * count);
  word = ((word & ~before) | (kZeros & before)) - kZeros;
  word = word * 10 + (word >> 8);
  return (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

}  // namespace

// Whether the usual hole line may be read quickly in this state: in the body, drilling, at
// absolute coordinates without an offset, by an integer rule, nothing waiting to be announced and
// every finding a number could raise here raised already (but that of a short number, which
// QuickHole weighs per line).
bool ExcellonFullReader::QuickReady() const {
  return part_ == Part::Body && !ended_ && !route_ && !down_ && !incremental_ && !has_offset() &&
         zeros_ != ExcellonFormat::Zeros::Decimal && pending_.empty() &&
         (units_stated_ || findings_.reported(Finding::kUnitsAssumed)) &&
         (digits_stated_ || findings_.reported(Finding::kFormatAssumed));
}

// The usual hole, "X<integer>Y<integer>", "X<integer>" or "Y<integer>", in a state QuickReady
// allows: each number read in one pass into 64 bits, converted and normalised there and
// formatted from the integers (FormatExactSmall), to the position and texts the long way
// gives. False for anything else, which Read takes the long way.
bool ExcellonFullReader::QuickHole(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  if (n < 2 || (p[0] != 'X' && p[0] != 'Y')) return false;
  const bool leading = zeros_ == ExcellonFormat::Zeros::Leading;
  const bool inch = units_ == ExcellonFormat::Units::Inch;
  const int width = integer_ + decimals_;
  bool short_of_width = false;
  struct Value {
    std::uint64_t magnitude = 0;
    int scale = 0;
    bool negative = false;
    std::uint64_t digits = 0;  // the integer as written, and its count of digits
    int count = 0;
  };
  // `count` digits of value m, at most 16 (so that times 254 they stay in 64 bits) and by LZ at
  // most the format's, as a magnitude in units of 10^-scale millimetres without trailing zeros.
  auto convert = [&](std::uint64_t m, int count, Value& value) {
    if (count == 0 || count > 16 || (leading && count > width)) return false;
    short_of_width |= count < width;
    value.digits = m;
    value.count = count;
    int scale = decimals_;
    if (leading) {
      scale = count - integer_;
      for (; scale < 0; ++scale) m *= 10;
    }
    if (inch) {
      m *= 254;
      ++scale;
    }
    if (m == 0) scale = 0;
    while (scale > 0 && m % 10 == 0) {
      m /= 10;
      --scale;
    }
    value.magnitude = m;
    value.scale = scale;
    return true;
  };
  Value a, b;
  bool both = false;
  std::size_t y = 0;
  if (QuickDigits(p, n, y)) {
    // Digits only, at most 8 a number: each number's value by EightDigitsValue.
    both = y != 0;
    const std::size_t a_end = both ? y : n;
    if (!convert(EightDigitsValue(p, 1, a_end), static_cast<int>(a_end - 1), a)) return false;
    if (both && !convert(EightDigitsValue(p, y + 1, n), static_cast<int>(n - y - 1), b))
      return false;
  } else {
    // Signs, longer numbers, shorter lines: one character at a time.
    auto number = [&](std::size_t& i, Value& value) {
      if (i < n && (p[i] == '-' || p[i] == '+')) value.negative = p[i++] == '-';
      const std::size_t start = i;
      std::uint64_t m = 0;
      while (i < n && static_cast<unsigned char>(p[i] - '0') < 10)
        m = m * 10 + static_cast<unsigned char>(p[i++] - '0');
      return convert(m, static_cast<int>(i - start), value);
    };
    std::size_t i = 1;
    if (!number(i, a)) return false;
    both = p[0] == 'X' && i < n && p[i] == 'Y';
    if (both) {
      ++i;
      if (!number(i, b)) return false;
    }
    if (i != n) return false;
  }
  // A short number whose shape may decide the zeros, or whose note is due, goes the long way.
  if (short_of_width && !zeros_stated_ &&
      (!zeros_decided_ || (!leading && !findings_.reported(Finding::kZerosAssumed))))
    return false;
  auto position = [](const Value& v, ExactDecimal& at, NumberText& at_text) {
    const auto m = static_cast<long long>(v.magnitude);
    at = {v.negative ? -m : m, v.scale};
    if (!FormatExactSmall(v.negative, v.magnitude, v.scale, at_text)) at_text = FormatExact(at);
  };
  if (guessing_) {
    // The raw positions as RawOf gives them, then the extents (Visit).
    auto raw = [](const Value& v) {
      const double n = v.negative ? -static_cast<double>(v.digits) : static_cast<double>(v.digits);
      return Raw{n, n * Power10(-v.count)};
    };
    if (p[0] == 'X') {
      raw_x_ = raw(a);
      if (both) raw_y_ = raw(b);
    } else {
      raw_y_ = raw(a);
    }
    integer_seen_ = true;
    VisitRaw();
  }
  facts_.kind = LineKind::Holes;
  facts_.integer = true;
  facts_.short_of_width = short_of_width;
  if (p[0] == 'X') {
    position(a, x_, x_text_);
    if (both) {
      position(b, y_, y_text_);
    } else {
      y_text_ = FormatExact(y_);
    }
  } else {
    x_text_ = FormatExact(x_);
    position(a, y_, y_text_);
  }
  DrillHit hit{{Number::Written(x_text_), Number::Written(y_text_)}, std::nullopt};
  if (selected_known_) hit.diameter = Number::Written(selected_);
  writer_.Drill(hit);
  return true;
}

}  // namespace velkaro
