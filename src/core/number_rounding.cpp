// RoundToInteger, RoundToPowerOfTen and the failures of the checked Extended operations.
#include <cmath>

#include "core/error.h"
#include "core/numbers.h"

namespace velkaro {

namespace detail {

void FailNotFinite(Extended result) {
  if (std::isnan(result)) throw Error(messages::kInvalidOperation);
  throw Error(messages::kOverflow);
}

void FailDivisionByZero(Extended numerator) {
  if (numerator == 0 || std::isnan(numerator)) throw Error(messages::kInvalidOperation);
  throw Error(messages::kDivisionByZero);
}

}  // namespace detail

namespace {

inline Extended RoundToIntegerInline(Extended x) {
  if (x > 1E25L) return x;
  // Nearest, ties to even, in the default rounding mode: below 2^63 in magnitude, adding and
  // taking away 2^63 leaves no fraction bits (nearbyintl does the same, ten times slower, as it
  // saves and restores the floating-point environment; BM_RoundToPowerOfTen 121 -> 11 ns). From
  // 2^63 on every value is integral.
  Extended rounded = x;
  if (x >= 0 && x < 0x1p63L) {
    rounded = (x + 0x1p63L) - 0x1p63L;
  } else if (x < 0 && x > -0x1p63L) {
    rounded = (x - 0x1p63L) + 0x1p63L;
  }
  // The range of a 64-bit integer, which the rounding instruction would have; within it the
  // value is already integral (never -0: a sum of opposites is +0), so it is not converted to an
  // integer and back, which takes a change of the x87 control word (bench/run, DXF -> G-code).
  if (!(rounded >= -0x1p63L && rounded < 0x1p63L)) throw Error(messages::kInvalidOperation);
  return rounded;
}

}  // namespace

Extended RoundToInteger(Extended x) {
  return RoundToIntegerInline(x);
}

Extended RoundToPowerOfTen(int exponent, Extended x) {
  static const Extended kThousandth = 1 / 1000.0L;
  Extended p;
  if (exponent == -3) {
    p = kThousandth;
  } else {
    p = 1;
    Extended base = 10;
    for (unsigned n = static_cast<unsigned>(exponent < 0 ? -exponent : exponent); n != 0; n >>= 1) {
      if (n & 1) p = Checked(p * base);
      if (n > 1) base = Checked(base * base);
    }
    if (exponent < 0) p = 1 / p;
  }
  return Checked(p * RoundToIntegerInline(Divide(x, p)));
}

}  // namespace velkaro
