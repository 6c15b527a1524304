#include <gtest/gtest.h>

#include "convert/jobs.h"
#include "core/file_io.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::Cp1251;
using testing::ErrorOf;
using testing::Lines;
using testing::ListOf;
using V = std::vector<std::string>;

V Body(const LineList& source, const GcodeFields& fields = {}) {
  return testing::Body(SourceKind::Excellon, source, fields);
}

const std::string kToolChange = Cp1251(u8"( Смена инструмента !)");
std::string Drill(std::u8string_view rest) {
  return Cp1251(u8"( Сверло №") + Cp1251(rest);
}

TEST(Excellon, WorkedExample) {
  LineList out;
  RunGcodeJob(SourceKind::Excellon,
              ListOf({"M48", "T1C0.8", "%", "T1", "X12700Y25400", "X30480Y25400", "M30"}),
              GcodeFields{}, out);
  const V expected = {"%",
                      "G90",
                      "M3 S8000",
                      "G1 F1000",
                      Drill(u8"1 #D0.8 )"),
                      kToolChange,
                      "G0 Z50",
                      "M6 T1",
                      "G0 Z2",
                      "G0 X12.7 Y25.4",
                      "G0 Z0.05",
                      "G1 Z-2",
                      "G0 Z2",
                      "G0 X30.48 Y25.4",
                      "G0 Z0.05",
                      "G1 Z-2",
                      "G0 Z2",
                      "M5",
                      "M30"};
  EXPECT_EQ(Lines(out), expected);
}

