#include "core/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/error.h"

namespace velkaro {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10^k for k = 0..27: each is exact in Extended, since 5^27 < 2^64.
constexpr std::array<Extended, 28> kPow10 = [] {
  std::array<Extended, 28> p{};
  Extended v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

constexpr std::array<std::uint64_t, 28> kPow5 = [] {
  std::array<std::uint64_t, 28> p{};
  std::uint64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= 5;
  }
  return p;
}();

constexpr std::uint64_t kTen15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t kTen17 = 100'000'000'000'000'000ULL;
constexpr std::uint64_t kTen18 = 1'000'000'000'000'000'000ULL;

[[noreturn]] void NotAFloat(std::string_view text) { throw Error(messages::NotAFloat(text)); }

// Significant digits beyond this many are folded into one sticky digit before the slow path:
// the result stays within the last bit and no text, however long, costs more than this.
constexpr std::size_t kMaxSlowDigits = 40;

// Texts with more than 19 significant digits or a power of ten beyond +-27.
Extended ParseSlow(std::string_view text, std::string_view digits, long long power) {
  const long long magnitude = static_cast<long long>(digits.size()) - 1 + power;
  if (magnitude > 4933) NotAFloat(text);
  if (magnitude < -4960) return 0;  // below the smallest subnormal: underflow is no error
  std::string canonical(digits.substr(0, kMaxSlowDigits));
  if (digits.size() > kMaxSlowDigits) {
    power += static_cast<long long>(digits.size() - kMaxSlowDigits);
    if (digits.find_first_not_of('0', kMaxSlowDigits) != std::string_view::npos) {
      canonical += '1';
      --power;
    }
  }
  canonical += 'e';
  canonical += std::to_string(power);
  Extended value = 0;
  const auto [ptr, ec] =
      std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude > 0) NotAFloat(text);
    // Underflow: scale down in exact steps; the result is a subnormal or zero.
    value = 0;
    for (char d : canonical.substr(0, canonical.find('e'))) value = value * 10 + (d - '0');
    for (long long p = power; p < 0; p += 27) value /= kPow10[std::min(-p, 27LL)];
  }
  return value;
}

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
// cost more than the whole fast path.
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

// The eight decimal digits of v < 10^8, leading zeros included, one per byte (0 to 9, not yet
// characters) with the first digit in the lowest byte: the halves, quarters and eighths of the
// number are split in all lanes of one register at once, with multiplications for divisions.
std::uint64_t EightDigits(std::uint32_t v) {
  // Two lanes of 32 bits: the first four digits and the last four.
  const std::uint64_t fours = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  // Four lanes of 16 bits: each four-digit lane split by 100 (x * 10486 >> 20 is x / 100 here).
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t twos = hundreds | ((fours - hundreds * 100) << 16);
  // Eight lanes of 8 bits: each two-digit lane split by 10 (x * 103 >> 10 is x / 10 here).
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((twos - tens * 10) << 8);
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
  const int trailing = last != 0 ? std::countl_zero(last) / 8 : 8 + (std::countl_zero(first) - 8) / 8;
  return {(static_cast<unsigned __int128>(last | kZeros) << 56) | (first | (kZeros >> 8)),
          trailing};
}

// Stores the 16 bytes of `bytes` at `p`; the caller counts only those it means.
void Store16(char* p, unsigned __int128 bytes) { std::memcpy(p, &bytes, 16); }

}  // namespace

namespace messages {
// Joined by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "literal" + string.
namespace {
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}
}  // namespace
std::string NotAFloat(std::string_view text) {
  return Joined({"'", text, "' is not a valid floating point value"});
}
std::string NotAnInteger(std::string_view text) {
  return Joined({"'", text, "' is not a valid integer value"});
}
std::string CannotOpen(std::string_view path, std::string_view reason) {
  return Joined({"Cannot open file \"", path, "\". ", reason});
}
std::string CannotCreate(std::string_view path, std::string_view reason) {
  return Joined({"Cannot create file \"", path, "\". ", reason});
}
}  // namespace messages

