#include "core/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::ErrorOf;

TEST(SubText, FollowsStartAndCountRules) {
  struct Case {
    std::string_view text;
    long long start, count;
    std::string_view expected;
  };
  const Case cases[] = {
      {"PA100,200;", 0, 1, ""},    {"PA100,200;", 1, 1, "P"},
      {"PA100,200;", 3, 3, "100"}, {"PA100,200;", 7, -7, "200;"},
      {"PA100,200;", 7, 0, ""},    {"PA100,200;", 7, 100, "200;"},
      {"PA100,200;", 10, 5, ";"},  {"PA100,200;", 11, 1, ""},
      {"PA100,200;", -2, 5, ""},   {"", 1, 1, ""},
      {"PA100,200;", 0, -1, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubText(c.text, c.start, c.count), c.expected)
        << c.text << " start " << c.start << " count " << c.count;
}

TEST(Scan, NeverExaminesTheLastCharacter) {
  const std::string_view line = "PA100,200;";
  std::string seen;
  for (long long p = 0; p < static_cast<long long>(line.size()); ++p) seen += SubText(line, p, 1);
  EXPECT_EQ(seen, "PA100,200");
  EXPECT_EQ(LastScanned(line, ';'), 0);
  EXPECT_EQ(LastScanned(line, ','), 6);
  EXPECT_EQ(LastScanned(line, '0'), 9);  // the last of several matches
  EXPECT_EQ(LastScanned("X", 'X'), 0);   // a one-character line is not examined
  EXPECT_EQ(LastScanned("", 'X'), 0);
  EXPECT_EQ(LastScanned("XX", 'X'), 1);
}

TEST(ParseNumber, ReadsTheAcceptedForms) {
  struct Case {
    std::string_view text;
    Extended expected;
  };
  const Case cases[] = {
      {"12.5", 12.5L},
      {" -3 ", -3},
      {"1e3", 1000},
      {"1E-3", 1 / 1000.0L},
      {".5", 0.5L},
      {"5.", 5},
      {".", 0},
      {"1e", 1},
      {"1e+", 1},
      {"007", 7},
      {" 2.5 ", 2.5L},
      {"+4", 4},
      {"-.", 0},
      {"0.0254", 0.0254L},
      {"1E4932", 1E4932L},
      {"1e-4999", 0},
      {"12345678901234567890123", 12345678901234567890123.0L},
      {"0.000000000000000000000000000001", 1E-30L},
      {"1e499", 1E499L},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.expected) << "'" << c.text << "'";
}

TEST(ParseNumber, RejectsEverythingElseWithTheTextInTheMessage) {
  const std::string_view invalid[] = {"",       "+",     "-",      "abc",   "E5",      "1,5",
                                      "1.2.3",  "1.5mm", "1 000",  "0x10",  "$10",     "\t7",
                                      "1E5000", "2,5",   "1e4999", "1E5E5", "1e-5000", "--1",
                                      "1.5 x",  "inf",   "NaN"};
  for (const auto text : invalid)
    EXPECT_EQ(ErrorOf([&] { ParseNumber(text); }),
              "'" + std::string(text) + "' is not a valid floating point value")
        << "'" << text << "'";
}

TEST(ParseNumber, IsCorrectlyRoundedInTheFastRange) {
  // 0.1 as the nearest Extended: the division of exact operands rounds once.
  EXPECT_EQ(ParseNumber("0.1"), 1 / 10.0L);
  EXPECT_EQ(ParseNumber("123456789012345678e-27"), 123456789012345678.0L / 1E27L);
  EXPECT_EQ(ParseNumber("25.4"), 25.4L);
  EXPECT_EQ(ParseNumber("-1.0005"), -1.0005L);
}

// Plain texts (sign, digits, ".") are read in one sweep; with an exponent or a blank the same
// text takes the full reading, which must give the very same value.
TEST(ParseNumber, PlainTextsReadAsTheFullReadingReadsThem) {
  std::mt19937_64 random(1215);
  for (int i = 0; i < 300000; ++i) {
    std::string text = i % 3 == 0 ? "-" : i % 3 == 1 ? "+" : "";
    const int digits = static_cast<int>(random() % 21);
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
    for (int k = 0; k < digits; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + (i % 5 == 0 && k < 3 ? 0 : random() % 10));
    }
    if (point == digits) text += '.';
    const std::string full = ErrorOf([&] { ParseNumber(text + "e0"); });
    if (full != "(no error)") {
      EXPECT_EQ(ErrorOf([&] { ParseNumber(text); }),
                "'" + text + "' is not a valid floating point value");
      continue;
    }
    const Extended value = ParseNumber(text);
    ASSERT_EQ(value, ParseNumber(text + "e0")) << text;
    ASSERT_EQ(value, ParseNumber(" " + text)) << text;
    ASSERT_FALSE(std::signbit(value) && value == 0) << text;
  }
}

