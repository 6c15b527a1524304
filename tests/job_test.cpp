#include <gtest/gtest.h>

#include "gcode/job.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::Lines;
using testing::ListOf;
using testing::RecordedProgress;
using V = std::vector<std::string>;

TEST(GcodeJob, EmptySourceGivesTheFrameOfEachKind) {
  const V plain = {"%", "G90", "M3 S8000", "G1 F1000", "M5", "M30"};
  const V dxf = {"%", "G90", "M3 S8000", "G1 F1000", "G0 Z2", "G0 X0 Y0", "M5", "M30"};
  for (auto [kind, expected] : {std::pair{SourceKind::Excellon, plain},
                                std::pair{SourceKind::Hpgl, plain}, std::pair{SourceKind::Dxf, dxf}}) {
    LineList out;
    EXPECT_TRUE(RunGcodeJob(kind, LineList{}, GcodeFields{}, out));
    EXPECT_EQ(Lines(out), expected);
  }
}

TEST(GcodeJob, KindNoneChangesNothing) {
  LineList out = ListOf({"user text"});
  RecordedProgress progress;
  progress.maximum = 7;
  progress.position = 3;
  EXPECT_FALSE(RunGcodeJob(SourceKind::None, ListOf({"X1Y1"}), GcodeFields{}, out, &progress));
  EXPECT_EQ(Lines(out), V{"user text"});
  EXPECT_EQ(progress.maximum, 7u);
  EXPECT_EQ(progress.position, 3u);
  EXPECT_TRUE(progress.positions.empty());
}

TEST(GcodeJob, FeedTextIsCopiedVerbatim) {
  for (std::string feed : {"1000", "", "12,5 mm"}) {
    GcodeFields fields;
    fields.feed = feed;
    LineList out;
    RunGcodeJob(SourceKind::Excellon, LineList{}, fields, out);
    EXPECT_EQ(out[3], "G1 F" + feed);
  }
}

TEST(GcodeJob, ProgressVisitsEveryLineThenReturnsToZero) {
  RecordedProgress progress;
  LineList out = ListOf({"edited by the user"});
  const LineList source = ListOf({"M48", "T1C0.8", "%", "M30"});
  RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, out, &progress);
  EXPECT_EQ(progress.maximum, 4u);
  EXPECT_EQ(progress.positions, (std::vector<std::size_t>{0, 1, 2, 3, 0}));
  // A second run gives the same output; the user's edits are gone.
  LineList again;
  RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, again);
  EXPECT_EQ(out, again);
}

TEST(GcodeJob, FailureKeepsOutputSoFarAndStopsProgressAtTheLine) {
  RecordedProgress progress;
  LineList out;
  // The failing line's own tool change is written before its coordinates are read.
  const LineList source = ListOf({"T1C0.8", "%", "X100Y200", "M48", "T2Y25400X12700", "X1Y1"});
  try {
    RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, out, &progress);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "'25400X12700' is not a valid floating point value");
    EXPECT_EQ(error.source_line, 4u);
  }
  EXPECT_EQ(progress.maximum, 6u);
  EXPECT_EQ(progress.position, 4u);
  const V lines = Lines(out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "M6 T2Y25400X12700");
  EXPECT_EQ(lines.back(), "G0 Z2");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "M30"), 0);
}

}  // namespace
}  // namespace velkaro
