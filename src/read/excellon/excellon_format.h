// How an Excellon drill file writes its numbers: units, digits and which zeros it leaves out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkaro {

// What a drill file states, or what the user states for a file that states nothing or states
// it wrongly. Every part is optional: a part left unset comes from the file, or from the usual
// defaults where the file says nothing either.
struct ExcellonFormat {
  enum class Units { Inch, Metric };
  // Which zeros an integer coordinate keeps: Leading keeps them and leaves out trailing ones
  // (LZ: read from the left, the point after `integer` digits); Trailing keeps trailing zeros
  // and leaves out leading ones (TZ: read from the right, the point before `decimals` digits);
  // Decimal: a number without a point is a whole number of units.
  enum class Zeros { Leading, Trailing, Decimal };

  std::optional<Units> units;
  std::optional<int> integer;   // digits before the point, 0..9
  std::optional<int> decimals;  // digits after the point, 0..9
  std::optional<Zeros> zeros;

  friend bool operator==(const ExcellonFormat&, const ExcellonFormat&) = default;
};

// Reads the command line's and the window's form: up to three parts separated by commas, in
// any order, each at most once: "inch" or "metric", "INT:DEC" (two digits 0..9, not both 0),
// and "lz", "tz" or "decimal"; case does not matter. "inch,2:4,tz", "metric", "3:3,lz".
// Nothing on success; otherwise a sentence saying what is wrong, for a usage message.
std::optional<std::string> ParseExcellonFormat(std::string_view text, ExcellonFormat& format);

// "inch,2:4,tz" and the like: the parts that are set, in that order.
std::string DescribeExcellonFormat(const ExcellonFormat& format);

}  // namespace velkaro