TEST(ParseInteger, ReadsDecimalAndHexadecimal) {
  struct Case {
    std::string_view text;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"12", 12},
      {" 12", 12},
      {"$1F", 31},
      {"0x1f", 31},
      {"X1F", 31},
      {"x10", 16},
      {"0X10", 16},
      {"$FFFFFFFF", -1},
      {"-$1", -1},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"+7", 7},
      {"007", 7},
      {"-0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << "'" << c.text << "'";
  const std::string_view invalid[] = {"12 ",         "",   "+",  "-",          "2147483648",
                                      "-2147483649", "$",  "0x", "$100000000", "1.0",
                                      "12a",         "$G", "\t1"};
  for (const auto text : invalid)
    EXPECT_EQ(ErrorOf([&] { ParseInteger(text); }),
              "'" + std::string(text) + "' is not a valid integer value")
        << "'" << text << "'";
}

TEST(FormatNumber, WritesFifteenDigitsInGeneralForm) {
  struct Case {
    Extended value;
    std::string_view expected;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0L, "0"},
      {24.9936, "24.9936"},
      {0.0254, "0.0254"},
      {0.0001, "0.0001"},
      {0.00009, "9E-5"},
      {0.00001234, "1.234E-5"},
      {0.000001, "1E-6"},
      {100, "100"},
      {300, "300"},
      {-0.5, "-0.5"},
      {-1234.5678, "-1234.5678"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {999999999999999.0, "999999999999999"},
      {123456789012345.6, "123456789012346"},
      {1E15, "1E15"},
      {12345678901234567.0, "1.23456789012346E16"},
      {1E20, "1E20"},
      {1E-20, "1E-20"},
      {1234567890123.125, "1234567890123.13"},
      {9999999999999995.0, "1E16"},  // the carry runs through all fifteen digits
      {0.99999999999999995L, "1"},
      {1E300, "1E300"},
      {-2.5E-310L, "-2.5E-310"},
      {1E4000L, "1E4000"},
      {12.7, "12.7"},
      {0.005, "0.005"},
      {-2.54, "-2.54"},
      {INFINITY, "INF"},
      {-INFINITY, "-INF"},
      {NAN, "NAN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumber(c.value).view(), c.expected) << static_cast<double>(c.value);
}

// An independent reading of the rule: the library's exact 18 digits, rounded half up to 15.
std::string ReferenceFormat(Extended value) {
  if (value == 0) return "0";
  char buffer[64];
  auto end =
      std::to_chars(buffer, buffer + 64, std::fabs(value), std::chars_format::scientific, 17).ptr;
  std::string text(buffer, end);
  std::string digits = text.substr(0, 1) + text.substr(2, 17);
  int exponent = std::stoi(text.substr(text.find('e') + 1));
  std::string first15 = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && first15[k] == '9') first15[k--] = '0';
    if (k < 0) {
      first15 = "1" + first15.substr(0, 14);
      ++exponent;
    } else {
      ++first15[k];
    }
  }
  while (first15.size() > 1 && first15.back() == '0') first15.pop_back();
  const int e = exponent + 1;
  const int n = static_cast<int>(first15.size());
  std::string out = value < 0 ? "-" : "";
  if (e >= -3 && e <= 15) {
    if (e <= 0) return out + "0." + std::string(-e, '0') + first15;
    if (n <= e) return out + first15 + std::string(e - n, '0');
    return out + first15.substr(0, e) + "." + first15.substr(e);
  }
  out += first15.substr(0, 1);
  if (n > 1) out += "." + first15.substr(1);
  return out + "E" + std::to_string(e - 1);
}

