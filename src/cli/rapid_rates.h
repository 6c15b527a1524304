// --rapid-rates X,Y: the rapid rates of a machine's X and Y axes, in mm/min, as gcode (for the
// order of holes) and info (for the time) take them.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/numbers.h"

namespace velkaro::cli {

// "X,Y", each a plain positive decimal up to 1000000; none for any other text.
inline std::optional<std::pair<double, double>> RapidRates(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto rate = [](std::string_view part) -> std::optional<double> {
    bool plain = !part.empty() && part.size() <= 16;
    for (const char c : part) plain = plain && ((c >= '0' && c <= '9') || c == '.');
    if (!plain) return std::nullopt;
    try {
      const auto value = static_cast<double>(ParseNumber(part));
      if (value > 0 && value <= 1e6) return value;
    } catch (const Error&) {
    }
    return std::nullopt;
  };
  const std::optional<double> x = rate(text.substr(0, comma)), y = rate(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

}  // namespace velkaro::cli
