// Drills on hand: the box's text, the drill each diameter gets, the merged tool changes and
// the message for the diameters no drill fits.
#include "stages/drills.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/machining.h"
#include "ops/stage.h"
#include "test_support.h"
#include "write/milled_hole.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;

TEST(DrillBox, ReadsDiametersAndTolerance) {
  DrillBox box;
  EXPECT_EQ(ParseDrillBox("0.3,0.45,1.2", box), std::nullopt);
  EXPECT_EQ(box.diameters, (std::vector<Extended>{0.3L, 0.45L, 1.2L}));
  EXPECT_EQ(box.minus, 0.05L);
  EXPECT_EQ(box.plus, 0.10L);
  EXPECT_EQ(ParseDrillBox("0.8:-0,+0.2", box), std::nullopt);
  EXPECT_EQ(box.diameters, (std::vector<Extended>{0.8L}));
  EXPECT_EQ(box.minus, 0);
  EXPECT_EQ(box.plus, 0.2L);
  for (const char* wrong : {"", "0.8,", ",0.8", "a", "-0.8", "0", "0.8:-0.1", "0.8:0.1,+0.1",
                            "0.8:-0.1,0.1", "0.8:-0.1,+x", "0.8:"}) {
    DrillBox unchanged = box;
    EXPECT_EQ(ParseDrillBox(wrong, unchanged),
              "--drills takes diameters in mm by commas, with :-TOL,+TOL after them if the "
              "tolerance is not -0.05,+0.1, not '" +
                  std::string(wrong) + "'")
        << wrong;
    EXPECT_EQ(unchanged.diameters, box.diameters) << wrong;
  }
}

TEST(DrillBox, TheDrillOfEachDiameter) {
  const DrillBox box{{0.6L, 1.0L, 0.8L}, 0.05L, 0.10L, std::nullopt, std::nullopt};
  const struct {
    const char* name;
    Extended hole;
    std::optional<std::size_t> drill;
  } rows[] = {
      {"the drill itself", 0.8L, 2},
      {"in tolerance, a drill a little larger", 0.79L, 2},
      {"in tolerance, a drill a little smaller", 0.83L, 2},
      {"at the edge below", 0.85L, 2},
      {"at the edge above", 0.7L, 2},  // 0.6 is 0.1 smaller: out
      {"between two drills, only the larger fits", 0.9L, 1},
      {"between two drills, the nearer", 0.97L, 1},
      {"over every drill", 1.2L, std::nullopt},
      {"under every drill", 0.45L, std::nullopt},
      {"just out of tolerance", 1.051L, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(DrillFor(box, row.hole), row.drill) << row.name;
  // A tie goes to the larger drill.
  EXPECT_EQ(DrillFor({{1.1L, 0.9L}, 0.1L, 0.1L, std::nullopt, std::nullopt}, 1.0L), 0u);
  EXPECT_EQ(DrillFor({{}, 0.1L, 0.1L, std::nullopt, std::nullopt}, 1.0L), std::nullopt);
}

// A metric drill file: tools 1 and 2 both for the 0.8 mm drill, 3 for 1.0, 4 without holes.
constexpr const char* kBoard[] = {
    "M48",      "METRIC,TZ", "T1C0.79", "T2C0.81",  "T3C1.02", "T4C0.6",   "T5C2.5", "%",  "T1",
    "X1.0Y1.0", "X2.0Y1.0",  "T3",      "X5.0Y5.0", "T2",      "X3.0Y1.0", "T4",     "M30"};

V BoardProgram(const char* drills, std::string* error = nullptr, bool with_large = false) {
  LineList source;
  for (const char* line : kBoard) {
    if (std::string(line) == "T4" && with_large) {
      source.Append("T5");
      source.Append("X9.0Y9.0");
      source.Append("X9.5Y9.0");
    }
    source.Append(line);
  }
  MachiningOptions machining;
  DrillBox box;
  EXPECT_EQ(ParseDrillBox(drills, box), std::nullopt);
  machining.drills = box;
  JobReading reading;
  reading.reading = ReadingNamed(SourceKind::Excellon, "full");
  LineList out;
  const std::string message = testing::ErrorOf([&] {
    RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, out, nullptr, Controller::LinuxCnc,
                reading, machining);
  });
  if (error) *error = message;
  return testing::Lines(out);
}

TEST(DrillsStage, MergesToolsOfOneDrillKeepingTheirHolesInOrder) {
  const V hole1 = {"G0 X1 Y1", "G0 Z0.05", "G1 Z-2", "G0 Z2"};
  V expected = {"G21 G90 G17 G94 G91.1",
                "M3 S8000",
                "G4 P2",
                "G1 F1000",
                "(Drill 1: diameter 0.8 for 0.79, 0.81)",
                "(Drill 2: diameter 1 for 1.02)",
                "(Tool change: tool 2, diameter 0.8 mm for 0.79, 0.81)",
                "(MSG, Tool change: tool 2, diameter 0.8 mm for 0.79, 0.81)",
                "G0 Z50",
                "T2 M6",
                "M3 S8000",
                "G4 P2",
                "G0 Z2"};
  for (const char* at : {"X1 Y1", "X2 Y1", "X3 Y1"})
    expected.insert(expected.end(), {std::string("G0 ") + at, "G0 Z0.05", "G1 Z-2", "G0 Z2"});
  expected.insert(expected.end(), {"(Tool change: tool 3, diameter 1 mm for 1.02)",
                                   "(MSG, Tool change: tool 3, diameter 1 mm for 1.02)", "G0 Z50",
                                   "T3 M6", "M3 S8000", "G4 P2", "G0 Z2", "G0 X5 Y5", "G0 Z0.05",
                                   "G1 Z-2", "G0 Z2", "M5", "M30"});
  EXPECT_EQ(BoardProgram("0.6,0.8,1.0"), expected);
}

TEST(DrillsStage, StopsWithEachMissingDiameterAndItsHoles) {
  std::string error;
  EXPECT_EQ(BoardProgram("0.8", &error, true), V{});
  EXPECT_EQ(error, "no drill on hand (-0.05/+0.1 mm) for 1.02 mm (1 hole), 2.5 mm (2 holes)");
  EXPECT_EQ(BoardProgram("0.6,0.8,1.0,2.5:-0.01,+0", &error), V{});
  EXPECT_EQ(error, "no drill on hand (-0.01/+0 mm) for 0.79 mm (2 holes), 1.02 mm (1 hole)");
  EXPECT_EQ(MissingDrills({{1}, 0.05L, 0.1L, std::nullopt, std::nullopt}, {{"", 3}}),
            "no drill on hand (-0.05/+0.1 mm) for a tool without a diameter (3 holes)");
}

}  // namespace
}  // namespace velkaro

