// The full reading of Excellon drill files: the format option, exact numbers, one hole list
// written in every dialect the reading claims and read back, and each statement it reads.
#include "read/excellon/excellon_full.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "core/error.h"
#include "core/line_reader.h"
#include "read/excellon/excellon_format.h"
#include "read/excellon/excellon_numbers.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;
using Units = ExcellonFormat::Units;
using Zeros = ExcellonFormat::Zeros;

// What the full reading makes of a text: its operations described, its findings as "id@line"
// (1-based) and the error, if any, with its line.
struct FullReading {
  RecordingWriter writer;
  V findings;
  std::string error = "(no error)";
  std::size_t error_line = 0;
  V ops() const {
    V described = writer.Described();
    // Without begin and end, which every reading has.
    if (!described.empty() && described.front() == "begin") described.erase(described.begin());
    if (!described.empty() && described.back() == "end") described.pop_back();
    return described;
  }
};

std::unique_ptr<FullReading> ReadFull(std::string_view text,
                                      std::optional<ExcellonFormat> given = {}) {
  auto result = std::make_unique<FullReading>();
  FindingList findings;
  ExcellonFullReader reader(result->writer, findings, given);
  LineReader source(LineList::FromBytes(std::string(text)));
  const Pass passes[] = {{source, reader}};
  try {
    Convert(passes, result->writer, {});
  } catch (const Error& error) {
    result->error = error.what();
    result->error_line = error.source_line.value_or(0) + 1;
  }
  for (const RecordedFinding& f : findings.findings())
    result->findings.push_back(f.id + "@" + std::to_string(f.line + 1));
  return result;
}

ExcellonFormat Format(std::string_view text) {
  ExcellonFormat format;
  const auto problem = ParseExcellonFormat(text, format);
  EXPECT_FALSE(problem) << *problem;
  return format;
}

// --- The format option ---------------------------------------------------------------------

TEST(ExcellonFormat, ReadsItsPartsInAnyOrderAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    std::string described;  // or the start of the problem
    bool ok;
  };
  const Case cases[] = {
      {"inch,2:4,tz", "inch,2:4,tz", true},
      {"METRIC,LZ,3:3", "metric,3:3,lz", true},
      {"decimal", "decimal", true},
      {"4:2", "4:2", true},
      {"tz,metric", "metric,tz", true},
      {"", "the Excellon format is empty", false},
      {"inch,metric", "the Excellon format 'inch,metric' gives the units twice", false},
      {"2:4,3:3", "the Excellon format '2:4,3:3' gives the digits twice", false},
      {"lz,tz", "the Excellon format 'lz,tz' gives the zeros twice", false},
      {"0:0", "cannot read '0:0'", false},
      {"inch,24", "cannot read '24'", false},
      {"inch,", "cannot read ''", false},
      {"mm", "cannot read 'mm'", false},
  };
  for (const Case& c : cases) {
    ExcellonFormat format;
    const auto problem = ParseExcellonFormat(c.text, format);
    EXPECT_EQ(!problem, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(DescribeExcellonFormat(format), c.described) << c.text;
    } else if (problem) {
      EXPECT_TRUE(problem->starts_with(c.described)) << *problem;
    }
  }
}

// --- Exact numbers -------------------------------------------------------------------------

TEST(ExcellonNumbers, ReadByEachZerosRuleExactly) {
  struct Case {
    std::string_view text;
    Zeros zeros;
    int integer, decimals;
    std::string mm;  // read in inches and converted, or "=" + the value in the file's units
    bool short_of_width;
  };
  const Case cases[] = {
      // Trailing zeros kept: read from the right.
      {"16910", Zeros::Trailing, 2, 4, "=1.691", true},
      {"-2540", Zeros::Trailing, 3, 3, "=-2.54", true},
      {"001600", Zeros::Trailing, 2, 4, "=0.16", false},
      {"1234567", Zeros::Trailing, 3, 3, "=1234.567", false},
      // Leading zeros kept: the point after `integer` digits.
      {"03185", Zeros::Leading, 2, 4, "=3.185", true},
      {"028071", Zeros::Leading, 2, 4, "=2.8071", false},
      {"-0152", Zeros::Leading, 2, 3, "=-1.52", true},
      {"1", Zeros::Leading, 4, 2, "=1000", true},
      // Decimal: a whole number without a point; a point wins under every rule.
      {"12", Zeros::Decimal, 3, 3, "=12", false},
      {"55.", Zeros::Leading, 2, 4, "=55", false},
      {"-.5", Zeros::Trailing, 2, 4, "=-0.5", false},
      {".", Zeros::Trailing, 2, 4, "=0", false},
      {"+000.0100", Zeros::Trailing, 2, 4, "=0.01", false},
      // Inches to millimetres, times 25.4 exactly.
      {"16910", Zeros::Trailing, 2, 4, "42.9514", true},
      {"0.0315", Zeros::Trailing, 2, 4, "0.8001", false},
      {"-999999", Zeros::Trailing, 2, 4, "-2539.99746", false},
      {"0.000000000001", Zeros::Decimal, 2, 4, "0.0000000000254", false},
  };
  for (const Case& c : cases) {
    bool short_of_width = !c.short_of_width;
    const ExactDecimal value =
        ReadExcellonNumber(c.text, c.zeros, c.integer, c.decimals, &short_of_width);
    const bool inches = !c.mm.starts_with("=");
    const std::string expected = inches ? c.mm : c.mm.substr(1);
    EXPECT_EQ(FormatExact(inches ? InchesToMillimetres(value) : value).view(), expected) << c.text;
    EXPECT_EQ(short_of_width, c.short_of_width) << c.text;
  }
}

