// Number services of the conversions: parsing, formatting, rounding and the plotter unit.
//
// Every computation runs in `Extended` (the x87 80-bit type, 64-bit significand), rounded to
// nearest with ties to even. Overflow, division by zero and invalid operations are detected
// explicitly and raise velkaro::Error with the fixed messages; underflow and inexact results are
// no error. "." is the only decimal separator, whatever the locale.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace velkaro {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64 &&
                  std::numeric_limits<Extended>::max_exponent == 16384,
              "Extended must be the 80-bit x87 type: exact results depend on it");
static_assert(std::numeric_limits<double>::is_iec559);

// Reads: blanks (character 32), an optional sign, digits with an optional "." and fraction (at
// least one character of the two), an optional exponent ("E"/"e", optional sign, digits taken
// while the exponent is below 500), blanks, end. The result is correctly rounded when the text
// has at most 19 digits and its power of ten lies in -27..27, and near it otherwise. Anything
// else, or a magnitude beyond the Extended range, raises "'%s' is not a valid floating point
// value".
Extended ParseNumber(std::string_view text);

// Reads: blanks, an optional sign, then "$", "x", "X", "0x" or "0X" and hexadecimal digits (a
// 32-bit pattern), or decimal digits within the 32-bit signed range; nothing may follow. Raises
// "'%s' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);

// A formatted number lives in a small buffer, so the hot paths make no heap allocation.
struct NumberText {
  std::array<char, 32> chars{};
  std::uint8_t size = 0;
  constexpr std::string_view view() const { return {chars.data(), size}; }
  constexpr operator std::string_view() const { return view(); }
};

// At most 15 significant digits (rounded to 18 first, then half up to 15), no trailing zeros,
// plain notation for decimal exponents -3..15 of 0.d1..dn, otherwise d1.d2..dnE[-]x; "0" for
// either zero, "INF", "-INF" and "NAN" for the values conversions never pass.
NumberText FormatNumber(Extended value);

NumberText FormatInteger(std::int32_t value);

// A plain decimal for controllers that read no exponent: the value rounded to at most
// `max_decimals` decimals (0 to 9; to nearest, ties to even, from the exact binary value), an
// optional "-", the integral digits and, when the rounded value has a fraction, "." and its
// digits without trailing zeros; "0" for a value that rounds to zero, never "-0". A magnitude
// of 10^15 or more raises "Floating point overflow" (no controller takes such a number as a
// coordinate, and its digits would not fit a line), NaN "Invalid floating point operation".
NumberText FormatPlain(Extended value, int max_decimals);
// The same text, with `written` set to the value it reads back as (ParseNumber of the text),
// worked out without reading it where that is exact.
NumberText FormatPlain(Extended value, int max_decimals, Extended& written);
// A plain decimal's value as its digits state it, scaled / unit (scaled below 10^19, unit a
// power of ten), worked out only when asked: ParseNumber's value of the text, exactly.
struct PlainDigits {
  std::uint64_t scaled = 0;
  std::uint64_t unit = 1;
  bool negative = false;
  Extended Value() const {
    // Two exact operands: their one division is the correctly rounded value of the decimal.
    const Extended magnitude = static_cast<Extended>(scaled) / static_cast<Extended>(unit);
    return scaled == 0 ? 0 : negative ? -magnitude : magnitude;
  }
};

// FormatPlain(ParseNumber(text), max_decimals, written) worked out from the digits of a plain
// decimal text ("-", at least one digit, optionally "." and at least one digit), where the
// digits decide it exactly: at most 15 integral and 18 digits in all, the integral digits and
// max_decimals together at most 18, and the digits beyond max_decimals not exactly a half.
// `written` receives the written text's digits (its Value() is FormatPlain's `written`).
// Returns false, leaving `out` and `written` as they were, for any other text.
bool FormatPlainText(std::string_view text, int max_decimals, NumberText& out,
                     PlainDigits& written);

// Nearest integer, ties to even, through a 64-bit integer; values above 1E25 come back
// unchanged; a rounded value outside the 64-bit range raises "Invalid floating point operation".
Extended RoundToInteger(Extended x);

// p * RoundToInteger(x / p) with p = 10^exponent in Extended (1 / 10^-exponent when negative).
Extended RoundToPowerOfTen(int exponent, Extended x);

// Plotter units to millimetres: (v/1000*25.4) - (v/1000*25.4/100*1.6), stored as double.
double PlotterToMillimetres(std::string_view text);

// A coordinate text formatted as the converters write it: FormatNumber of
// StoreDouble(Divide(ParseNumber(text), 1000)) (Excellon), and FormatNumber of
// PlotterToMillimetres(text) (HPGL), with the same errors. The usual integer texts take no
// arithmetic: their result is a plain decimal (n / 1000 below 10^12, n * 0.0249936 for n from
// -100000 to 1000000).
NumberText FormatThousandths(std::string_view text);
NumberText FormatPlotterMillimetres(std::string_view text);

// Whole plotter units in millimetres at exactly 0.025 mm a unit (units / 40, at most three
// decimals): an optional "-", the integral digits and, when there is a fraction, "." and its
// digits without trailing zeros; "0" for zero. |units| below 2^62. No arithmetic but the
// integer's: the exact decimal of the product.
NumberText FormatPlotterUnits(std::int64_t units);

namespace detail {
[[noreturn]] void FailNotFinite(Extended result);          // overflow, or invalid for a NaN
[[noreturn]] void FailDivisionByZero(Extended numerator);  // invalid for 0 / 0 and NaN / 0
}  // namespace detail

// Checks the result of one Extended operation on finite operands: an infinity raises
// "Floating point overflow", a NaN "Invalid floating point operation". Inline, as these run
// for every number of a conversion.
inline Extended Checked(Extended result) {
  if (!std::isfinite(result)) [[unlikely]]
    detail::FailNotFinite(result);
  return result;
}

// Division with the division-by-zero rule of the conversions.
inline Extended Divide(Extended numerator, Extended denominator) {
  if (denominator == 0) [[unlikely]]
    detail::FailDivisionByZero(numerator);
  return Checked(numerator / denominator);
}

// Stores an Extended value as double (nearest, ties to even); beyond the double range it raises
// "Floating point overflow".
inline double StoreDouble(Extended value) {
  if (std::isnan(value)) [[unlikely]]
    detail::FailNotFinite(value);
  const double stored = static_cast<double>(value);
  if (std::isinf(stored)) [[unlikely]]
    detail::FailNotFinite(stored);
  return stored;
}

}  // namespace velkaro
