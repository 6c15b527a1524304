#include "convert/tolerance.h"

#include "core/error.h"

namespace velkaro {

std::optional<Extended> ParseTolerance(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  for (const char c : text)
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
  Extended value;
  try {
    value = ParseNumber(text);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (!(value >= kFinestTolerance && value <= kCoarsestTolerance)) return std::nullopt;
  return value;
}

}  // namespace velkaro