namespace {

// The usual text, an optional sign and at most 19 digits with an optional "." among them, read
// in one sweep; false for anything else, which the full reading takes. The digits then form an
// exact integer and the power of ten is exact, so the one rounding of the division or
// multiplication gives the same value as the full reading.
bool ParsePlain(std::string_view text, Extended& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const first = p;
  std::uint64_t m = 0;
  for (; p != end && IsDigit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  std::size_t digits = static_cast<std::size_t>(p - first);
  std::size_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const point = ++p;
    for (; p != end && IsDigit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    fraction = static_cast<std::size_t>(p - point);
    digits += fraction;
  }
  if (p != end || p == first || digits > 19) return false;  // fraction <= 19 < 27 follows
  if (m == 0) {
    value = 0;  // a negated zero behaves as zero
    return true;
  }
  value = fraction == 0 ? static_cast<Extended>(m) : static_cast<Extended>(m) / kPow10[fraction];
  if (negative) value = -value;
  return true;
}

// Everything ParsePlain leaves: blanks, exponents, long or far texts, and invalid ones.
[[gnu::noinline]] Extended ParseFull(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t int_begin = i;
  while (i < n && IsDigit(text[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  if (i < n && text[i] == '.') {
    frac_begin = ++i;
    while (i < n && IsDigit(text[i])) ++i;
    frac_end = i;
  }
  if (i == int_begin) NotAFloat(text);  // neither digits nor "."
  int exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    while (i < n && IsDigit(text[i]) && exponent < 500) exponent = exponent * 10 + (text[i++] - '0');
    if (exponent_negative) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) NotAFloat(text);

  // The digits of both parts form one integer, scaled by 10^power.
  long long power = exponent - static_cast<long long>(frac_end - frac_begin);
  std::uint64_t m = 0;
  std::size_t significant = 0;  // digits after leading zeros, trailing zeros dropped
  std::size_t pending_zeros = 0;
  bool fast = true;
  auto take = [&](char c) {
    if (c == '0') {
      if (significant != 0) ++pending_zeros;
      return;
    }
    significant += pending_zeros + 1;
    if (significant > 19) {
      fast = false;
      return;
    }
    for (; pending_zeros != 0; --pending_zeros) m *= 10;
    m = m * 10 + static_cast<std::uint64_t>(c - '0');
  };
  for (std::size_t k = int_begin; k < int_end; ++k) take(text[k]);
  for (std::size_t k = frac_begin; k < frac_end; ++k) take(text[k]);
  if (significant == 0) return 0;  // a negated zero behaves as zero
  power += static_cast<long long>(pending_zeros);

  Extended value;
  if (fast && power >= -27 && power <= 27) {
    value = power >= 0 ? static_cast<Extended>(m) * kPow10[power]
                       : static_cast<Extended>(m) / kPow10[-power];
  } else {
    std::string digits;
    digits.reserve(frac_end - int_begin);
    for (std::size_t k = int_begin; k < frac_end; ++k)
      if (IsDigit(text[k])) digits += text[k];
    const auto first = digits.find_first_not_of('0');
    const auto last = digits.find_last_not_of('0');
    const long long trailing = static_cast<long long>(digits.size() - 1 - last);
    value = ParseSlow(text, std::string_view(digits).substr(first, last - first + 1),
                      exponent - static_cast<long long>(frac_end - frac_begin) + trailing);
  }
  return negative ? -value : value;
}

}  // namespace

Extended ParseNumber(std::string_view text) {
  Extended value;
  return ParsePlain(text, value) ? value : ParseFull(text);
}

std::int32_t ParseInteger(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  auto fail = [&] { throw Error(messages::NotAnInteger(text)); };
  std::uint32_t pattern = 0;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X' ||
                (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')))) {
    i += text[i] == '0' ? 2 : 1;
    if (i == n) fail();
    std::uint64_t v = 0;
    for (; i < n; ++i) {
      const char c = text[i];
      const int digit = IsDigit(c)              ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
      if (digit < 0) fail();
      v = v * 16 + static_cast<std::uint64_t>(digit);
      if (v > 0xFFFFFFFFULL) fail();
    }
    pattern = static_cast<std::uint32_t>(v);
  } else {
    if (i == n) fail();
    std::uint64_t v = 0;
    const std::uint64_t limit = negative ? 0x80000000ULL : 0x7FFFFFFFULL;
    for (; i < n; ++i) {
      if (!IsDigit(text[i])) fail();
      v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (v > limit) fail();
    }
    pattern = static_cast<std::uint32_t>(v);
  }
  if (negative) pattern = 0U - pattern;
  return static_cast<std::int32_t>(pattern);
}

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
// byte at a time and then read in words waits for the bytes.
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
    for (int k = Places - 1; k >= 0; --k, rest /= 10) digits[k] = static_cast<char>('0' + rest % 10);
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

NumberText FormatInteger(std::int32_t value) {
  NumberText out;
  const auto end = std::to_chars(out.chars.data(), out.chars.data() + out.chars.size(), value).ptr;
  out.size = static_cast<std::uint8_t>(end - out.chars.data());
  return out;
}

namespace detail {

void FailNotFinite(Extended result) {
  if (std::isnan(result)) throw Error(messages::kInvalidOperation);
  throw Error(messages::kOverflow);
}

void FailDivisionByZero(Extended numerator) {
  if (numerator == 0 || std::isnan(numerator)) throw Error(messages::kInvalidOperation);
  throw Error(messages::kDivisionByZero);
}

}  // namespace detail

namespace {

inline Extended RoundToIntegerInline(Extended x) {
  if (x > 1E25L) return x;
  // Nearest, ties to even, in the default rounding mode: below 2^63 in magnitude, adding and
  // taking away 2^63 leaves no fraction bits (nearbyintl does the same, ten times slower, as it
  // saves and restores the floating-point environment). From 2^63 on every value is integral.
  Extended rounded = x;
  if (x >= 0 && x < 0x1p63L) {
    rounded = (x + 0x1p63L) - 0x1p63L;
  } else if (x < 0 && x > -0x1p63L) {
    rounded = (x - 0x1p63L) + 0x1p63L;
  }
  // The range of a 64-bit integer, which the rounding instruction would have; within it the
  // value is already integral (never -0: a sum of opposites is +0), so it is not converted to an
  // integer and back, which takes a change of the x87 control word.
  if (!(rounded >= -0x1p63L && rounded < 0x1p63L)) throw Error(messages::kInvalidOperation);
  return rounded;
}

}  // namespace

Extended RoundToInteger(Extended x) { return RoundToIntegerInline(x); }

Extended RoundToPowerOfTen(int exponent, Extended x) {
  static const Extended kThousandth = 1 / 1000.0L;
  Extended p;
  if (exponent == -3) {
    p = kThousandth;
  } else {
    p = 1;
    Extended base = 10;
    for (unsigned n = static_cast<unsigned>(exponent < 0 ? -exponent : exponent); n != 0; n >>= 1) {
      if (n & 1) p = Checked(p * base);
      if (n > 1) base = Checked(base * base);
    }
    if (exponent < 0) p = 1 / p;
  }
  return Checked(p * RoundToIntegerInline(Divide(x, p)));
}

double PlotterToMillimetres(std::string_view text) {
  const Extended v = ParseNumber(text);
  const Extended a = Checked(v / 1000 * 25.4L);
  const Extended b = Checked(v / 1000 * 25.4L / 100 * 1.6L);
  return StoreDouble(Checked(a - b));
}

}  // namespace velkaro