TEST(ExcellonNumbers, RefuseWhatTheyCannotHoldWithTheirMessage) {
  struct Case {
    std::string_view text;
    Zeros zeros;
    std::string message;
  };
  const Case cases[] = {
      {"", Zeros::Trailing, "'' is not a valid floating point value"},
      {"+", Zeros::Trailing, "'+' is not a valid floating point value"},
      {"1.2.3", Zeros::Decimal, "'1.2.3' is not a valid floating point value"},
      {"1-2", Zeros::Trailing, "'1-2' is not a valid floating point value"},
      {"1234567890123456789", Zeros::Trailing,
       "'1234567890123456789' has more digits than a drill file's number can have"},
      {"0.0000000000001", Zeros::Trailing,
       "'0.0000000000001' has more digits than a drill file's number can have"},
      {"1234567", Zeros::Leading,
       "'1234567' has more digits than the drill file's format 2:4 allows"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::ErrorOf([&] { ReadExcellonNumber(c.text, c.zeros, 2, 4); }), c.message)
        << c.text;
  // Sums beyond 28 digits overflow, as any number of the conversions does.
  const ExactDecimal big{static_cast<__int128>(9'000'000'000'000'000'000ULL) * 1'000'000'000, 0};
  EXPECT_EQ(testing::ErrorOf([&] { Add(big, big); }), "Floating point overflow");
}

// The usual coordinate formatted from its integers: the decimal the test writes out by hand,
// at every length and scale the short path takes, and FormatExact alike beyond it.
TEST(ExcellonNumbers, FormatFromIntegersTheDecimalItself) {
  auto decimal = [](bool negative, std::uint64_t magnitude, int scale) {
    if (magnitude == 0) return std::string("0");
    std::string digits = std::to_string(magnitude);
    if (static_cast<int>(digits.size()) <= scale)
      digits.insert(0, static_cast<std::size_t>(scale + 1) - digits.size(), '0');
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    return (negative ? "-" : "") + digits;
  };
  struct Case {
    bool negative;
    std::uint64_t magnitude;
    int scale;
    std::string_view text;  // empty: refused (left to FormatExact)
  };
  const Case cases[] = {
      {false, 0, 0, "0"},
      {true, 0, 7, "0"},
      {false, 5, 1, "0.5"},
      {true, 7, 0, "-7"},
      {false, 43230292, 5, "432.30292"},
      {false, 12345678, 8, "0.12345678"},
      {false, 1, 8, "0.00000001"},
      {false, 1, 9, "0.000000001"},
      {true, 99999999, 0, "-99999999"},
      {false, 100000001, 0, "100000001"},
      {true, 123456789, 9, "-0.123456789"},
      {true, 999999999999999, 0, "-999999999999999"},
      {true, 999999999999999, 15, "-0.999999999999999"},
      {false, 1, 15, "0.000000000000001"},
      {false, 123456789012345, 1, "12345678901234.5"},
      {false, 1'000'000'000'000'000, 0, ""},
      {false, 1, 16, ""},
      {false, 10, 1, ""},
  };
  for (const Case& c : cases) {
    NumberText text;
    const bool formatted = FormatExactSmall(c.negative, c.magnitude, c.scale, text);
    EXPECT_EQ(formatted, !c.text.empty()) << c.magnitude << "/10^" << c.scale;
    if (formatted) {
      EXPECT_EQ(text.view(), c.text) << c.magnitude << "/10^" << c.scale;
    }
  }
  // Random magnitudes of 1 to 18 digits at scales 0 to 18, each by both ways where they apply.
  std::uint64_t seed = 2026;
  auto next = [&] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
  for (int k = 0; k < 200'000; ++k) {
    const int length = 1 + static_cast<int>((next() >> 33) % 18);
    std::uint64_t magnitude = (next() >> 4) % 1'000'000'000'000'000'000ULL;
    for (int d = length; d < 18; ++d) magnitude /= 10;
    const int scale = static_cast<int>((next() >> 33) % 19);
    const bool negative = (next() >> 40) % 2 == 1;
    if (scale > 0 && magnitude % 10 == 0) continue;
    const std::string expected = decimal(negative, magnitude, scale);
    NumberText text;
    if (FormatExactSmall(negative, magnitude, scale, text)) {
      ASSERT_EQ(text.view(), expected) << magnitude << "/10^" << scale;
    }
    const auto m = static_cast<long long>(magnitude);
    ASSERT_EQ(FormatExact({negative ? -m : m, scale}).view(), expected)
        << magnitude << "/10^" << scale;
  }
}

// The usual hole line is read on a short path only in a state that allows it: after a line
// that stopped half way (as the check beside the classic reading goes on after one), after
// G91 and G93, in a route, and where a finding is still due, the holes are those of the
// statements in force.
TEST(ExcellonFullReading, ReadsTheUsualHoleLineAsTheStateInForceMeans) {
  struct Case {
    std::vector<std::string_view> lines;
    V ops;  // the drill hits and moves of the last line
  };
  const Case cases[] = {
      // G91 stated on a line whose number then fails: incremental all the same.
      {{"M48", "METRIC", "%", "X1000Y1000", "G91X1.2.3", "X1000Y1000"}, {"drill 2 2"}},
      {{"M48", "METRIC", "%", "X1000Y1000", "G91", "X1000Y1000"}, {"drill 2 2"}},
      {{"M48", "METRIC", "%", "G93X1000Y2000", "X1000Y1000"}, {"drill 2 3"}},
      {{"M48", "METRIC", "%", "G00X1000Y1000", "M15", "G01", "X2000Y1000"}, {"cut 2 1"}},
      {{"M48", "METRIC,LZ", "%", "X1Y1", "X12Y-000001"}, {"drill 120 -0.001"}},
      {{"M48", "INCH", "%", "X5Y-5", "X005Y50"}, {"drill 0.0127 0.127"}},
      {{"M48", "METRIC", "%", "X1000Y2000", "X3000"}, {"drill 3 2"}},
      {{"M48", "METRIC", "%", "X1000Y2000", "Y-3000"}, {"drill 1 -3"}},
      {{"M48", "METRIC", "%", "X1000Y1000", "M30", "X2000Y2000"}, {}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string_view line : c.lines) text.append(line).append("\n");
    FindingList findings;
    RecordingWriter writer;
    ExcellonFullReader reader(writer, findings, std::nullopt);
    const LineList list = LineList::FromBytes(text);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::size_t before = writer.Described().size();
      try {
        reader.Read(SourceLine{i, list[i], &list, i});
      } catch (const Error&) {
        // As the check goes on after a line the full reading cannot read.
      }
      if (i + 1 == list.size()) {
        const V described = writer.Described();
        V last(described.begin() + static_cast<std::ptrdiff_t>(before), described.end());
        std::erase_if(last, [](const std::string& op) { return op.starts_with("lift"); });
        EXPECT_EQ(last, c.ops) << text;
      }
    }
  }
}

// --- One hole list in every dialect ----------------------------------------------------------

// Holes on a grid of 1.27 mm (0.05 inch), which every format below states exactly: the test's
// own geometry, the truth the reading is held to.
struct Hole {
  long long x, y;  // in units of 1.27 mm
};
const Hole kHoles[] = {{0, 0},   {1, 2},     {10, -20}, {-3, 80}, {78, 40},
                       {200, 1}, {-150, -7}, {25, 25},  {26, 25}, {300, 299},
                       {4, 0},   {0, -4},    {123, 45}, {-1, -1}, {60, 61}};
constexpr int kTools = 3;  // hole k is drilled with tool k % 3 + 1

struct Dialect {
  Units units;
  int integer, decimals;
  Zeros zeros;
};

// The value of n * 1.27 mm in the dialect's units, as an integer count of 10^-decimals units.
long long Count(long long n, const Dialect& d) {
  // 1.27 mm = 0.05 in: n * 5 hundredths of an inch, or n * 127 hundredths of a millimetre.
  long long hundredths = d.units == Units::Inch ? n * 5 : n * 127;
  for (int k = 2; k < d.decimals; ++k) hundredths *= 10;
  for (int k = d.decimals; k < 2; ++k) hundredths /= 10;  // 4:2 and the like: exact, as chosen
  return hundredths;
}

// A coordinate as the dialect writes it.
std::string Number(long long n, const Dialect& d) {
  const long long count = Count(n, d);
  const bool negative = count < 0;
  std::string digits = std::to_string(negative ? -count : count);
  std::string text;
  if (d.zeros == Zeros::Decimal) {
    while (static_cast<int>(digits.size()) <= d.decimals) digits.insert(0, "0");
    text = digits.substr(0, digits.size() - d.decimals) + "." +
           digits.substr(digits.size() - d.decimals);
  } else {
    while (static_cast<int>(digits.size()) < d.integer + d.decimals) digits.insert(0, "0");
    if (d.zeros == Zeros::Trailing) {
      while (digits.size() > 1 && digits.front() == '0') digits.erase(0, 1);
    } else {
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    text = digits;
  }
  return (negative ? "-" : "") + text;
}

std::string Diameter(int tool, const Dialect& d) {
  // 0.8, 1.0 and 3.2 mm; in inches to four decimals (the announcement is converted as it stands).
  static const char* const kMetric[] = {"0.800", "1.000", "3.200"};
  static const char* const kInch[] = {"0.0315", "0.0394", "0.1260"};
  return (d.units == Units::Inch ? kInch : kMetric)[tool - 1];
}

std::string UnitsWord(const Dialect& d) {
  return d.units == Units::Inch ? "INCH" : "METRIC";
}
std::string ZerosWord(const Dialect& d) {
  return d.zeros == Zeros::Leading ? "LZ" : "TZ";
}
std::string Pattern(const Dialect& d) {
  return std::string(d.integer, '0') + "." + std::string(d.decimals, '0');
}
std::string Digits(const Dialect& d) {
  return std::to_string(d.integer) + ":" + std::to_string(d.decimals);
}

// How each maker writes its header, and whether it needs the format given (it states none).
struct Style {
  std::string name;
  std::string (*header)(const Dialect&);
  bool tools_in_body;  // "T1C..." before the tool's holes, no header tool table
  bool needs_format;   // the file states too little: the format is given
};

std::string ToolTable(const Dialect& d, std::string_view prefix, std::string_view infix) {
  std::string text;
  for (int t = 1; t <= kTools; ++t)
    text += std::string(prefix) + std::to_string(t) + std::string(infix) + Diameter(t, d) + "\n";
  return text;
}

const Style kStyles[] = {
    {"plain",
     [](const Dialect& d) {
       return "M48\n" + UnitsWord(d) + "," + ZerosWord(d) + "," + Pattern(d) + "\n" +
              ToolTable(d, "T", "C") + "%\n";
     },
     false, false},
    {"kicad",
     [](const Dialect& d) {
       const std::string zeros = d.zeros == Zeros::Decimal   ? "decimal"
                                 : d.zeros == Zeros::Leading ? "suppress trailing zeros"
                                                             : "suppress leading zeros";
       const std::string digits = d.zeros == Zeros::Decimal ? "-:-" : Digits(d);
       return "M48\n; DRILL file {KiCad 9.0.6} date 2026-02-02T20:56:18+0300\n; FORMAT={" + digits +
              "/ absolute / " + (d.units == Units::Inch ? "inch" : "metric") + " / " + zeros +
              "}\n; #@! TF.FileFunction,MixedPlating,1,2\nFMAT,2\n" + UnitsWord(d) + "\n" +
              ToolTable(d, "T", "C") + "%\nG90\nG05\n";
     },
     false, false},
    {"altium",
     [](const Dialect& d) {
       return "M48\n;Layer_Color=9474304\n;FILE_FORMAT=" + Digits(d) + "\n" + UnitsWord(d) + "," +
              ZerosWord(d) + "\n;TYPE=PLATED\n" + ToolTable(d, "T", "F00S00C") + "%\n";
     },
     false, false},
    {"eagle",
     [](const Dialect& d) {
       return "%\nM48\n" + std::string(d.units == Units::Inch ? "M72" : "M71") +
              "\n;FILE_FORMAT=" + Digits(d) + "\n" + UnitsWord(d) + "," + ZerosWord(d) + "\n" +
              ToolTable(d, "T0", "C") + "%\n";
     },
     false, false},
    {"mentor",
     [](const Dialect& d) {
       return "; Format  : " + std::to_string(d.integer) + "." + std::to_string(d.decimals) +
              " / Absolute / MM / Leading\nM48\n" + UnitsWord(d) + "," + ZerosWord(d) + "," +
              Pattern(d) + "\nFMAT,2\nICI,OFF\n" + ToolTable(d, "T0", "C") + "%\n" +
              (d.units == Units::Inch ? "M72" : "M71") + "\nG90\nG93X0Y0\n";
     },
     false, false},
    {"veribest",  // no units or format in the header: units in the body, the format given
     [](const Dialect& d) {
       return ";PARTNO V:\\proj\\board.pcb\n;LEADER 240 CHARACTERS\nM48\n" +
              ToolTable(d, "T0", "C") + "R,H\n/\n%\nG90\n" +
              (d.units == Units::Inch ? "M72" : "M71") + "\nG93X000000Y000000\nG05\n";
     },
     false, true},
    {"headerless",  // tool definitions in the body, nothing stated: the format given
     [](const Dialect&) { return std::string("%\n"); }, true, true},
};

std::string Dialected(const Style& style, const Dialect& d) {
  std::string text = style.header(d);
  for (int t = 1; t <= kTools; ++t) {
    text += style.tools_in_body ? "T" + std::to_string(t) + "C" + Diameter(t, d) + "F200S100\n"
                                : "T" + std::to_string(t) + "\n";
    for (std::size_t k = 0; k < std::size(kHoles); ++k) {
      if (static_cast<int>(k % kTools) + 1 != t) continue;
      text += "X" + Number(kHoles[k].x, d) + "Y" + Number(kHoles[k].y, d) + "\n";
    }
  }
  return text + "T0\nM30\n";
}

TEST(ExcellonFullReading, ReadsOneHoleListBackFromEveryDialect) {
  std::vector<Dialect> dialects;
  for (const Zeros zeros : {Zeros::Leading, Zeros::Trailing, Zeros::Decimal}) {
    for (const auto& [integer, decimals] : {std::pair{2, 3}, {2, 4}, {2, 5}})
      dialects.push_back({Units::Inch, integer, decimals, zeros});
    for (const auto& [integer, decimals] : {std::pair{3, 3}, {4, 2}})
      dialects.push_back({Units::Metric, integer, decimals, zeros});
  }
  int files = 0;
  for (const Style& style : kStyles) {
    for (const Dialect& d : dialects) {
      if (style.name == "altium" && d.zeros == Zeros::Decimal) continue;  // no such file
      const std::string text = Dialected(style, d);
      std::optional<ExcellonFormat> given;
      if (style.needs_format) given = ExcellonFormat{d.units, d.integer, d.decimals, d.zeros};
      const auto reading = ReadFull(text, given);
      const std::string what = style.name + " " + UnitsWord(d) + " " + Digits(d) + " " +
                               (d.zeros == Zeros::Decimal ? "decimal" : ZerosWord(d)) + ":\n" +
                               text;
      ASSERT_EQ(reading->error, "(no error)") << what;
      ++files;
      // Every hole, in millimetres, in the order written, with its tool's diameter.
      std::vector<std::pair<double, double>> expected;
      for (int t = 1; t <= kTools; ++t)
        for (std::size_t k = 0; k < std::size(kHoles); ++k)
          if (static_cast<int>(k % kTools) + 1 == t)
            expected.push_back({kHoles[k].x * 1.27, kHoles[k].y * 1.27});
      std::vector<std::pair<double, double>> holes;
      std::vector<double> diameters;
      for (const RecordedOperation& op : reading->writer.operations()) {
        if (op.kind == OperationKind::Drill) {
          holes.push_back({static_cast<double>(op.values[0]), static_cast<double>(op.values[1])});
          ASSERT_EQ(op.values.size(), 3u) << what;
          diameters.push_back(static_cast<double>(op.values[2]));
        }
      }
      ASSERT_EQ(holes.size(), expected.size()) << what;
      for (std::size_t k = 0; k < holes.size(); ++k) {
        EXPECT_NEAR(holes[k].first, expected[k].first, 0.0005) << what << "hole " << k;
        EXPECT_NEAR(holes[k].second, expected[k].second, 0.0005) << what << "hole " << k;
      }
      // The diameters as the file states them, in millimetres: 0.0315 inch is 0.8001 mm.
      const double kDiameters[] = {0.8, 1.0, 3.2};
      for (std::size_t k = 0; k < diameters.size(); ++k)
        EXPECT_NEAR(diameters[k], kDiameters[k / 5], 0.0011) << what;  // five holes a tool
      // A drill comment per tool, a tool change per tool and the closing T0.
      const V ops = reading->ops();
      EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                              [](const std::string& o) { return o.starts_with("announce"); }),
                kTools)
          << what;
      EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                              [](const std::string& o) { return o.starts_with("tool"); }),
                kTools + 1)
          << what;
    }
  }
  EXPECT_EQ(files, 7 * 15 - 5);
}