TEST(FormatNumber, AgreesWithAnIndependentReadingOnRandomValues) {
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> mantissa(1, 10);
  std::uniform_int_distribution<int> exponent(-25, 30);
  for (int i = 0; i < 200000; ++i) {
    Extended value = mantissa(random) * std::pow(10.0L, exponent(random));
    if (i % 3 == 0) value = static_cast<double>(value);  // doubles, as the converters pass
    if (i % 2 == 0) value = -value;
    ASSERT_EQ(FormatNumber(value).view(), ReferenceFormat(value)) << static_cast<double>(value);
  }
  // Decimal values near ties at the 16th digit.
  for (long long k = 1; k < 20000; ++k) {
    const double value = static_cast<double>(k) * 0.0005 + 1234567.8901;
    ASSERT_EQ(FormatNumber(value).view(), ReferenceFormat(value)) << value;
  }
}

// The digits are found from the value's bits with an estimated decimal exponent; these are the
// values where the estimate is off by one or the exact scaling is out of reach.
TEST(FormatNumber, AgreesWithAnIndependentReadingAtEveryScale) {
  std::vector<Extended> values;
  for (int k = -4950; k <= 4930; ++k) {  // around every power of ten, on both sides
    const Extended p = std::pow(10.0L, static_cast<Extended>(k));
    values.insert(values.end(), {p, std::nextafter(p, 0.0L), std::nextafter(p, INFINITY)});
  }
  for (int k = -16445; k <= 16383; k += 7) values.push_back(std::ldexp(1.0L, k));  // every scale
  for (int k = -1074; k <= 1023; ++k) {  // powers of two as doubles, and just below them
    const double p = std::ldexp(1.0, k);
    values.insert(values.end(), {p, std::nextafter(p, 0.0)});
  }
  std::mt19937_64 random(6);
  for (int i = 0; i < 100000; ++i) {  // random significands at random exponents
    Extended value = std::ldexp(static_cast<Extended>(random() | (1ULL << 63)),
                                static_cast<int>(random() % 32000) - 16440);
    if (value == 0 || std::isinf(value)) continue;
    values.push_back(i % 2 ? value : -value);
  }
  for (long long n = -200000; n <= 200000; ++n) values.push_back(static_cast<double>(n) / 1000);
  // Near the 15-digit ties at every scale: 15 digits, then 5, 4999.. or 5000..1.
  for (int i = 0; i < 60000; ++i) {
    std::string text = std::to_string(100000000000000ULL + random() % 900000000000000ULL);
    text += i % 3 == 0 ? "5" : i % 3 == 1 ? "4999999" : "5000001";
    text += "e" + std::to_string(static_cast<int>(random() % 9800) - 4920);
    const Extended value = ParseNumber(text);
    values.push_back(value);
    if (std::fabs(value) < 1E300L && std::fabs(value) > 1E-300L)
      values.push_back(StoreDouble(value));
  }
  for (const Extended value : values)
    ASSERT_EQ(FormatNumber(value).view(), ReferenceFormat(value)) << static_cast<double>(value);
}

