// A DXF drawing's group pairs: a group code line, then its value line.
#pragma once

#include <optional>
#include <string_view>

namespace velkaro {

// Blanks and tabs off both ends (writers pad group codes either side, and some values).
constexpr std::string_view TrimDxf(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A group code line read as an integer whatever its padding ("  0", "0", "10  "): an optional
// "-" and one to six digits; nullopt for anything else.
constexpr std::optional<int> DxfGroupCode(std::string_view line) {
  std::string_view text = TrimDxf(line);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 6) return std::nullopt;
  int code = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return negative ? -code : code;
}

// The first line of a binary drawing.
constexpr bool IsBinaryDxf(std::string_view first_line) {
  return first_line.starts_with("AutoCAD Binary DXF");
}

}  // namespace velkaro
