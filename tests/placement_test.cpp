// The placement stages over every source the controllers' tests use: a mirror twice gives back
// the program, and a move of the origin keeps every distance.
#include "stages/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/machining.h"
#include "program_sources.h"
#include "test_support.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;

// The program of a source by its kind's full reading (or the default where it has none), or
// empty where the conversion stops.
V ProgramOf(const testing::ProgramSource& source, Controller controller,
            const MachiningOptions& machining) {
  const Reading* full = ReadingNamed(source.kind, "full");
  LineList program;
  JobReading reading;
  reading.reading = full ? full : &DefaultReading(source.kind);
  try {
    RunGcodeJob(source.kind, source.lines, testing::FieldsFor(source.kind), program, nullptr,
                controller, reading, machining);
  } catch (const Error&) {
    return {};
  }
  return testing::Lines(program);
}

void ExpectMirrorTwiceIsTheProgram(const std::vector<testing::ProgramSource>& sources,
                                   std::size_t& compared) {
  for (const testing::ProgramSource& source : sources) {
    // LinuxCNC's program: its 6 decimals hold no tie that a nanometre's rounding could turn
    // (GRBL's 4 do: a plotter unit of 0.025 mm ends in 5 at the fifth decimal).
    const V plain = ProgramOf(source, Controller::LinuxCnc, {});
    if (plain.empty()) continue;
    MachiningOptions twice;
    twice.mirror_x = 12.7L;
    twice.stages.push_back(MirrorStage(12.7L));
    EXPECT_EQ(ProgramOf(source, Controller::LinuxCnc, twice), plain) << source.name;
    ++compared;
  }
}

TEST(Mirror, TwiceGivesBackTheProgram) {
  std::size_t compared = 0;
  ExpectMirrorTwiceIsTheProgram(testing::OwnSources(), compared);
  EXPECT_GE(compared, 10u);
}

TEST(Mirror, TwiceGivesBackTheProgramsOfTheCorpus) {
  VELKARO_REQUIRE_CORPUS();
  std::size_t compared = 0;
  ExpectMirrorTwiceIsTheProgram(testing::CorpusSources(), compared);
  EXPECT_GE(compared, 30u);
}

TEST(Origin, NamesAsTheCommandLineGivesThem) {
  EXPECT_EQ(OriginNamed("file"), Origin::File);
  EXPECT_EQ(OriginNamed("lower-left"), Origin::LowerLeft);
  EXPECT_EQ(OriginNamed("centre"), Origin::Centre);
  EXPECT_EQ(OriginNamed("center"), std::nullopt);
  EXPECT_FALSE(OriginStage(Origin::File));
}

// A program without a move is given on as it came, and the origin waits for the whole reading:
// the holes of a plain drill file at lower left.
TEST(Origin, LowerLeftOfAFewHoles) {
  MachiningOptions machining;
  machining.origin = Origin::LowerLeft;
  LineList out;
  JobReading full;
  full.reading = ReadingNamed(SourceKind::Excellon, "full");
  RunGcodeJob(SourceKind::Excellon,
              testing::ListOf({"M48", "METRIC", "T1C1.0", "%", "T1", "X-3.5Y2.0", "X1.25Y-4.0"}),
              GcodeFields{}, out, nullptr, Controller::LinuxCnc, full, machining);
  const V lines = testing::Lines(out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "G0 X0 Y6"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "G0 X4.75 Y0"), lines.end());
  LineList none;
  RunGcodeJob(SourceKind::Excellon, testing::ListOf({"M48", "%"}), GcodeFields{}, none, nullptr,
              Controller::LinuxCnc, full, machining);
  LineList plain;
  RunGcodeJob(SourceKind::Excellon, testing::ListOf({"M48", "%"}), GcodeFields{}, plain, nullptr,
              Controller::LinuxCnc, full);
  EXPECT_EQ(testing::Lines(none), testing::Lines(plain));
}

}  // namespace
}  // namespace velkaro