// --- What the reading does with each statement ------------------------------------------------

TEST(ExcellonFullReading, ReadsEachStatementAsTheFileMeans) {
  struct Case {
    std::string_view name;
    std::string_view text;
    V ops;
    std::optional<std::string_view> given = std::nullopt;
  };
  const Case cases[] = {
      {"metric integers, trailing zeros kept: thousandths as always",
       "M48\nMETRIC,TZ\nT1C0.800\n%\nT1\nX12700Y-2540\nY100\nM30\n",
       {"announce 1 0.800", "tool 1", "drill 12.7 -2.54 0.8", "drill 12.7 0.1 0.8"}},
      {"inches, leading zeros kept, diameters converted",
       "M48\nINCH,LZ\nT01C0.0315\n%\nT01\nX015Y-0025\nM30\n",
       {"announce 1 0.8001", "tool 01", "drill 38.1 -6.35 0.8001"}},
      {"KiCad's decimal coordinates and its closing T0",
       "M48\n; FORMAT={-:-/ absolute / metric / "
       "decimal}\nFMAT,2\nMETRIC\nT1C0.300\n%\nG90\nG05\nT1\n"
       "X41.7Y-51.7\nX55.Y-52.375\nT0\nM30\n",
       {"announce 1 0.300", "tool 1", "drill 41.7 -51.7 0.3", "drill 55 -52.375 0.3", "tool 0"}},
      {"units given after the header still state the header's diameters",
       "M48\nT01C.864\n%\nG90\nM71\nT01\nX40500Y6270\nM30\n",
       {"announce 1 .864", "tool 01", "drill 40.5 6.27 0.864"}},
      {"a header before M48 and a % before it (Eagle)",
       "%\nM48\nM72\nINCH,TZ\nT01C0.0240\n%\nT01\nX16910Y10810\nM30\n",
       {"announce 1 0.6096", "tool 01", "drill 42.9514 27.4574 0.6096"}},
      {"tool definitions in the body, nothing stated: inches 2:4 (OrCAD)",
       "%\nT1C0.028F200S100\nX002250Y002300\nT2C0.034F200S100\nX010000Y002200\nM30\n",
       {"announce 1 0.7112", "tool 1", "drill 5.715 5.842 0.7112", "announce 2 0.8636", "tool 2",
        "drill 25.4 5.588 0.8636"}},
      {"G93 offsets later absolute coordinates",
       "M48\nMETRIC,TZ\n%\nG93X10000Y20000\nX1000Y1000\nG93X0Y0\nX1000Y1000\nM30\n",
       {"drill 11 21", "drill 1 1"}},
      {"incremental coordinates, from ICI and G91 to G90",
       "M48\nMETRIC,TZ\nICI,ON\n%\nX1000Y1000\nX1000\nG90\nX1000Y500\nG91\nY-500\nM30\n",
       {"drill 1 1", "drill 2 1", "drill 1 0.5", "drill 1 0"}},
      {"a repeat steps from the last hole",
       "M48\nMETRIC,TZ\n%\nX1000Y1000\nR3X2540\nR2Y-500\nM30\n",
       {"drill 1 1", "drill 3.54 1", "drill 6.08 1", "drill 8.62 1", "drill 8.62 0.5",
        "drill 8.62 0"}},
      {"a G85 slot is cut from end to end with the tool of the holes",
       "M48\nMETRIC\nT1C1.0\n%\nT1\nX25.012Y-33.106G85X25.012Y-35.106\nX1.Y1.G85X2.\nM30\n",
       {"announce 1 1.0", "tool 1", "travel 25.012 -33.106", "plunge", "cut 25.012 -35.106", "lift",
        "travel 1 1", "plunge", "cut 2 1", "lift"}},
      {"a route: G00 travels, M15 plunges, G01 cuts (modally), M16 lifts, G05 drills again",
       "M48\nMETRIC,TZ\n%\nG00X2550Y80000\nM15\nG01Y79500\nY80500\nM16\nG05\nX1000Y1000\nM30\n",
       {"travel 2.55 80", "plunge", "cut 2.55 79.5", "cut 2.55 80.5", "lift", "drill 1 1"}},
      {"a route still down at the end is lifted",
       "M48\nMETRIC,TZ\n%\nG00X0Y0\nM15\nG01X1000\nM30\n",
       {"travel 0 0", "plunge", "cut 1 0", "lift"}},
      {"comments after commands, blanks around them; lines after M30 left out",
       "M48\nMETRIC,TZ\n%\n  X1000Y1000 ;first\nM30\nX2000Y2000\n",
       {"drill 1 1"}},
      {"a tool redefined and T0 defined (EKF): a drill comment each",
       "M48\nMETRIC\nT0C0.2\nT1C0.3\nT1C0.35\n%\nT1\nX1Y1\nT0\nX2Y2\nM30\n",
       {"announce 1 0.2", "announce 2 0.3", "announce 3 0.35", "tool 1", "drill 0.001 0.001 0.35",
        "tool 0", "drill 0.002 0.002 0.2"}},
      {"a second header (EKF) and M95",
       "G90\nM72\nM48\nT1C0.012\n%\nM48\nM95\nT1\nX69724Y10689\nM30\n",
       {"announce 1 0.3048", "tool 1", "drill 177.09896 27.15006 0.3048"}},
      {"the format given replaces the file's",
       "M48\nINCH,TZ\nT1C0.8\n%\nT1\nX12700Y25400\nM30\n",
       {"announce 1 0.8", "tool 1", "drill 12.7 25.4 0.8"},
       "metric,3:3,tz"},
      {"a header never ended: its first hole begins the body",
       "M48\nMETRIC\nT1C0.5\nT1\nX1000Y2000\nM30\n",
       {"announce 1 0.5", "drill 1 2"}},
  };
  for (const Case& c : cases) {
    std::optional<ExcellonFormat> given;
    if (c.given) given = Format(*c.given);
    const auto reading = ReadFull(c.text, given);
    EXPECT_EQ(reading->error, "(no error)") << c.name;
    EXPECT_EQ(reading->ops(), c.ops) << c.name;
  }
}

