// FormatNumber and FormatInteger: Extended values and 32-bit integers written as text.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/number_tables.h"
#include "core/numbers.h"

namespace velkaro {

using detail::EightDigits;
using detail::IsDigit;
using detail::Store16;

namespace {

// Base^0 .. Base^(N-1), each exact in 64 bits.
template <std::uint64_t Base, std::size_t N>
constexpr std::array<std::uint64_t, N> kPowers = [] {
  std::array<std::uint64_t, N> p{};
  std::uint64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= Base;
  }
  return p;
}();

constexpr const auto& kPow5 = kPowers<5, 28>;

constexpr std::uint64_t kTen15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;
constexpr std::uint64_t kTen18 = 1'000'000'000'000'000'000ULL;

// Rounds m * 2^e * 10^s to the nearest integer, ties to even, exactly; false when the operands
// fall outside what 128-bit arithmetic holds (the caller then takes the slow path). A quotient
// of 10^18 or more comes back as 10^18.
bool ScaleExact(std::uint64_t m, int e, int s, std::uint64_t& q) {
  using U128 = unsigned __int128;
  if (s > 27 || s < -27) return false;
  U128 num, den;
  if (s >= 0) {  // m * 5^s * 2^(e+s)
    num = static_cast<U128>(m) * kPow5[s];
    const int shift = e + s;
    if (shift >= 0) {
      if (shift > 0 || num >= kTen18) {  // too large for 18 digits: the caller moves on
        q = kTen18;
        return true;
      }
      q = static_cast<std::uint64_t>(num);
      return true;
    }
    if (-shift >= 127) {
      q = 0;
      return true;
    }
    // The usual case: a division by a power of two is a shift. Adding half less one, and one
    // more when the quotient is odd, rounds to nearest with ties to even (num < 2^127: no carry).
    const int k = -shift;
    const U128 odd = (num >> k) & 1;
    const U128 quotient = (num + ((static_cast<U128>(1) << (k - 1)) - 1) + odd) >> k;
    q = quotient >= kTen18 ? kTen18 : static_cast<std::uint64_t>(quotient);
    return true;
  }
  // m * 2^(e+s) / 5^-s
  const int shift = e + s;
  if (shift >= 0) {
    if (shift > 63) return false;
    num = static_cast<U128>(m) << shift;
    den = kPow5[-s];
  } else {
    if (-shift > 64) return false;
    num = m;
    den = static_cast<U128>(kPow5[-s]) << -shift;
  }
  U128 quotient = num / den;
  const U128 twice_rest = (num % den) * 2;
  if (twice_rest > den || (twice_rest == den && (quotient & 1))) ++quotient;
  q = quotient >= kTen18 ? kTen18 : static_cast<std::uint64_t>(quotient);
  return true;
}

// The fields of an Extended, read from its bits: the library's classification, frexp and ldexp
// cost more than the whole fast path (with the digits by exact 128-bit scaling and whole
// registers below: BM_FormatNumber 170 -> 25 ns).
struct ExtendedBits {
  std::uint64_t significand;  // with the explicit integer bit
  int biased_exponent;        // 0 for zero and subnormals, 0x7FFF for infinities and NaN
  bool negative;
};

ExtendedBits BitsOf(Extended value) {
  static_assert(sizeof(Extended) >= 10);
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  ExtendedBits bits{};
  std::uint16_t sign_exponent = 0;
  std::memcpy(&bits.significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  bits.biased_exponent = sign_exponent & 0x7FFF;
  bits.negative = (sign_exponent & 0x8000) != 0;
  return bits;
}

// The 18 significant digits of a finite nonzero magnitude, rounded to nearest with ties to
// even: magnitude ~ q * 10^(d - 17) with 10^17 <= q < 10^18.
void EighteenDigits(const ExtendedBits& bits, Extended magnitude, std::uint64_t& q, int& d) {
  // magnitude = m * 2^e with the top bit of m set (subnormals shifted up).
  std::uint64_t m = bits.significand;
  int e = (bits.biased_exponent == 0 ? 1 : bits.biased_exponent) - 16383 - 63;
  const int unused = std::countl_zero(m);
  m <<= unused;
  e -= unused;
  // magnitude lies in [2^b, 2^(b+1)), so its decimal exponent is floor(b log10 2) or one more.
  const long long b = e + 63;
  d = static_cast<int>((b * 1292913986LL) >> 32);  // floor(b log10 2), or one less
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (!ScaleExact(m, e, 17 - d, q)) break;
    if (q >= kTen18) {
      ++d;
    } else if (q < kTen17) {
      --d;
    } else {
      return;
    }
  }
  // Far from 1: the library's exact conversion, "d.ddddddddddddddddde[+-]x".
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
  q = 0;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (IsDigit(*p)) q = q * 10 + static_cast<std::uint64_t>(*p - '0');
  std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, d);
}

