// Internal to the core's number sources (src/core, and the exact decimals the full readings
// format in src/read): the helpers two or more of them share. Not a public interface.
#pragma once

#include <cstdint>
#include <cstring>

namespace velkaro::detail {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The eight decimal digits of v < 10^8, leading zeros included, one per byte (0 to 9, not yet
// characters) with the first digit in the lowest byte: the halves, quarters and eighths of the
// number are split in all lanes of one register at once, with multiplications for divisions.
inline std::uint64_t EightDigits(std::uint32_t v) {
  // Two lanes of 32 bits: the first four digits and the last four.
  const std::uint64_t fours = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  // Four lanes of 16 bits: each four-digit lane split by 100 (x * 10486 >> 20 is x / 100 here).
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t twos = hundreds | ((fours - hundreds * 100) << 16);
  // Eight lanes of 8 bits: each two-digit lane split by 10 (x * 103 >> 10 is x / 10 here).
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((twos - tens * 10) << 8);
}

// Stores the 16 bytes of `bytes` at `p`; the caller counts only those it means.
inline void Store16(char* p, unsigned __int128 bytes) {
  std::memcpy(p, &bytes, 16);
}

}  // namespace velkaro::detail