namespace velkaro {
namespace {

// The helix and the rings of a milled hole: up to twice the mill one helix at (hole − mill) / 2;
// over it n = ceil(outer / (mill / 2)) rings at equal steps, the helix the first.
TEST(MilledHole, HelixAndRings) {
  using E = std::vector<Extended>;
  const struct {
    const char* name;
    Extended hole, mill, pass;
    Extended radius;
    E turns, rings;
  } rows[] = {
      {"the mill's size: no helix", 1.0L, 1.0L, 0, 0, {-2}, {}},
      {"under twice the mill: one helix", 1.6L, 1.0L, 0, 0.3L, {-2}, {}},
      {"twice the mill: still one helix", 2.0L, 1.0L, 0.5L, 0.5L, {-0.5L, -1, -1.5L, -2}, {}},
      {"just over twice: two rings", 2.05L, 1.0L, 0, 0.2625L, {-2}, {0.525L}},
      {"three rings", 3.2L, 1.0L, 0, 1.1L / 3, {-2}, {2.2L / 3, 1.1L}},
      {"a quarter inch: six rings", 6.35L, 1.0L, 3, 2.675L / 6, {-2}, {}},
  };
  for (const auto& row : rows) {
    const MilledHole milled = MilledHoleOf(row.hole, row.mill, 0, -2, row.pass);
    EXPECT_NEAR(milled.radius, row.radius, 1e-15L) << row.name;
    ASSERT_EQ(milled.turns.size(), row.turns.size()) << row.name;
    for (std::size_t k = 0; k < row.turns.size(); ++k)
      EXPECT_NEAR(milled.turns[k], row.turns[k], 1e-15L) << row.name;
    if (row.hole == 6.35L) {
      ASSERT_EQ(milled.rings.size(), 5u);
      EXPECT_EQ(milled.rings.back(), 2.675L);
      for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(milled.rings[k] - (k ? milled.rings[k - 1] : milled.radius), 2.675L / 6,
                    1e-15L);
      continue;
    }
    ASSERT_EQ(milled.rings.size(), row.rings.size()) << row.name;
    for (std::size_t k = 0; k < row.rings.size(); ++k)
      EXPECT_NEAR(milled.rings[k], row.rings[k], 1e-15L) << row.name;
  }
}

// A held hole keeps its mill, with or without its diameter, for the stages after this one.
TEST(DrillsStage, HeldHolesKeepTheirMill) {
  HeldOperations held;
  held.Drill({{Number::Of(1), Number::Of(2)}, Number::Written("1.6"), Number::Of(1)});
  held.Drill({{Number::Of(3), Number::Of(4)}, std::nullopt, Number::Of(0.8L)});
  struct Kept final : Writer {
    std::vector<DrillHit> hits;
    std::vector<std::string> texts;
    void Begin() override {}
    void End() override {}
    void Comment(std::string_view) override {}
    void Announce(const DrillComment&) override {}
    void ChangeTool(const ToolChange&) override {}
    void Drill(const DrillHit& hit) override {
      hits.push_back(hit);
      texts.emplace_back(hit.diameter ? hit.diameter->text() : "none");
    }
    void TravelTo(const Travel&) override {}
    void Plunge() override {}
    void Lift() override {}
    void CutTo(const Cut&) override {}
    void ArcTo(const Arc&) override {}
    void CutCircle(const FullCircle&) override {}
  } kept;
  held.ReplayAll(kept);
  ASSERT_EQ(kept.hits.size(), 2u);
  EXPECT_EQ(kept.texts, (V{"1.6", "none"}));
  ASSERT_TRUE(kept.hits[0].mill && kept.hits[1].mill);
  EXPECT_EQ(kept.hits[0].mill->value(), 1);
  EXPECT_EQ(kept.hits[1].mill->value(), 0.8L);
  EXPECT_EQ(kept.hits[1].at.y.value(), 4);
}

}  // namespace
}  // namespace velkaro
