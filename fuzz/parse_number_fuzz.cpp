// ParseNumber against a reference: the grammar read step by step here, the value from the C
// library's correctly rounded strtold (the fuzzer never sets a locale, so "." is its separator).
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "contract.h"
#include "core/numbers.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct Reading {
  bool valid = false;
  std::string digits;   // every digit of the integer part and the fraction
  long long power = 0;  // exponent minus the number of fraction digits
  bool negative = false;
};

Reading Read(std::string_view t) {
  Reading r;
  std::size_t i = 0;
  const std::size_t n = t.size();
  while (i < n && t[i] == ' ') ++i;
  if (i < n && (t[i] == '+' || t[i] == '-')) r.negative = t[i++] == '-';
  bool mantissa = false;
  while (i < n && IsDigit(t[i])) r.digits += t[i++], mantissa = true;
  long long fraction_digits = 0;
  if (i < n && t[i] == '.') {
    ++i;
    mantissa = true;
    while (i < n && IsDigit(t[i])) r.digits += t[i++], ++fraction_digits;
  }
  if (!mantissa) return r;
  long long exponent = 0;
  if (i < n && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    while (i < n && IsDigit(t[i]) && exponent < 500) exponent = exponent * 10 + (t[i++] - '0');
    if (negative) exponent = -exponent;
  }
  while (i < n && t[i] == ' ') ++i;
  r.valid = i == n;
  r.power = exponent - fraction_digits;
  return r;
}

// Whether the reading lies where ParseNumber promises the correctly rounded value: at most 19
// significant digits and a power of ten within -27..27, once zeros on both ends are dropped.
bool Guaranteed(const Reading& r) {
  const auto first = r.digits.find_first_not_of('0');
  if (first == std::string::npos) return true;
  const auto last = r.digits.find_last_not_of('0');
  const long long power = r.power + static_cast<long long>(r.digits.size() - 1 - last);
  return last - first + 1 <= 19 && power >= -27 && power <= 27;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reading reading = Read(text);

  long double expected = 0;
  bool expect_valid = reading.valid;
  if (reading.valid) {
    const std::string canonical = (reading.digits.empty() ? std::string("0") : reading.digits) +
                                  "e" + std::to_string(reading.power);
    errno = 0;
    expected = std::strtold(canonical.c_str(), nullptr);
    if (std::isinf(expected)) expect_valid = false;  // beyond the Extended range
  }

  Extended value = 0;
  try {
    value = ParseNumber(text);
  } catch (const Error& error) {
    Check(!expect_valid, "a valid number was refused", text);
    Check(fuzz::SameMessage(error, messages::NotAFloat(text)), "refused with another message",
          error.what());
    return 0;
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  Check(expect_valid, "an invalid text was read as a number", text);
  Check(std::isfinite(value), "a reading that is not finite", text);
  const long double magnitude = std::fabs(expected);
  if (magnitude == 0) {
    Check(std::fabs(value) <= std::numeric_limits<long double>::denorm_min(),
          "a zero read as a number", text);
  } else if (Guaranteed(reading)) {
    Check(value == (reading.negative ? -magnitude : magnitude), "not correctly rounded", text);
  } else {
    // Near it: within one unit in the last place. Below the smallest normal value the core
    // scales down in exact steps of 10^27, each rounded, which stays within 2^-55 of the value
    // (plus the subnormal's own last unit); the converters round to 0.001 long before that.
    long double unit = std::nextafter(magnitude, HUGE_VALL) - magnitude;
    if (magnitude < std::numeric_limits<long double>::min())
      unit = std::max(
          unit, std::ldexp(magnitude, -55) + 2 * std::numeric_limits<long double>::denorm_min());
    Check(std::fabs(std::fabs(value) - magnitude) <= unit, "further than one unit from the value",
          text);
    Check(value == 0 || std::signbit(value) == reading.negative, "the sign is lost", text);
  }
  return 0;
}