TEST(FormatInteger, WritesPlainDecimal) {
  EXPECT_EQ(FormatInteger(0).view(), "0");
  EXPECT_EQ(FormatInteger(12).view(), "12");
  EXPECT_EQ(FormatInteger(-7).view(), "-7");
  EXPECT_EQ(FormatInteger(INT32_MIN).view(), "-2147483648");
}

TEST(FormatPlain, WritesRoundedDecimalsWithoutExponent) {
  struct Case {
    Extended value;
    int decimals;
    std::string_view expected;
  };
  const Case cases[] = {
      {12.7L, 6, "12.7"},
      {-7, 4, "-7"},
      {0, 4, "0"},
      {-0.0L, 6, "0"},
      {1E-5L, 6, "0.00001"},
      {1E-5L, 4, "0"},
      {-0.00004L, 4, "0"},  // never "-0"
      {-0.00006L, 4, "-0.0001"},
      {0.0249936L, 4, "0.025"},
      {0.0249936L, 6, "0.024994"},
      {123.456789L, 4, "123.4568"},
      {2.5L, 0, "2"},  // ties to even, as the binary value is exactly the tie
      {3.5L, 0, "4"},
      {0.125L, 2, "0.12"},
      {0.375L, 2, "0.38"},
      {1.00005L, 4, "1.0001"},  // above the tie in binary
      {2.5E13L, 4, "25000000000000"},
      {-999999999999999.9L, 0, "-1000000000000000"},
      {0.123456789123L, 9, "0.123456789"},
      {0.5L, 12, "0.5"},  // at most 9 decimals are written
      {2.5L, -3, "2"},    // and at least none
      // Ties at the last decimal, exact in binary: to even, either sign, to zero without "-".
      {0.5L, 0, "0"},
      {1.5L, 0, "2"},
      {-2.5L, 0, "-2"},
      {-0.5L, 0, "0"},
      {0.03125L, 4, "0.0312"},
      {-0.0078125L, 6, "-0.007812"},
      {0x1p-20L, 6, "0.000001"},
      {2.675L, 2, "2.67"},  // the binary value lies below the decimal tie
      {0.0000005L, 6, "0.000001"},
      {-0.0000005L, 6, "-0.000001"},
      {0.00000049999L, 6, "0"},
      {99.99995L, 4, "99.9999"},
      {9.9999995L, 6, "10"},  // a carry through every decimal into the integral digits
      {0.9999999999L, 9, "1"},
      {1234.00005L, 4, "1234"},
      {0.1L, 9, "0.1"},
      // The widest: 15 integral digits and all decimals, and a scaled value past 2^64.
      {999999999999999.9L, 6, "999999999999999.900024"},
      {-999999999999999.9L, 9, "-999999999999999.900024414"},
      {999999999999999.5L, 0, "1000000000000000"},
      {123456789012345.678L, 6, "123456789012345.678001"},
      {18446744073709.551616L, 6, "18446744073709.551617"},
      {-12345678.9L, 4, "-12345678.9"},
      // Tiny values round to zero.
      {0.000000123L, 6, "0"},
      {std::numeric_limits<Extended>::denorm_min(), 9, "0"},
      {-std::numeric_limits<Extended>::min(), 9, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatPlain(c.value, c.decimals).view(), c.expected)
        << static_cast<double>(c.value) << " to " << c.decimals;
  EXPECT_EQ(ErrorOf([] { FormatPlain(1E15L, 4); }), "Floating point overflow");
  EXPECT_EQ(ErrorOf([] { FormatPlain(-1E300L, 4); }), "Floating point overflow");
  EXPECT_EQ(ErrorOf([] { FormatPlain(std::numeric_limits<Extended>::infinity(), 4); }),
            "Floating point overflow");
  EXPECT_EQ(ErrorOf([] { FormatPlain(std::numeric_limits<Extended>::quiet_NaN(), 4); }),
            "Invalid floating point operation");
}

// Whatever the scale: the text reads back within half a unit of its last place of the value
// (and the read's own rounding), with no more decimals than allowed and none of them a trailing
// zero.
TEST(FormatPlain, ReadsBackAsTheNearestValueOfItsDecimals) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> scale(-8, 13), decimals(0, 9);
  for (int i = 0; i < 20000; ++i) {
    const Extended value = mantissa(random) * std::pow(10.0L, scale(random));
    const int n = decimals(random);
    const std::string text(FormatPlain(value, n).view());
    const std::size_t point = text.find('.');
    const std::size_t written = point == std::string::npos ? 0 : text.size() - point - 1;
    ASSERT_LE(written, static_cast<std::size_t>(n)) << text;
    ASSERT_TRUE(written == 0 || text.back() != '0') << text;
    ASSERT_EQ(text.find_first_of("Ee"), std::string::npos) << text;
    const Extended unit = std::pow(10.0L, -n);
    const Extended ulp = std::ldexp(std::fabs(value), -63);
    ASSERT_LE(std::fabs(ParseNumber(text) - value), unit / 2 + 2 * ulp)
        << text << " for " << static_cast<double>(value) << " to " << n;
  }
}

