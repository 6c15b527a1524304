// The coordinate texts of the converters: thousandths (Excellon) and plotter units (HPGL).
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/number_tables.h"
#include "core/numbers.h"

namespace velkaro {

using detail::EightDigits;
using detail::IsDigit;
using detail::Store16;

namespace {

// An integer text, an optional sign and 1 to 18 digits, as sign and magnitude.
bool ReadPlainInteger(std::string_view text, bool& negative, std::uint64_t& magnitude) {
  const char* p = text.data();
  const char* const end = p + text.size();
  negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p == end || end - p > 18) return false;
  magnitude = 0;
  for (; p != end; ++p) {
    if (!IsDigit(*p)) return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  return true;
}

// The decimal magnitude / 10^Places, plainly, without trailing zeros ("0" for zero). Places is
// fixed, so every division here is by a constant (a multiplication), not the slow instruction;
// the usual text is put together in one register and stored at once, since a text stored a
// byte at a time and then read in words waits for the bytes (BM_FormatPlotterMillimetres: 22.6
// ns a value over scattered coordinates).
template <int Places>
void FormatDecimal(bool negative, std::uint64_t magnitude, NumberText& out) {
  static_assert(Places >= 1 && Places <= 8);
  constexpr std::uint64_t kScale = [] {
    std::uint64_t scale = 1;
    for (int k = 0; k < Places; ++k) scale *= 10;
    return scale;
  }();
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  if (magnitude == 0) {
    out.chars[0] = '0';
    out.size = 1;
    return;
  }
  const std::uint64_t whole = magnitude / kScale;
  const std::uint64_t fraction = magnitude % kScale;
  if (whole < 100'000'000) {
    // Digit values, the first in the lowest byte; leading zeros of the whole part dropped.
    const std::uint64_t whole_digits = EightDigits(static_cast<std::uint32_t>(whole));
    const int whole_zeros = whole == 0 ? 7 : std::countr_zero(whole_digits) / 8;
    const int whole_count = 8 - whole_zeros;
    const std::uint64_t fraction_digits =
        EightDigits(static_cast<std::uint32_t>(fraction)) >> (8 * (8 - Places));
    const int fraction_count =
        fraction == 0 ? 0 : Places - (std::countl_zero(fraction_digits) - 8 * (8 - Places)) / 8;
    const int size = negative + whole_count + (fraction_count != 0) + fraction_count;
    if (size <= 16) {
      auto characters = [](std::uint64_t digits, int count) {
        const std::uint64_t mask = count == 8 ? ~0ULL : (1ULL << (8 * count)) - 1;
        return static_cast<unsigned __int128>((digits | kZeros) & mask);
      };
      unsigned __int128 text = negative ? '-' : 0;
      int at = negative;
      text |= characters(whole_digits >> (8 * whole_zeros), whole_count) << (8 * at);
      at += whole_count;
      if (fraction_count != 0) {
        text |= static_cast<unsigned __int128>('.') << (8 * at);
        text |= characters(fraction_digits, fraction_count) << (8 * (at + 1));
      }
      Store16(out.chars.data(), text);
      out.size = static_cast<std::uint8_t>(size);
      return;
    }
  }
  char* p = out.chars.data();
  if (negative) *p++ = '-';
  p = std::to_chars(p, out.chars.data() + out.chars.size(), whole).ptr;
  if (fraction != 0) {
    char digits[Places];
    std::uint64_t rest = fraction;
    for (int k = Places - 1; k >= 0; --k, rest /= 10)
      digits[k] = static_cast<char>('0' + rest % 10);
    int count = Places;
    while (digits[count - 1] == '0') --count;
    *p++ = '.';
    std::memcpy(p, digits, static_cast<std::size_t>(count));
    p += count;
  }
  out.size = static_cast<std::uint8_t>(p - out.chars.data());
}

}  // namespace

// n / 1000 below 10^12 has at most 15 significant digits. The double x nearest to it (after the
// Extended division) lies within 1.2E-16 of it relatively, that is within 120 units of the 18th
// digit, so rounding x to 18 digits and then, half up, to 15 gives back the digits of n / 1000:
// the decimal itself, which FormatNumber writes plainly for every such value (0.001 and up).
// Dividing by 1000 moves the point three digits left, so the text is the digits themselves.
NumberText FormatThousandths(std::string_view text) {
  NumberText out;  // the one object returned: built where the caller receives it
  const char* digits = text.data();
  const char* const end = digits + text.size();
  bool negative = false;
  if (digits != end && (*digits == '-' || *digits == '+')) negative = *digits++ == '-';
  bool plain = digits != end && end - digits <= 18;
  for (const char* p = digits; plain && p != end; ++p) plain = IsDigit(*p);
  while (digits != end && *digits == '0') ++digits;  // leading zeros
  const auto count = static_cast<std::size_t>(end - digits);
  if (!plain || count > 15) {
    out = FormatNumber(StoreDouble(Divide(ParseNumber(text), 1000)));
    return out;
  }
  char* p = out.chars.data();
  if (count == 0) {
    *p++ = '0';
  } else {
    if (negative) *p++ = '-';
    // The last three digits (fewer in a short text) follow the point, less trailing zeros.
    const std::size_t whole = count > 3 ? count - 3 : 0;
    std::size_t fraction = count - whole;
    while (fraction != 0 && digits[whole + fraction - 1] == '0') --fraction;
    if (whole != 0) {
      std::memcpy(p, digits, whole);
      p += whole;
    } else {
      std::memcpy(p, "0.00", 5 - count);  // "0." and the zeros the digits do not fill
      p += 5 - count;
    }
    if (fraction != 0) {
      if (whole != 0) *p++ = '.';
      std::memcpy(p, digits + whole, fraction);
      p += fraction;
    }
  }
  out.size = static_cast<std::uint8_t>(p - out.chars.data());
  return out;
}

// Over this range PlotterToMillimetres formats as the exact product (the tests check every
// value).
NumberText FormatPlotterMillimetres(std::string_view text) {
  NumberText out;  // the one object returned: built where the caller receives it
  bool negative = false;
  std::uint64_t n = 0;
  if (ReadPlainInteger(text, negative, n) && n <= (negative ? 100'000u : 1'000'000u)) {
    FormatDecimal<7>(negative, n * 249'936, out);
  } else {
    out = FormatNumber(PlotterToMillimetres(text));
  }
  return out;
}

// A unit is 1/40 mm, so a value is units / 40 mm and the rest r of 40 adds r * 0.025: one
// of forty fractions, taken from a table rather than computed digit by digit.
NumberText FormatPlotterUnits(std::int64_t units) {
  struct Fraction {
    char chars[4] = {};
    std::uint8_t size = 0;
  };
  static constexpr auto kFractions = [] {
    std::array<Fraction, 40> table{};
    for (int r = 1; r < 40; ++r) {
      int thousandths = r * 25, size = 3;
      while (thousandths % 10 == 0) thousandths /= 10, --size;
      Fraction& f = table[static_cast<std::size_t>(r)];
      f.chars[0] = '.';
      for (int k = size; k >= 1; --k, thousandths /= 10)
        f.chars[k] = static_cast<char>('0' + thousandths % 10);
      f.size = static_cast<std::uint8_t>(size + 1);
    }
    return table;
  }();
  NumberText out;
  char* p = out.chars.data();
  const std::uint64_t magnitude =
      units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  if (units < 0) *p++ = '-';
  p = std::to_chars(p, out.chars.data() + out.chars.size(), magnitude / 40).ptr;
  const Fraction& fraction = kFractions[magnitude % 40];
  std::memcpy(p, fraction.chars, 4);  // room for 4 is left: at most 20 characters come before
  out.size = static_cast<std::uint8_t>(p - out.chars.data() + fraction.size);
  return out;
}

double PlotterToMillimetres(std::string_view text) {
  const Extended v = ParseNumber(text);
  const Extended a = Checked(v / 1000 * 25.4L);
  const Extended b = Checked(v / 1000 * 25.4L / 100 * 1.6L);
  return StoreDouble(Checked(a - b));
}

}  // namespace velkaro
