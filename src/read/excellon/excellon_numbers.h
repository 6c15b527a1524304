// The numbers of the full Excellon reading: exact decimals, from a drill file's texts to the
// millimetre texts of the program, without a binary fraction or an exponent anywhere between.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/numbers.h"
#include "read/excellon/excellon_format.h"

namespace velkaro {

// mantissa / 10^scale, with |mantissa| < 10^28 and 0 <= scale <= 13: every coordinate a drill
// file can state (18 digits, 12 of them after the point), in millimetres, and sums of them.
struct ExactDecimal {
  __int128 mantissa = 0;
  int scale = 0;
  friend bool operator==(const ExactDecimal&, const ExactDecimal&) = default;
};

// The same value with trailing zeros dropped from the mantissa.
ExactDecimal Normalized(ExactDecimal value);

// a + b exactly; a result beyond the mantissa's range raises "Floating point overflow".
ExactDecimal Add(ExactDecimal a, ExactDecimal b);
inline ExactDecimal Negated(ExactDecimal value) {
  return {-value.mantissa, value.scale};
}

// Inches to millimetres: times 25.4, exactly.
ExactDecimal InchesToMillimetres(ExactDecimal inches);

// The value as a plain decimal: "-12.7", "0.005", "0"; no exponent, no trailing zeros.
NumberText FormatExact(ExactDecimal value);

// FormatExact of {negative ? -magnitude : magnitude, scale} into `out`, for a magnitude below
// 10^15 and a scale of 0 to 15 without trailing zeros (magnitude % 10 != 0 where scale > 0):
// the usual coordinate, put together in registers. False, and `out` unspecified, for any
// other value.
bool FormatExactSmall(bool negative, std::uint64_t magnitude, int scale, NumberText& out);

// The value a coordinate text states, in the file's units. The text is an optional sign,
// digits and an optional point with more digits (what the classic parser reads for these
// characters, "." and "5." included). With a point it is the decimal itself; without one the
// zeros rule places the point: Trailing after counting `decimals` digits from the right,
// Leading after `integer` digits from the left (missing digits being trailing zeros), Decimal
// not at all. `*short_of_width` tells whether a Leading or Trailing text has fewer digits than
// integer + decimals, where the two rules read it differently.
//
// Errors: a text the classic parser refuses raises its message ("'%s' is not a valid floating
// point value"); more than 18 significant digits or 12 decimals, TooManyDigits; an LZ text with
// more digits than the format holds, BeyondFormat (unless they are all zeros).
ExactDecimal ReadExcellonNumber(std::string_view text, ExcellonFormat::Zeros zeros, int integer,
                                int decimals, bool* short_of_width = nullptr);

// Whether a text is one ReadExcellonNumber reads with a point or as a decimal.
bool HasPoint(std::string_view text);

namespace messages {
// '%s' has more digits than a drill file's number can have
std::string TooManyDigits(std::string_view text);
// '%s' has more digits than the drill file's format %d:%d allows
std::string BeyondFormat(std::string_view text, int integer, int decimals);
// A few lines of repeats could otherwise ask for billions of holes: no board has a million.
inline constexpr const char* kTooManyRepeats =
    "The drill file repeats holes more than 1000000 times";
// 'R%s' is not a repeat count from 1 to 9999
std::string BadRepeat(std::string_view text);
inline constexpr std::string_view kBadRepeatSuffix = "' is not a repeat count from 1 to 9999";
inline constexpr std::string_view kTooManyDigitsSuffix =
    "' has more digits than a drill file's number can have";
inline constexpr std::string_view kBeyondFormatInfix =
    "' has more digits than the drill file's format ";
// Where no units are stated and the inches assumed make a board more than 1 m across, or a
// drill more than 10 mm: the full reading stops with a message that begins and ends so.
inline constexpr std::string_view kGuessPrefix = "no units are stated, and read as ";
inline constexpr std::string_view kGuessSuffix = "give the file's format with --excellon-format";
}  // namespace messages

}  // namespace velkaro