// The library's exact fixed notation, trimmed as the rule says: what FormatPlain wrote before it
// formatted from a scaled integer, kept here as the oracle of the same bytes.
std::string LibraryPlain(Extended value, int max_decimals) {
  char buffer[64];
  const int decimals = std::clamp(max_decimals, 0, 9);
  char* end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  std::string text(buffer, end);
  return text == "-0" ? "0" : text;
}

// Every decimal count over values of every scale, the exact ties of each count and the values
// one step either side of them, against the library's rendering; and the value given beside
// the text is the one it reads back as.
TEST(FormatPlain, WritesWhatTheLibrarysFixedNotationWrites) {
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> scale(-12, 14), decimals(-1, 10), bits(1, 11);
  std::vector<Extended> values;
  for (int i = 0; i < 40000; ++i) {
    const Extended v = mantissa(random) * std::pow(10.0L, scale(random));
    values.push_back(v);
    values.push_back(StoreDouble(v));
    // k / 2^j: exact ties of the (j - 1)th decimal when k is odd, exact values beyond it.
    const Extended tie = std::ldexp(static_cast<Extended>(random() % (1ULL << 50)), -bits(random));
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 1e16L));
    values.push_back(-std::nextafter(tie, 0.0L));
  }
  for (const Extended v : {999999999999999.9L, std::nextafter(1e15L, 0.0L), 0x1p64L / 1e6L})
    values.push_back(v);
  for (const Extended value : values) {
    if (!(std::fabs(value) < 1e15L)) continue;
    const int n = decimals(random);
    ASSERT_EQ(FormatPlain(value, n).view(), LibraryPlain(value, n))
        << static_cast<double>(value) << " to " << n;
    // A double's rendering is the same exact decimal (the SVG's numbers take FormatPlain).
    if (const double d = static_cast<double>(value); d == value) {
      char buffer[64];
      char* end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 4).ptr;
      while (end[-1] == '0') --end;
      if (end[-1] == '.') --end;
      const std::string library(buffer, end);
      ASSERT_EQ(FormatPlain(d, 4).view(), library == "-0" ? "0" : library) << d;
    }
    // The value the text reads back as, without reading it.
    Extended written = 1;
    const NumberText text = FormatPlain(value, n, written);
    const Extended read = ParseNumber(text);
    ASSERT_TRUE(written == read && std::signbit(written) == std::signbit(read))
        << text.view() << " read as " << static_cast<double>(read);
  }
}

