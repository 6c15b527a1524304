// ParseInteger against a reference reading of its grammar.
#include <string>

#include "contract.h"
#include "core/numbers.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Blanks, a sign, then a hexadecimal pattern after "$", "x", "X", "0x" or "0X", or decimal
// digits within the 32-bit range once signed; nothing may follow.
bool Read(std::string_view t, std::int32_t& value) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const std::string_view rest = t.substr(i);
  std::size_t prefix = 0;
  if (rest.starts_with("0x") || rest.starts_with("0X"))
    prefix = 2;
  else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X"))
    prefix = 1;
  if (prefix != 0) {
    const std::string_view hex = rest.substr(prefix);
    if (hex.empty()) return false;
    unsigned __int128 v = 0;
    for (char c : hex) {
      if (HexDigit(c) < 0) return false;
      v = v * 16 + static_cast<unsigned>(HexDigit(c));
      if (v > 0xFFFFFFFFu) return false;
    }
    std::uint32_t pattern = static_cast<std::uint32_t>(v);
    if (negative) pattern = ~pattern + 1;
    value = static_cast<std::int32_t>(pattern);
    return true;
  }
  if (rest.empty()) return false;
  __int128 v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > (static_cast<__int128>(1) << 31)) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t expected = 0;
  const bool valid = Read(text, expected);
  try {
    const std::int32_t value = ParseInteger(text);
    Check(valid, "an invalid text was read as an integer", text);
    Check(value == expected, "read as another integer", text);
    // What FormatInteger writes reads back as the same integer.
    const std::string written(FormatInteger(value).view());
    Check(written == std::to_string(value) && ParseInteger(written) == value,
          "FormatInteger does not round-trip", written);
  } catch (const Error& error) {
    Check(!valid, "a valid integer was refused", text);
    Check(fuzz::SameMessage(error, messages::NotAnInteger(text)), "refused with another message",
          error.what());
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  return 0;
}