TEST(ExcellonFullReading, SaysWhatItAssumedAndWhatItLeftOut) {
  struct Case {
    std::string_view text;
    V findings;  // id@line
    std::optional<std::string_view> given = std::nullopt;
  };
  const Case cases[] = {
      {"M48\nMETRIC,TZ,000.000\nT1C0.8\n%\nT1\nX1000Y1000\nM30\n", {}},
      {"%\nX1000Y1000\n",
       {"excellon.units-assumed@2", "excellon.format-assumed@2", "excellon.zeros-assumed@2"}},
      {"%\nX100000Y100000\n", {"excellon.units-assumed@2", "excellon.format-assumed@2"}},
      {"M48\nINCH\n;FILE_FORMAT=2:4\n%\nX15Y1\n", {"excellon.zeros-assumed@5"}},
      {"M48\nINCH,TZ\nMETRIC,TZ\n%\nX1.0Y1.0\n", {"excellon.format-conflict@3"}},
      {"M48\nINCH,TZ,00.0000\n%\nX1.0Y1.0\n", {"excellon.format-given@2"}, "metric,3:3"},
      {"M48\nMETRIC,ABC\n%\nX1.0Y1.0\n", {"excellon.unknown-format@2"}},
      {"M48\n;FORMAT={what}\nMETRIC\n%\nX1.0Y1.0\n", {"excellon.unknown-format@2"}},
      {"M48\nMETRIC\n%\nG00X1.Y1.\nM15\nG02X2.Y2.A1.\nM16\n", {"excellon.arc@6"}},
      {"M48\nMETRIC\n%\nM25\nX1.Y1.\nM01\n", {"excellon.unsupported@4"}},
      {"M48\nMETRIC\n%\nX1.Y1.\nM30\n;end\nX2.Y2.\n", {"excellon.after-end-skipped@7"}},
      {"M48\nMETRIC\n%\nQ5\nx1y1\nX1.Y1.\n", {"excellon.unknown-line@4"}},
  };
  for (const Case& c : cases) {
    std::optional<ExcellonFormat> given;
    if (c.given) given = Format(*c.given);
    const auto reading = ReadFull(c.text, given);
    EXPECT_EQ(reading->error, "(no error)") << c.text;
    EXPECT_EQ(reading->findings, c.findings) << c.text;
  }
}

