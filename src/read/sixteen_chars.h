// A short line judged sixteen characters at once: the quick paths of the drill file's and the
// plot's usual lines.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velkaro {

// A line of 8 to 16 characters in one SSE2 register: its first eight characters and its last
// eight, overlapping. Mask turns a compare of those bytes into one bit per character of the
// line, bit i for character i: one compare for every character in place of a loop (SIMD
// within a register; bench/README.md, BM_Read_Excellon_Full).
class SixteenChars {
 public:
  SixteenChars(const char* p, std::size_t n) : n_(n) {
    std::uint64_t head, tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
    v_ = _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head));
  }

  // All bytes set where the character is a digit.
  __m128i Digits() const {
    const __m128i offset = _mm_sub_epi8(v_, _mm_set1_epi8('0'));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  }
  // All bytes set where the character is `c`.
  __m128i Equal(char c) const { return _mm_cmpeq_epi8(v_, _mm_set1_epi8(c)); }

  std::uint32_t Mask(__m128i bytes) const { return LineMask(_mm_movemask_epi8(bytes)); }
  // The same of a movemask already taken.
  std::uint32_t LineMask(int m) const {
    return static_cast<std::uint32_t>(m & 0xFF) | (static_cast<std::uint32_t>(m >> 8) << (n_ - 8));
  }

 private:
  __m128i v_;
  std::size_t n_;
};

}  // namespace velkaro