// The 15 digits of 10^14 <= q < 10^15 as characters, the first in the lowest byte, with how
// many of them end the number as zeros (at most 14, as the first is never 0).
struct Digits {
  unsigned __int128 characters;
  int trailing_zeros;
};

Digits FifteenDigits(std::uint64_t q) {
  constexpr std::uint64_t kZeros = 0x3030303030303030ULL;  // "00000000"
  const std::uint64_t first = EightDigits(static_cast<std::uint32_t>(q / 100'000'000)) >> 8;
  const std::uint64_t last = EightDigits(static_cast<std::uint32_t>(q % 100'000'000));
  // Digit values: a zero digit is a zero byte, so the trailing zeros are leading zero bits.
  const int trailing =
      last != 0 ? std::countl_zero(last) / 8 : 8 + (std::countl_zero(first) - 8) / 8;
  return {(static_cast<unsigned __int128>(last | kZeros) << 56) | (first | (kZeros >> 8)),
          trailing};
}

constexpr std::array<std::uint64_t, 10> kPow10 = [] {
  std::array<std::uint64_t, 10> p{};
  std::uint64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

// A finite nonzero magnitude below 10^15 times 10^s (0 <= s <= 9), rounded to the nearest
// integer with ties to even, exactly: m * 5^s * 2^(e+s) with m < 2^64 and 5^s < 2^21, so the
// product stays below 2^85 and the power of two is always a right shift (e <= -14 here).
unsigned __int128 ScaledMagnitude(const ExtendedBits& bits, int s) {
  using U128 = unsigned __int128;
  std::uint64_t m = bits.significand;
  int e = (bits.biased_exponent == 0 ? 1 : bits.biased_exponent) - 16383 - 63;
  const int unused = std::countl_zero(m);
  m <<= unused;
  e -= unused;
  const U128 num = static_cast<U128>(m) * kPow5[s];
  const int k = -(e + s);
  if (k <= 0) return num << -k;  // not reached below 10^15; exact if it were
  if (k > 86) return 0;          // below a quarter: num < 2^85 <= 2^(k - 2)
  // Adding half less one, and one more when the quotient is odd, rounds to nearest, ties to
  // even, as ScaleExact does.
  const U128 odd = (num >> k) & 1;
  return (num + ((static_cast<U128>(1) << (k - 1)) - 1) + odd) >> k;
}

}  // namespace

NumberText FormatNumber(Extended value) {
  // The digits are written as whole registers: every case below stays within the 32 bytes.
  NumberText out;
  char* p = out.chars.data();
  const ExtendedBits bits = BitsOf(value);
  if (bits.biased_exponent == 0x7FFF) {
    if ((bits.significand << 1) != 0) {
      std::memcpy(p, "NAN", 3);
      p += 3;
    } else {
      if (bits.negative) *p++ = '-';
      std::memcpy(p, "INF", 3);
      p += 3;
    }
  } else if (bits.significand == 0) {  // either zero
    *p++ = '0';
  } else {
    if (bits.negative) *p++ = '-';
    std::uint64_t q18 = 0;
    int d = 0;
    EighteenDigits(bits, std::fabs(value), q18, d);
    // 18 digits to 15: a 16th digit of 5 or more rounds up, whatever follows.
    std::uint64_t q = (q18 + 500) / 1000;
    if (q == kTen15) {
      q /= 10;
      ++d;
    }
    const Digits digits = FifteenDigits(q);
    const int count = 15 - digits.trailing_zeros;
    const int e = d + 1;  // value = 0.d1..dn * 10^e
    if (e >= -3 && e <= 0) {
      std::memcpy(p, "0.000", 5);
      p += 2 - e;
      Store16(p, digits.characters);
      p += count;
    } else if (e >= 1 && e <= 15) {
      // The digits after the n-th are zeros, so the first e digits are the integral part.
      Store16(p, digits.characters);
      p += e;
      if (count > e) {
        *p++ = '.';
        Store16(p, digits.characters >> (8 * e));
        p += count - e;
      }
    } else {
      *p++ = static_cast<char>(digits.characters);
      if (count > 1) {
        *p++ = '.';
        Store16(p, digits.characters >> 8);
        p += count - 1;
      }
      *p++ = 'E';
      if (d < 0) *p++ = '-';
      p = std::to_chars(p, out.chars.data() + out.chars.size(), d < 0 ? -d : d).ptr;
    }
  }
  out.size = static_cast<std::uint8_t>(p - out.chars.data());
  return out;
}