TEST(Excellon, CarriesPositionsAndTextsFromLineToLine) {
  struct Case {
    std::string_view name;
    LineList source;
    V body;
  };
  const std::vector<Case> cases = {
      {"header lines with a scanned C are drill comments",
       ListOf({"METRIC,TZ", "INCH,LZ", "METRIC", "T1C0.8"}),
       {Drill(u8"1 #D,TZ )"), Drill(u8"2 #DH,LZ )"), Drill(u8"3 #D0.8 )")}},
      {"a Y in the header bounds later diameters",
       ListOf({";TYPE=PLATED", "T1C0.8", "T2C1.25"}),
       {Drill(u8"1 #D0. )"), Drill(u8"2 #D1. )")}},
      {"modal coordinates bounded by the carried Y position",
       ListOf({"%", "X30480Y25400", "X5080", "X1234567", "Y5080"}),
       {"G0 X30.48 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2", "G0 X5.08 Y25.4", "G0 Z0.05", "G1 Z-2",
        "G0 Z2", "G0 X12.345 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2", "G0 X12.345 Y5.08", "G0 Z0.05",
        "G1 Z-2", "G0 Z2"}},
      {"several X and Y: the last of each wins",
       ListOf({"%", "X100Y200G85X300Y200"}),
       {"G0 X0.3 Y0.2", "G0 Z0.05", "G1 Z-2", "G0 Z2"}},
      {"tool texts after a hole line",
       ListOf({"%", "X30480Y25400", "T12", "T2C1.0"}),
       {"G0 X30.48 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2", kToolChange, "G0 Z50", "M6 T12", "G0 Z2",
        Drill(u8"1 #D1.0 )"), kToolChange, "G0 Z50", "M6 T2C1.0", "G0 Z2"}},
      {"a long tool number is cut to the X-to-Y width",
       ListOf({"%", "X1Y2", "T123"}),
       {"G0 X0.001 Y0.002", "G0 Z0.05", "G1 Z-2", "G0 Z2", kToolChange, "G0 Z50", "M6 T1",
        "G0 Z2"}},
      {"T alone", ListOf({"%", "T"}), {kToolChange, "G0 Z50", "M6 T", "G0 Z2"}},
      {"no % line: comments only", ListOf({"T1C0.8", "T1", "X1Y1"}), {Drill(u8"1 #D0.8 )")}},
      {"first line %: header as body",
       ListOf({"%", "T1C0.8"}),
       {Drill(u8"1 #D0.8 )"), kToolChange, "G0 Z50", "M6 T1C0.8", "G0 Z2"}},
      {"lower case is ignored", ListOf({"%", "x100y200"}), {}},
      {"a letter standing last is not seen", ListOf({"%", "M30", "G90", "", "X"}), {}},
      {"negative, decimal and tiny coordinates",
       ListOf({"%", "X-2540Y5", "X1.5Y1000"}),
       {"G0 X-2.54 Y0.005", "G0 Z0.05", "G1 Z-2", "G0 Z2", "G0 X0.0015 Y1", "G0 Z0.05", "G1 Z-2",
        "G0 Z2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(c.source), c.body) << c.name;
}

TEST(Excellon, FieldsAreCopiedAsTheyStand) {
  GcodeFields fields;
  fields.manual_tool_change = false;
  EXPECT_EQ(Body(ListOf({"%", "T1"}), fields), (V{kToolChange, "M6 T1"}));
  GcodeFields empty{"", "", "", "", "", true};
  EXPECT_EQ(Body(ListOf({"%", "T1", "X1Y1"}), empty),
            (V{kToolChange, "G0 Z", "M6 T1", "G0 Z", "G0 X0.001 Y0.001", "G0 Z", "G1 Z", "G0 Z"}));
}

TEST(Excellon, UnreadableCoordinatesStopTheJob) {
  struct Case {
    LineList source;
    std::string message;
  };
  const Case cases[] = {
      {ListOf({"%", "X100"}), "'' is not a valid floating point value"},
      {ListOf({"%", "Y100"}), "'' is not a valid floating point value"},
      {ListOf({"%", "Y25400X12700"}), "'25400X12700' is not a valid floating point value"},
      {ListOf({"%", "X1Y2;hole"}), "'2;hole' is not a valid floating point value"},
      {ListOf({"%", "X1Y1E4000"}), "Floating point overflow"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] {
                LineList out;
                RunGcodeJob(SourceKind::Excellon, c.source, GcodeFields{}, out);
              }),
              c.message);
}

TEST(Excellon, CorpusFilesConvertFromTheirHeaderOn) {
  // Real drill files: each one either converts or stops with a number message, never anything else.
  VELKARO_REQUIRE_CORPUS();
  const std::string dir = std::string(VELKARO_CORPUS_DIR) + "/excellon/";
  LineList out;
  RunGcodeJob(SourceKind::Excellon, LoadLines(dir + "kicad-mchck.drl"), GcodeFields{}, out);
  EXPECT_EQ(out[out.size() - 1], "M30");
  EXPECT_GT(out.size(), 50u);
}

// Drill files in two dialects PCB programs export (tests/fixtures), converted from their header
// on: every header line with a C gives a drill comment, whatever it names; the body's coordinates
// are read as thousandths whatever the units, decimal point or zeros.
TEST(Excellon, DrillFilesOfTwoDialectsConvertFromTheirHeaderOn) {
  using Holes = std::initializer_list<std::pair<std::string_view, std::string_view>>;
  // A tool change, then a drilling cycle at each hole.
  auto tool = [](std::string_view t, Holes holes) {
    V lines = {kToolChange, "G0 Z50", "M6 T" + std::string(t), "G0 Z2"};
    for (const auto& [x, y] : holes) {
      const std::string move = "G0 X" + std::string(x) + " Y" + std::string(y);
      lines.insert(lines.end(), {move, "G0 Z0.05", "G1 Z-2", "G0 Z2"});
    }
    return lines;
  };
  auto program = [](std::initializer_list<V> parts) {
    V all = {"%", "G90", "M3 S8000", "G1 F1000"};
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    all.insert(all.end(), {"M5", "M30"});
    return all;
  };
  struct Case {
    std::string_view file;
    V program;
  };
  const std::vector<Case> cases = {
      // Metric with decimal points, LF line ends; G90, G05 and M30 write nothing, T0 changes tool.
      {"metric-decimal.drl",
       program(
           {{Drill(u8"1 #D,TZ )"), Drill(u8"2 #D0.800 )"), Drill(u8"3 #D1.000 )"),
             Drill(u8"4 #D3.200 )")},
            tool("1", {{"0.01016", "-0.00508"}, {"0.0127", "-0.00508"}, {"0.01524", "-0.00508"}}),
            tool("2", {{"0.03", "-0.02032"}, {"0.03556", "-0.02032"}}),
            tool("3", {{"0.0035", "-0.0035"}, {"0.0965", "-0.0035"}}),
            tool("0", {})})},
      // Inch, 2:4 with leading zeros, CR LF line ends, comment lines in the header: the C of a
      // comment is a drill comment, the Y of ;TYPE= cuts the diameters after it; modal X and Y.
      {"inch-leading-zeros.drl",
       program({{Drill(u8"1 #Dolor=9474304 )"), Drill(u8"2 #DH,LZ )"), Drill(u8"3 #D0. )"),
                 Drill(u8"4 #D0. )"), Drill(u8"5 #D0. )")},
                tool("01", {{"12.5", "8"}, {"12.5", "10.5"}}),
                tool("02", {{"20", "8"}, {"22.5", "8"}}),
                tool("03", {{"1.5", "1.5"}})})},
  };
  for (const auto& c : cases) {
    const testing::JobOutcome outcome = testing::RunFixture(SourceKind::Excellon, c.file);
    EXPECT_EQ(outcome.error, "(no error)") << c.file;
    EXPECT_EQ(outcome.program, c.program) << c.file;
  }
}

}  // namespace
}  // namespace velkaro
