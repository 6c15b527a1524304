// ParseNumber and ParseInteger: number texts read into Extended and 32-bit integers.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/number_tables.h"
#include "core/numbers.h"

namespace velkaro {

using detail::IsDigit;

namespace {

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

[[noreturn]] void NotAFloat(std::string_view text) {
  throw Error(messages::NotAFloat(text));
}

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

}  // namespace

namespace {

// The usual text, an optional sign and at most 19 digits with an optional "." among them, read
// in one sweep; false for anything else, which the full reading takes. The digits then form an
// exact integer and the power of ten is exact, so the one rounding of the division or
// multiplication gives the same value as the full reading (BM_ParseNumber 24 -> 11 ns).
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
    while (i < n && IsDigit(text[i]) && exponent < 500)
      exponent = exponent * 10 + (text[i++] - '0');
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
      const int digit = IsDigit(c)               ? c - '0'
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

}  // namespace velkaro