namespace {

// The plain text of a magnitude times 10^decimals already rounded to the integer `scaled`
// (nonzero), with its sign.
NumberText ScaledText(unsigned __int128 scaled, bool negative, int decimals) {
  NumberText out;
  char* p = out.chars.data();
  const std::uint64_t unit = kPow10[decimals];
  if (negative) *p++ = '-';
  // Integral part and fraction of the scaled integer; the wide division only past 2^64.
  std::uint64_t integral, fraction;
  if ((scaled >> 64) == 0) {
    const auto narrow = static_cast<std::uint64_t>(scaled);
    integral = narrow / unit;
    fraction = narrow % unit;
  } else {
    integral = static_cast<std::uint64_t>(scaled / unit);
    fraction = static_cast<std::uint64_t>(scaled % unit);
  }
  p = std::to_chars(p, out.chars.data() + out.chars.size(), integral).ptr;  // at most 16 digits
  if (fraction != 0) {
    *p++ = '.';
    if (decimals <= 8) {
      // The fraction's digits left-aligned in eight lanes: the trailing zeros are the top lanes.
      const std::uint64_t lanes =
          EightDigits(static_cast<std::uint32_t>(fraction * kPow10[8 - decimals]));
      const std::uint64_t characters = lanes | 0x3030303030303030ULL;
      std::memcpy(p, &characters, 8);  // room: at most "-", 16 digits and "." come before
      p += 8 - std::countl_zero(lanes) / 8;
    } else {
      char digits[9];
      for (int k = 8; k >= 0; --k, fraction /= 10)
        digits[k] = static_cast<char>('0' + fraction % 10);
      int count = 9;
      while (digits[count - 1] == '0') --count;
      std::memcpy(p, digits, static_cast<std::size_t>(count));
      p += count;
    }
  }
  out.size = static_cast<std::uint8_t>(p - out.chars.data());
  return out;
}

NumberText ZeroText() {
  NumberText out;
  out.chars[0] = '0';
  out.size = 1;
  return out;
}

// FormatPlain's text; `scaled` receives the magnitude times 10^decimals as written, `negative`
// its sign and `unit` 10^decimals.
NumberText PlainText(Extended value, int max_decimals, unsigned __int128& scaled, bool& negative,
                     std::uint64_t& unit) {
  if (std::isnan(value)) detail::FailNotFinite(value);
  if (!(std::fabs(value) < 1e15L)) detail::FailNotFinite(std::numeric_limits<Extended>::infinity());
  const int decimals = max_decimals < 0 ? 0 : max_decimals > 9 ? 9 : max_decimals;
  const ExtendedBits bits = BitsOf(value);
  scaled = bits.significand == 0 ? 0 : ScaledMagnitude(bits, decimals);
  negative = bits.negative;
  unit = kPow10[decimals];
  if (scaled == 0) return ZeroText();  // either zero, and whatever rounds to it: never "-0"
  return ScaledText(scaled, bits.negative, decimals);
}

constexpr const auto& kPow10To18 = kPowers<10, 19>;

}  // namespace

NumberText FormatPlain(Extended value, int max_decimals) {
  unsigned __int128 scaled;
  bool negative;
  std::uint64_t unit;
  return PlainText(value, max_decimals, scaled, negative, unit);
}

