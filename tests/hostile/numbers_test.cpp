// Numbers at the edges of the Extended and double ranges, straight through the number services:
// each is read, stored, rounded or written as the conversions need, or ends in its message.
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/error.h"

namespace velkaro {
namespace {

// The message of the Error that `action` raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

struct TextRow {
  const char* text;
  const char* error;    // "(no error)" when read
  const char* written;  // FormatNumber of the result, when read
};

// ParseNumber at the range limits; an exponent takes digits only while it is below 500.
TEST(HostileNumbers, ReadingAtTheRangeLimits) {
  const TextRow rows[] = {
      {"1E4932", "(no error)", "1E4932"},
      {"1.18973149535723176502E4932", "(no error)", "1.18973149535723E4932"},
      {"-1.18973149535723176502E4932", "(no error)", "-1.18973149535723E4932"},
      {"1.19E4932", "'1.19E4932' is not a valid floating point value", ""},
      {"1E4933", "'1E4933' is not a valid floating point value", ""},
      {"1E5000", "'1E5000' is not a valid floating point value", ""},
      {"-1E5000", "'-1E5000' is not a valid floating point value", ""},
      {"1e4999", "'1e4999' is not a valid floating point value", ""},
      {"0e99999", "'0e99999' is not a valid floating point value",
       ""},  // the exponent stops at 999
      {"0e999", "(no error)", "0"},
      {"1e499", "(no error)", "1E499"},
      {"1E-5000", "'1E-5000' is not a valid floating point value",
       ""},                            // the exponent stops at 500
      {"1E-4999", "(no error)", "0"},  // underflow is no error
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Extended value = 0;
    EXPECT_EQ(ErrorOf([&] { value = ParseNumber(row.text); }), row.error);
    if (std::string_view(row.error) == "(no error)") {
      EXPECT_EQ(FormatNumber(value).view(), row.written);
    }
  }
}

// A subnormal with more digits than the exact path takes is read near its value (found by
// fuzzing: the scaled path is a few units off in the last place, within what reading promises).
TEST(HostileNumbers, SubnormalIsReadNearItsValue) {
  const Extended value = ParseNumber("1.389700008816083763149533176502E-4932");
  const Extended nearest = 1.389700008816083763149533176502E-4932L;
  EXPECT_LE(std::fabs(value - nearest), std::ldexp(nearest, -55));
  EXPECT_EQ(FormatNumber(value).view(), "1.38970000881608E-4932");
  const Extended tiny = ParseNumber("1E-4940");
  EXPECT_GT(tiny, 0);
  EXPECT_LE(std::fabs(tiny - 1E-4940L),
            std::ldexp(1E-4940L, -55) + 2 * std::numeric_limits<Extended>::denorm_min());
}

// Storing as double, rounding to 0.001 and the plotter unit at their limits.
TEST(HostileNumbers, StoringAndRoundingAtTheLimits) {
  struct Row {
    const char* name;
    std::function<Extended()> compute;
    const char* error;
    const char* written;
  };
  const Row rows[] = {
      {"largest double", [] { return StoreDouble(ParseNumber("1.7976931348623157E308")); },
       "(no error)", "1.79769313486232E308"},
      {"beyond the double range", [] { return StoreDouble(ParseNumber("1.8E308")); },
       "Floating point overflow", ""},
      {"Extended beyond double", [] { return StoreDouble(ParseNumber("1E4932")); },
       "Floating point overflow", ""},
      {"plotter units below the double limit", [] { return PlotterToMillimetres("7.19E309"); },
       "(no error)", "1.79703984E308"},
      {"plotter units beyond it", [] { return PlotterToMillimetres("7.2E309"); },
       "Floating point overflow", ""},
      {"plotter units beyond Extended", [] { return PlotterToMillimetres("1E5000"); },
       "'1E5000' is not a valid floating point value", ""},
      {"thousandths at 2^63", [] { return RoundToPowerOfTen(-3, ParseNumber("9.2E15")); },
       "(no error)", "9.2E15"},
      {"thousandths beyond 2^63", [] { return RoundToPowerOfTen(-3, ParseNumber("9.3E15")); },
       "Invalid floating point operation", ""},
      {"thousandths of 9.3E18", [] { return RoundToPowerOfTen(-3, ParseNumber("9.3E18")); },
       "Invalid floating point operation", ""},
      {"thousandths of -9.3E18", [] { return RoundToPowerOfTen(-3, ParseNumber("-9.3E18")); },
       "Invalid floating point operation", ""},
      {"thousandths below 1E22", [] { return RoundToPowerOfTen(-3, ParseNumber("9E21")); },
       "Invalid floating point operation", ""},
      {"thousandths above 1E22 unrounded",
       [] { return RoundToPowerOfTen(-3, ParseNumber("1.1E22")); }, "(no error)", "1.1E22"},
      {"thousandths of 1E4932", [] { return RoundToPowerOfTen(-3, ParseNumber("1E4932")); },
       "Floating point overflow", ""},
      {"division by zero", [] { return Divide(1, 0); }, "Floating point division by zero", ""},
      {"zero by zero", [] { return Divide(0, 0); }, "Invalid floating point operation", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Extended value = 0;
    EXPECT_EQ(ErrorOf([&] { value = row.compute(); }), row.error);
    if (std::string_view(row.error) == "(no error)") {
      EXPECT_EQ(FormatNumber(value).view(), row.written);
    }
  }
}

// FormatNumber at the ends of both ranges and for the values conversions never pass.
TEST(HostileNumbers, WritingTheExtremes) {
  using E = std::numeric_limits<Extended>;
  using D = std::numeric_limits<double>;
  EXPECT_EQ(FormatNumber(E::max()).view(), "1.18973149535723E4932");
  EXPECT_EQ(FormatNumber(-E::max()).view(), "-1.18973149535723E4932");
  EXPECT_EQ(FormatNumber(E::min()).view(), "3.36210314311209E-4932");
  EXPECT_EQ(FormatNumber(E::denorm_min()).view(), "3.64519953188247E-4951");
  EXPECT_EQ(FormatNumber(D::max()).view(), "1.79769313486232E308");
  EXPECT_EQ(FormatNumber(D::denorm_min()).view(), "4.94065645841247E-324");
  EXPECT_EQ(FormatNumber(E::infinity()).view(), "INF");
  EXPECT_EQ(FormatNumber(-E::infinity()).view(), "-INF");
  EXPECT_EQ(FormatNumber(E::quiet_NaN()).view(), "NAN");
  EXPECT_EQ(FormatNumber(-0.0L).view(), "0");
}

// Found by fuzzing (in the check, not the core): a value a hair below a 15-digit tie rounds to
// 18 digits first, whose 16th is then a 5, so it is written rounded up and reads back a little
// more than half a unit of the 15th digit away.
TEST(HostileNumbers, WritingRoundsThroughEighteenDigits) {
  const double value =
      1.000002094841845E-8;  // the double lies below the tie: 1.0000020948418449964E-8
  EXPECT_LT(value, 1.000002094841845E-8L);
  EXPECT_EQ(FormatNumber(value).view(), "1.00000209484185E-8");
  const Extended back = ParseNumber("1.00000209484185E-8");
  EXPECT_GT(std::fabs(back - value), 0.5E-22L);
  EXPECT_LT(std::fabs(back - value), 0.5005E-22L);
}

}  // namespace
}  // namespace velkaro
