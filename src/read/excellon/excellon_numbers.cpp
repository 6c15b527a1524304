#include "read/excellon/excellon_numbers.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "core/error.h"
#include "core/number_tables.h"

namespace velkaro {

namespace {

using Int = __int128;

constexpr int kMaxScale = 13;
constexpr int kMaxSignificant = 18;
constexpr int kMaxDecimals = 12;

constexpr Int Power10(int k) {
  Int p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}
constexpr Int kLimit = Power10(28);

[[noreturn]] void Overflow() {
  throw Error(messages::kOverflow);
}

Int Magnitude(Int v) {
  return v < 0 ? -v : v;
}

// Whether a mantissa fits 64 bits, where division by ten is a multiplication: the usual
// coordinates do, and 128-bit divisions are library calls.
bool Small(Int v) {
  return v > -static_cast<Int>(1'000'000'000'000'000'000LL) &&
         v < static_cast<Int>(1'000'000'000'000'000'000LL);
}

// m * 10^k within the limit, or overflow.
Int Scaled(Int m, int k) {
  for (int i = 0; i < k; ++i) {
    if (Magnitude(m) >= kLimit / 10) Overflow();
    m *= 10;
  }
  return m;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

ExactDecimal Normalized(ExactDecimal value) {
  if (value.mantissa == 0) return {0, 0};
  if (Small(value.mantissa)) {
    long long m = static_cast<long long>(value.mantissa);
    while (value.scale > 0 && m % 10 == 0) {
      m /= 10;
      --value.scale;
    }
    value.mantissa = m;
    return value;
  }
  while (value.scale > 0 && value.mantissa % 10 == 0) {
    value.mantissa /= 10;
    --value.scale;
  }
  return value;
}

ExactDecimal Add(ExactDecimal a, ExactDecimal b) {
  if (a.mantissa == 0) return Normalized(b);  // an absolute coordinate without an offset
  if (b.mantissa == 0) return Normalized(a);
  const int scale = a.scale > b.scale ? a.scale : b.scale;
  const Int sum = Scaled(a.mantissa, scale - a.scale) + Scaled(b.mantissa, scale - b.scale);
  if (Magnitude(sum) >= kLimit) Overflow();
  return Normalized({sum, scale});
}

ExactDecimal InchesToMillimetres(ExactDecimal inches) {
  if (Small(inches.mantissa)) {  // below 10^18: times 254 stays far within the limit
    const Int mm = inches.mantissa * 254;
    return Normalized({mm, inches.scale + 1});
  }
  inches = Normalized(inches);
  if (Magnitude(inches.mantissa) >= kLimit / 254) Overflow();
  ExactDecimal mm{inches.mantissa * 254, inches.scale + 1};
  mm = Normalized(mm);
  if (mm.scale > kMaxScale) Overflow();  // not reached: readings keep 12 decimals at most
  return mm;
}

// The digits of the magnitude are split eight (or sixteen) at once by EightDigits, and the
// whole digits and the decimals cut out of them by shifts and stored eight (sixteen) bytes at
// a time: no loop and no division by a variable (SWAR; bench/README.md, BM_Read_Excellon_Full).
bool FormatExactSmall(bool negative, std::uint64_t magnitude, int scale, NumberText& out) {
  constexpr std::uint64_t kLimit15 = 1'000'000'000'000'000ULL;
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
  if (magnitude >= kLimit15 || scale < 0 || scale > 15) return false;
  if (magnitude == 0) {
    out.chars[0] = '0';
    out.size = 1;
    return true;
  }
  if (scale > 0 && magnitude % 10 == 0) return false;
  const int sign = negative ? 1 : 0;
  out.chars[0] = '-';  // stored over where there is no sign
  char* const at = out.chars.data() + sign;
  if (magnitude < 100'000'000 && scale <= 8) {
    // Digit values, the first of eight (leading zeros included) in the lowest byte.
    const std::uint64_t values = detail::EightDigits(static_cast<std::uint32_t>(magnitude));
    const std::uint64_t characters = values | kZeros;
    const int leading = std::countr_zero(values) / 8;
    const int count = 8 - leading;  // significant digits
    if (scale == 0) {
      const std::uint64_t text = characters >> (8 * leading);
      std::memcpy(at, &text, 8);
      out.size = static_cast<std::uint8_t>(sign + count);
      return true;
    }
    std::uint64_t whole = '0';
    int width = 1;
    if (count > scale) {  // at most 7 whole digits
      width = count - scale;
      whole = (characters >> (8 * leading)) & ((std::uint64_t{1} << (8 * width)) - 1);
    }
    // The decimals are the last `scale` of the eight digits, their leading zeros included.
    const std::uint64_t decimals = characters >> (8 * (8 - scale));
    std::memcpy(at, &whole, 8);
    at[width] = '.';
    std::memcpy(at + width + 1, &decimals, 8);
    out.size = static_cast<std::uint8_t>(sign + width + 1 + scale);
    return true;
  }
  // The same over sixteen digits: at most 15 significant, so that every store stays in `out`.
  using U128 = unsigned __int128;
  const std::uint64_t high =
      detail::EightDigits(static_cast<std::uint32_t>(magnitude / 100'000'000));
  const std::uint64_t low =
      detail::EightDigits(static_cast<std::uint32_t>(magnitude % 100'000'000));
  const U128 characters = (static_cast<U128>(low | kZeros) << 64) | (high | kZeros);
  const int leading = high != 0 ? std::countr_zero(high) / 8 : 8 + std::countr_zero(low) / 8;
  const int count = 16 - leading;
  if (scale == 0) {
    detail::Store16(at, characters >> (8 * leading));
    out.size = static_cast<std::uint8_t>(sign + count);
    return true;
  }
  U128 whole = '0';
  int width = 1;
  if (count > scale) {  // at most 14 whole digits
    width = count - scale;
    whole = (characters >> (8 * leading)) & ((static_cast<U128>(1) << (8 * width)) - 1);
  }
  detail::Store16(at, whole);
  at[width] = '.';
  detail::Store16(at + width + 1, characters >> (8 * (16 - scale)));
  out.size = static_cast<std::uint8_t>(sign + width + 1 + scale);
  return true;
}

NumberText FormatExact(ExactDecimal value) {
  value = Normalized(value);
  NumberText out;
  if (Small(value.mantissa)) {
    // The usual number: its digits in one go, the point put in.
    const long long m = static_cast<long long>(value.mantissa);
    const unsigned long long magnitude = m < 0 ? 0ULL - static_cast<unsigned long long>(m) : m;
    if (FormatExactSmall(m < 0, magnitude, value.scale, out)) return out;
    char digits[24];
    const int count =
        static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    char* p = out.chars.data();
    if (m < 0) *p++ = '-';
    const int scale = value.scale;
    if (scale == 0) {
      std::memcpy(p, digits, static_cast<std::size_t>(count));
      p += count;
    } else if (scale >= count) {
      *p++ = '0';
      *p++ = '.';
      for (int k = scale; k > count; --k) *p++ = '0';
      std::memcpy(p, digits, static_cast<std::size_t>(count));
      p += count;
    } else {
      std::memcpy(p, digits, static_cast<std::size_t>(count - scale));
      p += count - scale;
      *p++ = '.';
      std::memcpy(p, digits + count - scale, static_cast<std::size_t>(scale));
      p += scale;
    }
    out.size = static_cast<std::uint8_t>(p - out.chars.data());
    return out;
  }
  char digits[40];
  int count = 0;
  Int m = Magnitude(value.mantissa);
  if (Small(m)) {
    unsigned long long small = static_cast<unsigned long long>(m);
    do {
      digits[count++] = static_cast<char>('0' + small % 10);
      small /= 10;
    } while (small != 0);
  } else {
    do {
      digits[count++] = static_cast<char>('0' + static_cast<int>(m % 10));
      m /= 10;
    } while (m != 0);
  }
  // digits holds the magnitude's digits from the last; the point stands `scale` from the end.
  char* p = out.chars.data();
  if (value.mantissa < 0) *p++ = '-';
  if (value.scale >= count) {
    *p++ = '0';
    *p++ = '.';
    for (int k = value.scale; k > count; --k) *p++ = '0';
    for (int k = count - 1; k >= 0; --k) *p++ = digits[k];
  } else {
    for (int k = count - 1; k >= 0; --k) {
      *p++ = digits[k];
      if (k == value.scale && k != 0) *p++ = '.';
    }
  }
  out.size = static_cast<std::uint8_t>(p - out.chars.data());
  return out;
}

bool HasPoint(std::string_view text) {
  return text.find('.') != std::string_view::npos;
}

ExactDecimal ReadExcellonNumber(std::string_view text, ExcellonFormat::Zeros zeros, int integer,
                                int decimals, bool* short_of_width) {
  if (short_of_width) *short_of_width = false;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const whole_begin = p;
  while (p != end && IsDigit(*p)) ++p;
  const char* const whole_end = p;
  const char* fraction_begin = p;
  const char* fraction_end = p;
  const bool point = p != end && *p == '.';
  if (point) {
    fraction_begin = ++p;
    while (p != end && IsDigit(*p)) ++p;
    fraction_end = p;
  }
  // As the classic parser: something after the sign, and nothing but digits and one point.
  if (p != end || p == whole_begin) throw Error(messages::NotAFloat(text));

  unsigned long long digits_value = 0;  // at most 18 digits: 64 bits hold them
  int significant = 0;
  auto take = [&](const char* from, const char* to) {
    for (const char* d = from; d != to; ++d) {
      if (significant == 0 && *d == '0') continue;
      if (++significant > kMaxSignificant) throw Error(messages::TooManyDigits(text));
      digits_value = digits_value * 10 + static_cast<unsigned>(*d - '0');
    }
  };
  ExactDecimal value;
  if (point) {
    while (fraction_end != fraction_begin && fraction_end[-1] == '0') --fraction_end;
    const int fraction = static_cast<int>(fraction_end - fraction_begin);
    if (fraction > kMaxDecimals) throw Error(messages::TooManyDigits(text));
    take(whole_begin, whole_end);
    take(fraction_begin, fraction_end);
    value = {static_cast<Int>(digits_value), fraction};
  } else {
    const int count = static_cast<int>(whole_end - whole_begin);
    take(whole_begin, whole_end);
    const Int mantissa = static_cast<Int>(digits_value);
    switch (zeros) {
      case ExcellonFormat::Zeros::Decimal:
        value = {mantissa, 0};
        break;
      case ExcellonFormat::Zeros::Trailing:
        if (short_of_width) *short_of_width = count < integer + decimals;
        value = {mantissa, decimals};
        break;
      case ExcellonFormat::Zeros::Leading: {
        // Zeros alone are 0 at any length; other digits beyond the format are a contradiction.
        if (count > integer + decimals && mantissa != 0)
          throw Error(messages::BeyondFormat(text, integer, decimals));
        if (short_of_width) *short_of_width = count < integer + decimals;
        // The point stands after `integer` digits: count - integer of them are decimals.
        const int scale = count - integer;
        value =
            scale >= 0 ? ExactDecimal{mantissa, scale} : ExactDecimal{Scaled(mantissa, -scale), 0};
        break;
      }
    }
  }
  if (negative) value.mantissa = -value.mantissa;
  return Normalized(value);
}

namespace messages {
// Built by appending: g++ 12 takes "'" + std::string(...) for an overlapping copy at -O3
// (-Wrestrict, a false alarm).
std::string TooManyDigits(std::string_view text) {
  std::string message = "'";
  message.append(text).append(kTooManyDigitsSuffix);
  return message;
}
std::string BadRepeat(std::string_view text) {
  std::string message = "'R";
  message.append(text).append(kBadRepeatSuffix);
  return message;
}
std::string BeyondFormat(std::string_view text, int integer, int decimals) {
  std::string message = "'";
  message.append(text).append(kBeyondFormatInfix);
  message.append(std::to_string(integer)).append(":").append(std::to_string(decimals));
  return message.append(" allows");
}
}  // namespace messages

}  // namespace velkaro