// A plain decimal text rounded from its digits: where it answers, the library's fixed notation
// of the value the C library reads from the text, and the value that notation reads back as;
// where it declines (ties of the digits dropped, too many digits, other forms), nothing is set.
TEST(FormatPlainText, WritesWhatTheLibraryWritesOfTheTextsValue) {
  struct Case {
    const char* text;
    int decimals;
    const char* expected;  // nullptr: declined
  };
  const Case cases[] = {
      {"170.198", 6, "170.198"},
      {"-0.5", 4, "-0.5"},
      {"007.2500", 6, "7.25"},
      {"0", 6, "0"},
      {"-0", 6, "0"},
      {"-0.00004", 4, "0"},
      {"9.99996", 4, "10"},
      {"-9.99994", 4, "-9.9999"},
      {"30.8421024", 6, "30.842102"},
      {"30.8421026", 6, "30.842103"},
      {"766.06743902183152", 4, "766.0674"},
      {"766.06743902183152", 6, "766.067439"},
      {"1.51", 0, "2"},
      {"-2.49", 0, "-2"},
      {"12345678901.2", 6, "12345678901.2"},
      {"30.8421025", 6, nullptr},  // a tie of the digits: the binary value's side decides
      {"0.00005", 4, nullptr},
      {"1.5", 0, nullptr},
      {"1234567890123.5", 6, nullptr},  // 13 integral digits and 6 decimals
      {"123456789012.5", 6, "123456789012.5"},
      {"1234567890123456", 0, nullptr},
      {"1.2345678901234567891", 6, nullptr},
      {"1E3", 6, nullptr},
      {"+1", 6, nullptr},
      {" 1", 6, nullptr},
      {"1.", 6, nullptr},
      {".5", 6, nullptr},
      {"-", 6, nullptr},
      {"", 6, nullptr},
      {"1.2.3", 6, nullptr},
  };
  for (const Case& c : cases) {
    NumberText out;
    PlainDigits written{7, 1, false};
    const bool answered = FormatPlainText(c.text, c.decimals, out, written);
    if (c.expected == nullptr) {
      EXPECT_FALSE(answered) << c.text;
      EXPECT_EQ(written.Value(), 7) << c.text;
      continue;
    }
    ASSERT_TRUE(answered) << c.text;
    EXPECT_EQ(out.view(), c.expected) << c.text << " to " << c.decimals;
    EXPECT_EQ(written.Value(), std::strtold(c.expected, nullptr)) << c.text;
  }
  std::mt19937_64 random(41);
  std::uniform_int_distribution<int> digits(1, 19), point(0, 19), decimals(0, 9), sign(0, 1);
  int answered = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string text = sign(random) ? "-" : "";
    const int count = digits(random), at = point(random);
    for (int k = 0; k < count; ++k) {
      if (k == at && k > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const int n = decimals(random);
    NumberText out;
    PlainDigits digits;
    if (!FormatPlainText(text, n, out, digits)) continue;
    ++answered;
    const Extended value = std::strtold(text.c_str(), nullptr);
    ASSERT_EQ(out.view(), LibraryPlain(value, n)) << text << " to " << n;
    const Extended read = std::strtold(std::string(out.view()).c_str(), nullptr);
    const Extended written = digits.Value();
    ASSERT_TRUE(written == read && !std::signbit(written) == !std::signbit(read)) << text;
  }
  EXPECT_GT(answered, 50000);
}

TEST(RoundToInteger, RoundsTiesToEvenThroughSixtyFourBits) {
  EXPECT_EQ(RoundToInteger(2.5L), 2);
  EXPECT_EQ(RoundToInteger(3.5L), 4);
  EXPECT_EQ(RoundToInteger(-2.5L), -2);
  EXPECT_EQ(RoundToInteger(-0.4L), 0);
  EXPECT_FALSE(std::signbit(RoundToInteger(-0.4L)));
  EXPECT_FALSE(std::signbit(RoundToInteger(-0.0L)));
  EXPECT_EQ(RoundToInteger(1E30L), 1E30L);
  EXPECT_EQ(RoundToInteger(9223372036854775807.0L), 9223372036854775807.0L);
  EXPECT_EQ(RoundToInteger(-9223372036854775808.0L), -9223372036854775808.0L);
  for (Extended bad : {1E20L, -1E20L, 9223372036854775808.0L, -1E30L})
    EXPECT_EQ(ErrorOf([&] { RoundToInteger(bad); }), "Invalid floating point operation");
}

TEST(RoundToPowerOfTen, RoundsParsedValuesToThousandths) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"12.3456", "12.346"}, {"0.0025", "0.002"},     {"0.0015", "0.002"},
      {"0.0005", "0"},       {"-1.2345", "-1.234"},   {"1.0005", "1.001"},
      {"2.0005", "2.001"},   {"123.4565", "123.457"}, {"7", "7"},
      {"10.00049", "10"},    {"40.0004", "40"},       {"-0.0004", "0"},
      {"50.0004", "50"},     {"1E23", "1E23"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumber(RoundToPowerOfTen(-3, ParseNumber(c.text))).view(), c.expected)
        << c.text;
  EXPECT_EQ(ErrorOf([] { RoundToPowerOfTen(-3, 9.3E15L); }), "Invalid floating point operation");
  EXPECT_EQ(ErrorOf([] { RoundToPowerOfTen(-3, -9.3E18L); }), "Invalid floating point operation");
  EXPECT_EQ(ErrorOf([] { RoundToPowerOfTen(-3, 1E4931L); }), "Floating point overflow");
  EXPECT_EQ(RoundToPowerOfTen(0, 2.5L), 2);
  EXPECT_EQ(RoundToPowerOfTen(2, 1250), 1200);
}

