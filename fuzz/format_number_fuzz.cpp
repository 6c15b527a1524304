// FormatNumber against an independent rendering: the 18 significant digits from the C
// library's exact printf, rounded half up to 15 and laid out by the notation rules; what it
// writes must also read back within that rounding.
//
// The first byte picks the value's source: 8 bytes of a double, 10 bytes of an Extended, or a
// decimal text read by strtold (both as Extended and as the double nearest to it).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "contract.h"
#include "core/numbers.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// The text FormatNumber must write; `exponent` receives the decimal exponent of its first digit.
std::string Expected(long double v, int& exponent) {
  exponent = 0;
  if (v == 0) return "0";
  if (std::isnan(v)) return "NAN";
  std::string out = v < 0 ? "-" : "";
  if (std::isinf(v)) return out + "INF";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Le", std::fabs(v));  // d.ddddddddddddddddde+x
  std::string digits(1, buffer[0]);
  digits.append(buffer + 2, 17);
  exponent = std::atoi(std::strchr(buffer, 'e') + 1);  // v = d.ddd * 10^exponent
  std::string kept = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) {
      ++kept[k];
    } else {
      kept = "1" + std::string(14, '0');
      ++exponent;
    }
  }
  kept.erase(kept.find_last_not_of('0') + 1);
  const int n = static_cast<int>(kept.size());
  const int e = exponent + 1;  // v = 0.d1..dn * 10^e
  if (e >= -3 && e <= 15) {
    if (e <= 0) return out + "0." + std::string(-e, '0') + kept;
    if (n <= e) return out + kept + std::string(e - n, '0');
    return out + kept.substr(0, e) + "." + kept.substr(e);
  }
  out += kept[0];
  if (n > 1) out += "." + kept.substr(1);
  out += "E";
  if (e - 1 < 0) out += "-";
  return out + std::to_string(std::abs(e - 1));
}

void CheckValue(long double v) {
  const std::string written(FormatNumber(v).view());
  int exponent = 0;
  const std::string expected = Expected(v, exponent);
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.21Lg", v);
  if (written != expected)
    fuzz::Fail("FormatNumber differs from the reference",
               std::string(shown) + " -> " + written + " instead of " + expected);
  if (!std::isfinite(v)) return;
  // Reads back within half a unit of the 15th digit plus half a unit of the 18th (the two
  // roundings), and a last bit of the reading.
  Extended back = 0;
  try {
    back = ParseNumber(written);
  } catch (const Error&) {
    fuzz::Fail("a written number does not read back", written);
  }
  const long double tolerance = std::pow(10.0L, exponent - 14) * 0.5005L * (1 + 0x1p-60L) +
                                std::fabs(v) * 0x1p-63L +
                                2 * std::numeric_limits<long double>::denorm_min();
  Check(std::fabs(back - v) <= tolerance, "the written number reads back too far off",
        std::string(shown) + " -> " + written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  ++data, --size;
  if (mode == 0) {
    if (size < sizeof(double)) return 0;
    double d;
    std::memcpy(&d, data, sizeof d);
    CheckValue(d);
  } else if (mode == 1) {
    if (size < 10) return 0;
    // An x87 value: 64-bit significand with its explicit integer bit, sign and 15-bit exponent.
    // The integer bit is set as the exponent demands, so no unsupported encoding reaches the core.
    std::uint64_t significand;
    std::uint16_t sign_exponent;
    std::memcpy(&significand, data, 8);
    std::memcpy(&sign_exponent, data + 8, 2);
    const std::uint64_t top = std::uint64_t{1} << 63;
    significand = (sign_exponent & 0x7FFF) == 0 ? significand & ~top : significand | top;
    long double v = 0;
    std::memcpy(&v, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &sign_exponent, 2);
    CheckValue(v);
  } else {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long double v = std::strtold(text.c_str(), nullptr);
    CheckValue(v);
    CheckValue(static_cast<double>(v));
  }
  return 0;
}
