#include "read/excellon/excellon_format.h"

#include <cctype>

namespace velkaro {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::optional<std::string> ParseExcellonFormat(std::string_view text, ExcellonFormat& format) {
  ExcellonFormat result;
  if (text.empty()) return "the Excellon format is empty (give for example inch,2:4,tz)";
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string part =
        Lower(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    auto twice = [&](std::string_view what) {
      return "the Excellon format '" + std::string(text) + "' gives " + std::string(what) +
             " twice";
    };
    if (part == "inch" || part == "metric") {
      if (result.units) return twice("the units");
      result.units = part == "inch" ? ExcellonFormat::Units::Inch : ExcellonFormat::Units::Metric;
    } else if (part == "lz" || part == "tz" || part == "decimal") {
      if (result.zeros) return twice("the zeros");
      result.zeros = part == "lz"   ? ExcellonFormat::Zeros::Leading
                     : part == "tz" ? ExcellonFormat::Zeros::Trailing
                                    : ExcellonFormat::Zeros::Decimal;
    } else if (part.size() == 3 && std::isdigit(static_cast<unsigned char>(part[0])) &&
               part[1] == ':' && std::isdigit(static_cast<unsigned char>(part[2])) &&
               !(part[0] == '0' && part[2] == '0')) {
      if (result.integer) return twice("the digits");
      result.integer = part[0] - '0';
      result.decimals = part[2] - '0';
    } else {
      return "cannot read '" + part + "' in the Excellon format '" + std::string(text) +
             "': give inch or metric, INT:DEC (digits before and after the point, 0 to 9) and lz, "
             "tz or decimal, separated by commas";
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  format = result;
  return std::nullopt;
}

std::string DescribeExcellonFormat(const ExcellonFormat& format) {
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += ',';
    text += part;
  };
  if (format.units) add(*format.units == ExcellonFormat::Units::Inch ? "inch" : "metric");
  if (format.integer && format.decimals)
    add(std::to_string(*format.integer) + ":" + std::to_string(*format.decimals));
  if (format.zeros)
    add(*format.zeros == ExcellonFormat::Zeros::Leading    ? "lz"
        : *format.zeros == ExcellonFormat::Zeros::Trailing ? "tz"
                                                           : "decimal");
  return text;
}

}  // namespace velkaro