TEST(PlotterToMillimetres, ConvertsAtTheNetFactor) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"0", "0"},          {"1", "0.0249936"},    {"100", "2.49936"},      {"500", "12.4968"},
      {"1000", "24.9936"}, {"2540", "63.483744"}, {"12345", "308.545992"}, {"-250", "-6.2484"},
      {"40", "0.999744"},  {"-1000", "-24.9936"}, {"250.5", "6.2608968"}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumber(PlotterToMillimetres(c.text)).view(), c.expected) << c.text;
  EXPECT_EQ(ErrorOf([] { PlotterToMillimetres("1E4000"); }), "Floating point overflow");
  EXPECT_EQ(ErrorOf([] { PlotterToMillimetres("2000;"); }),
            "'2000;' is not a valid floating point value");
}

TEST(PlotterToMillimetres, IsExactForEveryIntegerCoordinateInTheUsualRange) {
  // coordinate * 0.0249936 exactly: coordinate * 249936 / 10^7, trailing zeros removed.
  for (long long v = -100000; v <= 1000000; ++v) {
    const long long scaled = v * 249936;
    const long long magnitude = scaled < 0 ? -scaled : scaled;
    std::string fraction = std::to_string(magnitude % 10000000);
    fraction = std::string(7 - fraction.size(), '0') + fraction;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string expected = (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000000);
    if (!fraction.empty()) expected += "." + fraction;
    ASSERT_EQ(FormatNumber(PlotterToMillimetres(std::to_string(v))).view(), expected) << v;
    ASSERT_EQ(FormatPlotterMillimetres(std::to_string(v)).view(), expected) << v;
  }
}

