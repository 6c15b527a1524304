// Substrings and the character scans every reader uses.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velkaro {

// Characters from 1-based position `start`: empty when start < 1, start > length or count == 0;
// the whole rest when count < 0; otherwise at most `count` characters.
constexpr std::string_view SubText(std::string_view text, long long start, long long count) {
  const auto length = static_cast<long long>(text.size());
  if (start < 1 || start > length || count == 0) return {};
  const auto rest = static_cast<std::size_t>(length - start + 1);
  const auto taken = count < 0 ? rest : std::min(rest, static_cast<std::size_t>(count));
  return text.substr(static_cast<std::size_t>(start - 1), taken);
}

// The scan convention: a line of length L is examined at positions 1 .. L-1, so its last
// character is never seen. Where a scan keeps only its last match, this finds it: the 1-based
// position of the last `c` among the examined positions, or 0 when there is none.
inline long long LastScanned(std::string_view line, char c) {
  if (line.size() < 2) return 0;
  const void* hit = memrchr(line.data(), c, line.size() - 1);
  return hit ? static_cast<const char*>(hit) - line.data() + 1 : 0;
}

// Whether `c` stands at any examined position of the line.
inline bool Scanned(std::string_view line, char c) {
  return LastScanned(line, c) != 0;
}

// The first character, for the tests that look only there ("T", "%"); '\0' for an empty line.
constexpr char FirstChar(std::string_view line) {
  return line.empty() ? '\0' : line.front();
}

}  // namespace velkaro