NumberText FormatPlain(Extended value, int max_decimals, Extended& written) {
  unsigned __int128 scaled;
  bool negative;
  std::uint64_t unit;
  const NumberText text = PlainText(value, max_decimals, scaled, negative, unit);
  if (scaled < kTen18 * 10) {
    written = PlainDigits{static_cast<std::uint64_t>(scaled), unit, negative}.Value();
  } else {
    written = ParseNumber(text);
  }
  return text;
}

bool FormatPlainText(std::string_view text, int max_decimals, NumberText& out,
                     PlainDigits& written) {
  const int decimals = max_decimals < 0 ? 0 : max_decimals > 9 ? 9 : max_decimals;
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  const char* const digits = p;
  // The integral digits and the first `decimals` of the fraction as one integer; at most 18
  // digits in all.
  std::uint64_t kept = 0;
  int integral = 0, fraction = 0;
  // (A longer text wraps `kept` around before it is declined below.)
  for (; p != end && IsDigit(*p); ++p) kept = kept * 10 + static_cast<std::uint64_t>(*p - '0');
  integral = static_cast<int>(p - digits);
  // 10^15 or more is FormatPlain's overflow.
  if (integral == 0 || integral > 15 || integral + decimals > 18) return false;
  const char* dropped = nullptr;  // the first digit beyond `decimals`
  if (p != end && *p == '.') {
    const char* const first = ++p;
    const char* const limit = end - p > decimals ? p + decimals : end;
    for (; p != limit && IsDigit(*p); ++p) kept = kept * 10 + static_cast<std::uint64_t>(*p - '0');
    if (p == limit && p != end && IsDigit(*p)) {
      dropped = p;
      while (p != end && IsDigit(*p)) ++p;
    }
    fraction = static_cast<int>(p - first);
    if (fraction == 0 || integral + fraction > 18) return false;
  }
  if (p != end) return false;
  // Below 10^18 in units of 10^-max(fraction, decimals), the nearest Extended lies within
  // 0.06 of such a unit of the text's value, so the exact rounding of that Extended is the
  // rounding of the digits themselves, except on a tie of the digits dropped, where the
  // Extended's side of it decides.
  const bool integral_plain = integral == 1 || digits[0] != '0';  // no leading zero
  const std::uint64_t unit = kPow10[decimals];
  std::uint64_t scaled;
  if (dropped == nullptr) {
    scaled = kept * kPow10To18[decimals - fraction];
    // A text already as FormatPlain writes it (no leading zero, no trailing zero, no "-0") is
    // its own result.
    if (integral_plain && (fraction == 0 || end[-1] != '0') && (kept != 0 || !negative)) {
      std::memcpy(out.chars.data(), text.data(), text.size());  // at most 20 characters
      out.size = static_cast<std::uint8_t>(text.size());
      written = {scaled, unit, negative};
      return true;
    }
  } else {
    // Above, at or below half a unit of the last digit kept, by the dropped digits' text.
    bool above = *dropped > '5';
    if (*dropped == '5') {
      const char* q = dropped + 1;
      while (q != end && *q == '0') ++q;
      if (q == end) return false;  // a tie
      above = true;
    }
    scaled = kept + above;
    // The kept digits as the text has them, the last one raised where that carries no further,
    // the trailing zeros of the fraction dropped.
    const char* const last = dropped - 1 - (decimals == 0);  // the last digit kept
    if (scaled != 0 && integral_plain && !(above && *last == '9')) {
      char* const o = out.chars.data();
      const std::size_t size = static_cast<std::size_t>(last + 1 - text.data());
      std::memcpy(o, text.data(), size);  // at most 20 characters
      char* q = o + size;
      q[-1] = static_cast<char>(q[-1] + above);
      if (decimals > 0) {
        while (q[-1] == '0') --q;
        if (q[-1] == '.') --q;
      }
      out.size = static_cast<std::uint8_t>(q - o);
      written = {scaled, unit, negative};
      return true;
    }
  }
  out = scaled == 0 ? ZeroText() : ScaledText(scaled, negative, decimals);
  written = {scaled, unit, negative};
  return true;
}

NumberText FormatInteger(std::int32_t value) {
  NumberText out;
  const auto end = std::to_chars(out.chars.data(), out.chars.data() + out.chars.size(), value).ptr;
  out.size = static_cast<std::uint8_t>(end - out.chars.data());
  return out;
}

}  // namespace velkaro