// Whole plotter units at 0.025 mm: units * 25 thousandths exactly, as FormatPlain writes the
// Extended quotient units / 40 (the full HPGL reading's text for any value).
TEST(PlotterUnits, AreTheExactDecimalOfUnitsTimes0_025) {
  auto decimal = [](long long units) {
    const long long scaled = units * 25;
    const unsigned long long magnitude =
        scaled < 0 ? 0ull - static_cast<unsigned long long>(scaled) : scaled;
    std::string fraction = std::to_string(magnitude % 1000);
    fraction = std::string(3 - fraction.size(), '0') + fraction;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = (scaled < 0 ? "-" : "") + std::to_string(magnitude / 1000);
    return fraction.empty() ? text : text + "." + fraction;
  };
  std::vector<long long> units;
  for (long long u = -2000; u <= 2000; ++u) units.push_back(u);
  for (const long long u : {39ll, 40ll, 41ll, 999'999'999ll, -999'999'999ll, 1ll << 30,
                            -(1ll << 30), 123'456'789'012ll, (1ll << 58) + 7, -(1ll << 58) - 1})
    units.push_back(u);
  for (const long long u : units) {
    ASSERT_EQ(FormatPlotterUnits(u).view(), decimal(u)) << u;
    if (u > -(1ll << 40) && u < (1ll << 40)) {
      ASSERT_EQ(FormatPlotterUnits(u).view(), FormatPlain(static_cast<Extended>(u) / 40, 6).view())
          << u;
    }
  }
}

// The converters format coordinate texts through these, which skip the arithmetic for integer
// texts: every text must come out as the full route writes it, or fail with its message.
TEST(CoordinateTexts, AreFormattedAsTheFullRouteFormatsThem) {
  auto thousandths = [](std::string_view text) {
    return FormatNumber(StoreDouble(Divide(ParseNumber(text), 1000)));
  };
  auto plotter = [](std::string_view text) { return FormatNumber(PlotterToMillimetres(text)); };
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+0",
                                    "007",
                                    "+12700",
                                    "-2540",
                                    "5",
                                    "-1",
                                    "1000",
                                    "999999999999999",
                                    "-999999999999999",
                                    "1000000000000000",
                                    "123456789012345678",
                                    "1234567890123456789",
                                    "1000000",
                                    "1000001",
                                    "-100000",
                                    "-100001",
                                    "0000000000000000012",
                                    "1.5",
                                    " 12",
                                    "12 ",
                                    "1e3",
                                    ".5",
                                    "5.",
                                    "1,5",
                                    "",
                                    "+",
                                    "-",
                                    "X1",
                                    "1E5000",
                                    "99999999999999999999999",
                                    "0005",
                                    "-000",
                                    "+0050",
                                    "000000000000001234",
                                    "-00000000000000012"};
  for (long long n = -2'000'000; n <= 2'000'000; n += 7) texts.push_back(std::to_string(n));
  std::mt19937_64 random(15);
  for (int i = 0; i < 200000; ++i) {
    const auto digits = 1 + random() % 18;
    std::string text = i % 2 ? "-" : "";
    for (std::size_t k = 0; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    ASSERT_EQ(ErrorOf([&] { FormatThousandths(text); }), ErrorOf([&] { thousandths(text); }))
        << "'" << text << "'";
    ASSERT_EQ(ErrorOf([&] { FormatPlotterMillimetres(text); }), ErrorOf([&] { plotter(text); }))
        << "'" << text << "'";
    if (ErrorOf([&] { thousandths(text); }) == "(no error)") {
      ASSERT_EQ(FormatThousandths(text).view(), thousandths(text).view()) << "'" << text << "'";
    }
    if (ErrorOf([&] { plotter(text); }) == "(no error)") {
      ASSERT_EQ(FormatPlotterMillimetres(text).view(), plotter(text).view()) << "'" << text << "'";
    }
  }
}

TEST(FloatingPointErrors, RaiseTheirMessages) {
  EXPECT_EQ(ErrorOf([] { StoreDouble(1E309L); }), "Floating point overflow");
  EXPECT_EQ(StoreDouble(1E308L), 1E308);
  EXPECT_EQ(StoreDouble(1E-400L), 0);  // underflow is no error
  EXPECT_EQ(ErrorOf([] { Divide(1, 0); }), "Floating point division by zero");
  EXPECT_EQ(ErrorOf([] { Divide(0, 0); }), "Invalid floating point operation");
  EXPECT_EQ(ErrorOf([] { Checked(1E4932L * 10); }), "Floating point overflow");
}

}  // namespace
}  // namespace velkaro
