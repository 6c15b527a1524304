// Finding line ends in bytes, shared by the line list and the line reader.
#pragma once

#include <bit>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkaro::detail {

// Calls `found(p)` for every line end in data[from, to): each CR, and each LF whose preceding
// byte (data[p - 1], which may lie before `from`) is not a CR, so a CR LF pair counts once, at
// its CR. Sixteen bytes at a time (SSE2 compare masks): lines are short, and one library search
// per line end costs more than the line (BM_LineListFromBytes, BM_LoadLines).
template <typename Found>
inline void ForEachLineEnd(const char* data, std::size_t from, std::size_t to, Found&& found) {
  auto check = [&](std::size_t p) {
    if (data[p] == '\r' || p == 0 || data[p - 1] != '\r') found(p);
  };
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= to; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
    // An LF right after a CR belongs to that CR's line end; the first LF looks one byte back.
    const unsigned after_cr = (crs << 1) | (i != 0 && data[i - 1] == '\r' ? 1u : 0u);
    for (unsigned ends = crs | (lfs & ~after_cr); ends != 0; ends &= ends - 1)
      found(i + static_cast<std::size_t>(std::countr_zero(ends)));
  }
#endif
  for (; i < to; ++i)
    if (data[i] == '\r' || data[i] == '\n') check(i);
}

// Where the line after a line end at `p` begins, in bytes that end at `size`.
inline std::size_t AfterLineEnd(const char* data, std::size_t p, std::size_t size) {
  return p + (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n' ? 2 : 1);
}

}  // namespace velkaro::detail
