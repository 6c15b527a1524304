#include <gtest/gtest.h>

#include "convert/jobs.h"
#include "core/file_io.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::ErrorOf;
using testing::Lines;
using testing::ListOf;
using V = std::vector<std::string>;

GcodeFields HpglFields() {
  return testing::FieldsFor(SourceKind::Hpgl);
}

V Body(const LineList& source) {
  return testing::Body(SourceKind::Hpgl, source, HpglFields());
}

TEST(Hpgl, WorkedExample) {
  LineList out;
  RunGcodeJob(
      SourceKind::Hpgl,
      ListOf({"IN;", "SP1;", "PU;", "PA1000,2000;", "PD;", "PA3000,2000;", "PA3000,4000;", "PU;"}),
      HpglFields(), out);
  EXPECT_EQ(Lines(out),
            (V{"%", "G90", "M3 S8000", "G1 F1000", "G0 Z2", "G0 X24.9936 Y49.9872", "G1 Z-0.35",
               "G1 X74.9808 Y49.9872", "G1 X74.9808 Y99.9744", "G0 Z2", "M5", "M30"}));
}

TEST(Hpgl, ScansSingleCharactersWithCarriedPositions) {
  struct Case {
    std::string_view name;
    LineList source;
    V body;
  };
  const std::vector<Case> cases = {
      {"empty line", ListOf({""}), {}},
      {"no terminator: the last character is lost",
       ListOf({"PA1000,2000", "PU", "PD"}),
       {"G0 X24.9936 Y4.99872"}},
      {"lower case", ListOf({"pa1000,2000;"}), {}},
      {"pen with coordinates moves nothing but sets the Y text",
       ListOf({"PU1000,2000;"}),
       {"G0 Z2"}},
      {"any D counts",
       ListOf({"PA0,0;", "DF;", "PA1000,1000;"}),
       {"G0 X0 Y0", "G1 Z-0.35", "G1 X24.9936 Y24.9936"}},
      {"plunge before lift, last letter decides the pen",
       ListOf({"PD;PU;", "PA0,0;", "PU;PD;", "PA0,0;"}),
       {"G1 Z-0.35", "G0 Z2", "G0 X0 Y0", "G1 Z-0.35", "G0 Z2", "G1 X0 Y0"}},
      {"a scanned ; is remembered",
       ListOf({"PA1000,2000; ", "PA3000,4000;"}),
       {"G0 X24.9936 Y4.99872", "G0 X74.9808 Y9.99744"}},
      {"negative and fractional", ListOf({"PA-1000,250.5;"}), {"G0 X-24.9936 Y6.2608968"}},
      {"an A line without comma cuts against the remembered one",
       ListOf({"PA100,200;", "PA12345;"}),
       {"G0 X2.49936 Y4.99872", "G0 X3.0742128 Y4.99872"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(c.source), c.body) << c.name;
}

TEST(Hpgl, UnreadableCoordinatesStopTheJob) {
  struct Case {
    LineList source;
    std::string message;
  };
  const Case cases[] = {
      {ListOf({"PA;"}), "';' is not a valid floating point value"},
      {ListOf({"PA1000;"}), "'1000;' is not a valid floating point value"},
      {ListOf({"PA1000,2000,3000,4000;"}), "'1000,2000,3000' is not a valid floating point value"},
      {ListOf({"PA1000,;"}), "'' is not a valid floating point value"},
      {ListOf({"PA1E4000,0;"}), "Floating point overflow"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { Body(c.source); }), c.message) << c.message;
}

TEST(Hpgl, RealPlotsConvertOrStopWhereTheSubsetEnds) {
  VELKARO_REQUIRE_CORPUS();
  const std::string dir = std::string(VELKARO_CORPUS_DIR) + "/hpgl/";
  LineList out;
  // One PU/PD/PA instruction per line: the subset the converter reads.
  EXPECT_EQ(ErrorOf([&] {
              RunGcodeJob(SourceKind::Hpgl, LoadLines(dir + "gl-c-o-one-per-line.plt"),
                          HpglFields(), out);
            }),
            "(no error)");
  EXPECT_EQ(out[out.size() - 1], "M30");
  // A coordinate list after PA is no single pair: the job stops on that line, output kept.
  try {
    RunGcodeJob(SourceKind::Hpgl, LoadLines(dir + "chiplotle-foal.hpgl"), HpglFields(), out);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(
        error.what(),
        "'1144,1843,1457,2469,3184,2408,2831,1742,2748' is not a valid floating point value");
    EXPECT_EQ(error.source_line, 7u);
  }
  EXPECT_EQ(Lines(out),
            (V{"%", "G90", "M3 S8000", "G1 F1000", "G0 X65.983104 Y43.8137808", "G1 Z-0.35",
               "G1 X33.4414368 Y45.7632816", "G0 Z2", "G0 X31.491936 Y45.8882496", "G1 Z-0.35"}));
}

// Plot files in the layouts plotting programs write (tests/fixtures), read from disk: the
// subset converts, and a plot beyond it stops on the first line outside it, output so far kept.
TEST(Hpgl, PlotFilesConvertOrStopWhereTheSubsetEnds) {
  struct Case {
    std::string_view file;
    testing::JobOutcome expected;
  };
  const std::vector<Case> cases = {
      // PU and PD with coordinate lists, CR LF line ends, no PA: the pen goes up and down on
      // every PU and PD, nothing moves; IN and SP write nothing.
      {"pen-lists.plt",
       {{"%", "G90", "M3 S8000", "G1 F1000", "G0 Z2", "G0 Z2", "G1 Z-0.35", "G0 Z2", "G0 Z2",
         "G1 Z-0.35", "G0 Z2", "M5", "M30"},
        "(no error)",
        std::nullopt}},
      // One instruction per line, LF line ends, a PA with a coordinate list on the eighth line.
      {"one-per-line.hpgl",
       {{"%", "G90", "M3 S8000", "G1 F1000", "G0 X49.9872 Y39.98976", "G1 Z-0.35",
         "G1 X24.9936 Y39.98976", "G0 Z2", "G0 X24.9936 Y29.99232", "G1 Z-0.35"},
        "'1000,800,2000,800,2000' is not a valid floating point value",
        7}},
  };
  for (const auto& c : cases) {
    const testing::JobOutcome outcome = testing::RunFixture(SourceKind::Hpgl, c.file);
    EXPECT_EQ(outcome.error, c.expected.error) << c.file;
    EXPECT_EQ(outcome.line, c.expected.line) << c.file;
    EXPECT_EQ(outcome.program, c.expected.program) << c.file;
  }
}

}  // namespace
}  // namespace velkaro