// A file with no header whose drill comments name the units (Allegro's Holesize lines end in MM
// or MILS): read in those, with a note at the first such comment; a statement still rules.
TEST(ExcellonFullReading, TakesTheUnitsADrillCommentNames) {
  std::ifstream file(std::string(VELKARO_FIXTURES_DIR) + "/allegro-holesize-mm.drl",
                     std::ios::binary);
  const std::string mm((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto holes = [](const FullReading& r) {
    V drills;
    for (const std::string& op : r.ops())
      if (op.starts_with("drill")) drills.push_back(op);
    return drills;
  };
  const auto metric = ReadFull(mm);
  EXPECT_EQ(metric->findings, (V{"excellon.units-from-comment@5", "excellon.format-assumed@10"}));
  const auto inch = ReadFull(std::regex_replace(mm, std::regex(" MM "), " MILS "));
  EXPECT_EQ(inch->findings, metric->findings);
  const auto stated = ReadFull("M48\nINCH\n" + mm);
  EXPECT_EQ(stated->findings, (V{"excellon.format-assumed@12"}));
  const V in_mm = holes(*metric), in_inches = holes(*inch), in_statement = holes(*stated);
  ASSERT_EQ(in_mm.size(), 3u);
  EXPECT_EQ(in_mm[0], "drill 12.7 25.4");
  EXPECT_EQ(in_inches, in_statement);
  EXPECT_NE(in_mm, in_inches);
}

// What a file says of itself where no statement says it: units a comment names, the zeros a
// number's shape shows, FMAT,1's inch mode; each with its note at the line it came from. The
// holes are the arithmetic of each case's own format.
TEST(ExcellonFullReading, TakesWhatTheFileSaysOfItself) {
  struct Case {
    std::string_view name;
    std::string_view text;
    V findings;  // id@line
    std::string_view first_drill;
  };
  const Case cases[] = {
      {"a Units line",
       ";Units: MM\n%\nT1\nX1000Y2000\n",
       {"excellon.units-from-comment@1", "excellon.format-assumed@4", "excellon.zeros-assumed@4"},
       "drill 1 2"},
      {"a header naming INCH",
       "; Board in INCH\n%\nT1\nX010000Y020000\n",
       {"excellon.units-from-comment@1", "excellon.format-assumed@4"},
       "drill 25.4 50.8"},
      {"METRIC with FILE_FORMAT",
       "M48\n; METRIC\n;FILE_FORMAT=3:3\n%\nT1\nX1000Y2000\n",
       {"excellon.units-from-comment@2", "excellon.zeros-assumed@6"},
       "drill 1 2"},
      {"comments that disagree",
       ";Units: MM\n;INCH\n%\nT1\nX010000Y020000\n",
       {"excellon.units-assumed@5", "excellon.format-assumed@5"},
       "drill 25.4 50.8"},
      {"a comment naming both",
       "; 0.8 mm = 31.5 mils\n%\nT1\nX010000Y020000\n",
       {"excellon.units-assumed@4", "excellon.format-assumed@4"},
       "drill 25.4 50.8"},
      {"a statement over a comment",
       "; MM\nINCH\n%\nT1\nX010000Y020000\n",
       {"excellon.format-assumed@5"},
       "drill 25.4 50.8"},
      {"a comment after the units were needed",
       "%\nT1\nX010000Y010000\n; MM\nX020000Y020000\n",
       {"excellon.units-assumed@3", "excellon.format-assumed@3"},
       "drill 25.4 25.4"},
      {"FMAT,1 and M70",
       "M48\nFMAT,1\nM70\nT1C0.02\n%\nT1\nX010000Y020000\n",
       {"excellon.format-assumed@7"},
       "drill 25.4 50.8 0.508"},
      {"M70 in format 2",
       "M48\nFMAT,2\nINCH\n%\nM70\nX010000Y010000\n",
       {"excellon.unsupported@5", "excellon.format-assumed@6"},
       "drill 25.4 25.4"},
      {"FMAT of no format",
       "M48\nFMAT,9\nINCH\n%\nX010000Y010000\n",
       {"excellon.unknown-format@2", "excellon.format-assumed@5"},
       "drill 25.4 25.4"},
      {"a leading 0: LZ",
       "M48\nINCH\n%\nT1\nX0127Y0254\nX025Y015\n",
       {"excellon.zeros-from-shape@5", "excellon.format-assumed@5"},
       "drill 32.258 64.516"},
      {"a trailing 0: TZ, the usual",
       "M48\nINCH\n%\nT1\nX1270Y2540\n",
       {"excellon.format-assumed@5", "excellon.zeros-assumed@5"},
       "drill 3.2258 6.4516"},
      {"full widths decide nothing",
       "M48\nINCH\n%\nT1\nX012700Y025400\nX1270Y2540\n",
       {"excellon.format-assumed@5", "excellon.zeros-assumed@6"},
       "drill 32.258 64.516"},
      {"LZ with more digits than 2:4",
       "M48\nINCH\n%\nT1\nX0127Y0254\nX0100005Y01\n",
       {"excellon.zeros-from-shape@5", "excellon.format-assumed@5"},
       "drill 32.258 64.516"},
  };
  for (const Case& c : cases) {
    const auto reading = ReadFull(c.text);
    EXPECT_EQ(reading->error, "(no error)") << c.name;
    EXPECT_EQ(reading->findings, c.findings) << c.name;
    V drills;
    for (const std::string& op : reading->ops())
      if (op.starts_with("drill")) drills.push_back(op);
    ASSERT_FALSE(drills.empty()) << c.name;
    EXPECT_EQ(drills.front(), c.first_drill) << c.name;
  }
  // The first shorter number decides, for the whole file: an ambiguous one for TZ, the usual.
  const auto first = ReadFull("M48\nINCH\n%\nT1\nX1234Y5678\nX0127Y0254\n");
  EXPECT_EQ(first->findings, (V{"excellon.format-assumed@5", "excellon.zeros-assumed@5"}));
  EXPECT_EQ(first->ops().back(), "drill 0.32258 0.64516");
  // The last of LZ with more digits: 01.00005 inches.
  const auto wider = ReadFull("M48\nINCH\n%\nT1\nX0127Y0254\nX0100005Y01\n");
  EXPECT_EQ(wider->ops().back(), "drill 25.40127 25.4");
}

// Allegro's files without a header: the Holesize lines name MILS, and every number keeps its
// leading zeros (its lengths vary): read as inch 2:4 LZ, each value worked out by hand.
TEST(ExcellonFullReading, ReadsAnAllegroFileInMilsWithLeadingZerosKept) {
  std::ifstream file(std::string(VELKARO_FIXTURES_DIR) + "/allegro-holesize-mils-lz.drl",
                     std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto reading = ReadFull(text);
  EXPECT_EQ(reading->error, "(no error)");
  EXPECT_EQ(reading->findings, (V{"excellon.units-from-comment@5", "excellon.zeros-from-shape@10",
                                  "excellon.format-assumed@10"}));
  V drills;
  for (const std::string& op : reading->ops())
    if (op.starts_with("drill")) drills.push_back(op);
  EXPECT_EQ(drills, (V{"drill 32.258 64.516", "drill 48.387 64.516", "drill 63.5 38.1",
                       "drill 80.6577 78.74"}));
}

// Where no units are stated and the inches assumed make no board, the reading stops
// with the extents under each usual format and names --excellon-format; given the format, the
// file reads.
TEST(ExcellonFullReading, StopsWhereTheAssumedFormatMakesNoBoardOrNoDrill) {
  std::ifstream file(std::string(VELKARO_FIXTURES_DIR) + "/pads-no-header-metric.drl",
                     std::ios::binary);
  const std::string pads((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto guessed = ReadFull(pads);
  // 1163320 - 287020 = 876300 units apart by the third hole's line: 0.0001 in each, or 0.0001 mm.
  EXPECT_EQ(guessed->error_line, 6u);
  EXPECT_TRUE(guessed->error.starts_with(
      "no units are stated, and read as inch,2:4,tz the holes span 1690.3 x 206.5 mm, more than "
      "a board is across (1 m): as inch,2:3,tz 16903.2 x 2064.5 mm, inch,2:4,tz 1690.3 x 206.5 "
      "mm, inch,2:5,tz 169 x 20.6 mm, inch,2:4,lz "))
      << guessed->error;
  EXPECT_NE(guessed->error.find(", metric,3:4,tz 66.5 x 8.1 mm, "), std::string::npos);
  EXPECT_TRUE(guessed->error.ends_with("; give the file's format with --excellon-format"));
  const auto given = ReadFull(pads, Format("metric,3:4,tz"));
  EXPECT_EQ(given->error, "(no error)");
  EXPECT_EQ(given->ops()[1], "drill 60.96 22.606");

  struct Case {
    std::string_view text;
    std::string message;  // empty: no stop
    std::size_t line = 0;
  };
  const Case cases[] = {
      {"M48\nINCH\nT1C0.8\n%\nT1\nX1Y1\n", ""},
      {";Units: MM\n%\nT1C12.5\nT1\nX1Y1\n", ""},
      {"%\nT1\nX010000Y010000\nX350000Y150000\n", ""},  // 889 x 355.6 mm
      {"%\nT1\nX010000Y010000\nX410000Y150000\n",
       "no units are stated, and read as inch,2:4,tz the holes span 1016 x 355.6 mm", 4},
      // A drill's diameter in inches: at most 10 mm, which 0.3937 in just keeps under.
      {"M48\nT1C0.3937\n%\nT1\nX1Y1\n", ""},
      {"M48\nT1C0.8\n%\nT1\nX1Y1\n",
       "no units are stated, and read as inch,2:4,tz the drill T1 is 20.32 mm across, more than a "
       "drill is (10 mm): as metric 0.8 mm; give the file's format with --excellon-format",
       4},
      {"%\nT1\nX1.Y1.\nX50.Y1.\n",
       "no units are stated, and read as inch,2:4,tz the holes span 1244.6 x 0 mm, more than a "
       "board is across (1 m): as inch 1244.6 x 0 mm, metric 49 x 0 mm; give the file's format "
       "with --excellon-format",
       4},
  };
  for (const Case& c : cases) {
    const auto reading = ReadFull(c.text);
    if (c.message.empty()) {
      EXPECT_EQ(reading->error, "(no error)") << c.text;
      continue;
    }
    EXPECT_TRUE(reading->error.starts_with(c.message)) << c.text << "\n" << reading->error;
    EXPECT_EQ(reading->error_line, c.line) << c.text;
  }
}

TEST(ExcellonFullReading, StopsWithAClearMessageAtTheLineItCannotRead) {
  struct Case {
    std::string text;
    std::string message;
    std::size_t line;  // 1-based
  };
  const Case cases[] = {
      {"M48\nMETRIC\n%\nX1.2.3Y1\n", "'1.2.3' is not a valid floating point value", 4},
      {"M48\nMETRIC\n%\nX\n", "'' is not a valid floating point value", 4},
      {"M48\nINCH,LZ\n%\nX1234567Y0\n",
       "'1234567' has more digits than the drill file's format 2:4 allows", 4},
      {"M48\nMETRIC\n%\nX12345678901234567890Y0\n",
       "'12345678901234567890' has more digits than a drill file's number can have", 4},
      {"M48\nT1C\n%\n", "'' is not a valid floating point value", 2},
      {"M48\nMETRIC\n%\nX1Y1\nR0X1\n", "'R0' is not a repeat count from 1 to 9999", 5},
      {"M48\nMETRIC\n%\nX1Y1\nR10000X1\n", "'R10000' is not a repeat count from 1 to 9999", 5},
      {"M48\nMETRIC\n%\nX1Y1\n" +
           [] {
             std::string repeats;
             for (int k = 0; k < 101; ++k) repeats += "R9999X1\n";
             return repeats;
           }(),
       "The drill file repeats holes more than 1000000 times", 105},
      // A position of 18 digits and a step of 12 decimals: beyond the 28 digits a sum holds.
      {"M48\nMETRIC\n%\nG91\nX123456789012345678.Y0\nX0.000000000001Y0\n",
       "Floating point overflow", 6},
  };
  for (const Case& c : cases) {
    const auto reading = ReadFull(c.text);
    EXPECT_EQ(reading->error, c.message) << c.text;
    if (c.line) {
      EXPECT_EQ(reading->error_line, c.line) << c.text;
    }
  }
}

}  // namespace
}  // namespace velkaro
