// FormatPlain against the C++ library's exact fixed notation (std::to_chars of the Extended
// value with the decimals asked, trailing zeros and a lone "-0" trimmed): the very same bytes,
// and the same message for NaN and for magnitudes of 10^15 or more; the value it gives beside
// the text is the one the text reads back as.
//
// Byte 0 picks the decimals (-1 to 10, beyond the range 0..9 on purpose) and the value's source:
// 10 bytes of an Extended, 8 bytes of a double, or a decimal text read by strtold (as Extended
// and as the double nearest to it; a text is also rounded from its own digits, FormatPlainText,
// against FormatPlain of its value).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contract.h"
#include "core/numbers.h"

using namespace velkaro;

namespace {

std::string LibraryPlain(long double value, int max_decimals) {
  if (std::isnan(value)) return "Invalid floating point operation";
  if (!(std::fabs(value) < 1e15L)) return "Floating point overflow";
  char buffer[64];
  const int decimals = std::clamp(max_decimals, 0, 9);
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  const std::string text(buffer, end);
  return text == "-0" ? "0" : text;
}

void CheckValue(long double v, int decimals) {
  std::string written;
  try {
    written = FormatPlain(v, decimals).view();
    Extended value = 1;
    const NumberText text = FormatPlain(v, decimals, value);
    const Extended read = ParseNumber(text);
    fuzz::Check(value == read && std::signbit(value) == std::signbit(read),
                "FormatPlain's value is not what its text reads back as", text.view());
  } catch (const Error& error) {
    written = error.what();
  }
  const std::string expected = LibraryPlain(v, decimals);
  if (written != expected) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.21Lg to %d", v, decimals);
    fuzz::Fail("FormatPlain differs from the library's fixed notation",
               std::string(shown) + " -> " + written + " instead of " + expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int decimals = data[0] % 12 - 1;
  const int mode = data[0] / 12 % 3;
  ++data, --size;
  if (mode == 0) {
    if (size < 10) return 0;
    // An x87 value with its integer bit set as the exponent demands (no unsupported encoding).
    std::uint64_t significand;
    std::uint16_t sign_exponent;
    std::memcpy(&significand, data, 8);
    std::memcpy(&sign_exponent, data + 8, 2);
    const std::uint64_t top = std::uint64_t{1} << 63;
    significand = (sign_exponent & 0x7FFF) == 0 ? significand & ~top : significand | top;
    long double v = 0;
    std::memcpy(&v, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &sign_exponent, 2);
    CheckValue(v, decimals);
  } else if (mode == 1) {
    if (size < sizeof(double)) return 0;
    double d;
    std::memcpy(&d, data, sizeof d);
    CheckValue(d, decimals);
  } else {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long double v = std::strtold(text.c_str(), nullptr);
    CheckValue(v, decimals);
    CheckValue(static_cast<double>(v), decimals);
    // The text's own digits rounded, where they decide it: what the text's value gives.
    NumberText out;
    PlainDigits digits;
    if (FormatPlainText(text, decimals, out, digits)) {
      const Extended written = digits.Value();
      Extended value = 0;
      const NumberText expected = FormatPlain(ParseNumber(text), decimals, value);
      fuzz::Check(out.view() == expected.view() && written == value &&
                      std::signbit(written) == std::signbit(value),
                  "FormatPlainText differs from FormatPlain of the text's value", text);
    }
  }
  return 0;
}
