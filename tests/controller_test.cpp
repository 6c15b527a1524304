// The programs for each controller: the lines each profile writes for small sequences of
// operations, GRBL's documented rules checked on hand-made programs that break each one, and
// every GRBL program written from the corpus, the fixtures and generated inputs kept to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "core/error.h"
#include "grbl_rules.h"
#include "program_sources.h"
#include "test_support.h"
#include "write/gcode_writer.h"

namespace velkaro {
namespace {

using testing::Cp1251;
using testing::ErrorOf;
using testing::Lines;
using V = std::vector<std::string>;

// Coordinates made this way keep their text: "1E-5" reaches a Mach3 program as typed, whereas
// Number::Of starts from a value and leaves the spelling to the writer.
Point At(std::string_view x, std::string_view y) {
  return {Number::Written(x), Number::Written(y)};
}

// The lines a writer for the controller gives for the operations.
V Render(Controller controller, const std::function<void(Writer&)>& operations,
         const GcodeFields& fields = {}) {
  LineList program;
  const std::unique_ptr<Writer> writer_made = MakeGcodeWriter(program, fields, controller);
  Writer& writer = *writer_made;
  // Nothing is added around the operations: the frame appears only if they call Begin and End. An
  // error thrown here passes through to the caller and the lines written so far are lost with the
  // local list.
  operations(writer);
  return Lines(program);
}

// Changes one default. In the expected programs this removes the G0 Z50 before a tool change and,
// for Mach3 and LinuxCNC, the return to Z2 after it.
GcodeFields NoManualToolChange() {
  GcodeFields fields;
  fields.manual_tool_change = false;
  return fields;
}

// One sequence of operations with the exact program expected from each controller. The cases fill
// it by position; fields comes last so that a case content with the defaults can leave it out.
struct ProfileCase {
  const char* name;
  std::function<void(Writer&)> operations;
  V mach3, linuxcnc, grbl;
  GcodeFields fields = {};
};

TEST(ControllerProfiles, RenderOperationsAsEachControllerReadsThem) {
  const V modern_frame = {"G21 G90 G17 G94 G91.1", "M3 S8000", "G4 P2", "G1 F1000", "M5", "M30"};
  const ProfileCase cases[] = {
      {"the frame",
       [](Writer& w) {
         w.Begin();
         w.End();
       },
       {"%", "G90", "M3 S8000", "G1 F1000", "M5", "M30"},
       modern_frame,
       modern_frame},
      {"drills announced, then a change to the second",
       [](Writer& w) {
         // The third value is the tool number by which a later change finds the diameter: the
         // change to "2" names 1.0 because that was announced for tool 2.
         w.Announce({1, "0.8", 1});
         w.Announce({2, "1.0", 2});
         // Three ways to stop for one change. Mach3 and LinuxCNC use M6, while GRBL's program
         // lifts, stops the spindle and pauses with M0. LinuxCNC and GRBL then restart the spindle
         // and dwell before coming down to Z2.
         w.ChangeTool({"2", std::nullopt});
       },
       {Cp1251(u8"( Сверло №1 #D0.8 )"), Cp1251(u8"( Сверло №2 #D1.0 )"),
        Cp1251(u8"( Смена инструмента !)"), "G0 Z50", "M6 T2", "G0 Z2"},
       {"(Drill 1: diameter 0.8)", "(Drill 2: diameter 1.0)",
        "(Tool change: tool 2, diameter 1.0 mm)", "(MSG, Tool change: tool 2, diameter 1.0 mm)",
        "G0 Z50", "T2 M6", "M3 S8000", "G4 P2", "G0 Z2"},
       {"(Drill 1: diameter 0.8)", "(Drill 2: diameter 1.0)", "G0 Z50", "M5",
        "(Tool change: tool 2, diameter 1.0 mm)", "M0", "M3 S8000", "G4 P2", "G0 Z2"}},
      {"without manual tool change: no tool-change lift, GRBL lifts to the safe height",
       [](Writer& w) {
         // Tool 1 was not announced, so the message has no diameter. GRBL's program still goes to
         // Z2 before M5 and M0, so the spindle does not stop with the tool lower than that.
         w.ChangeTool({"1", std::nullopt});
       },
       {Cp1251(u8"( Смена инструмента !)"), "M6 T1"},
       {"(Tool change: tool 1)", "(MSG, Tool change: tool 1)", "T1 M6", "M3 S8000", "G4 P2"},
       {"G0 Z2", "M5", "(Tool change: tool 1)", "M0", "M3 S8000", "G4 P2"},
       NoManualToolChange()},
      {"a tool text with more after its number; a tool never announced",
       [](Writer& w) {
         // Only Mach3 gets the whole text after T. The others take the leading digits, 01, as tool
         // 1, and so find the announced diameter 0.8.
         w.Announce({1, "0.8", 1});
         w.ChangeTool({"01C0.0240F200", std::nullopt});
         // Leading zeros do not count: 007 is written T7 for LinuxCNC, and with no tool 7
         // announced the diameter is left out.
         w.ChangeTool({"007", std::nullopt});
       },
       {Cp1251(u8"( Сверло №1 #D0.8 )"), Cp1251(u8"( Смена инструмента !)"), "G0 Z50",
        "M6 T01C0.0240F200", "G0 Z2", Cp1251(u8"( Смена инструмента !)"), "G0 Z50", "M6 T007",
        "G0 Z2"},
       {"(Drill 1: diameter 0.8)", "(Tool change: tool 1, diameter 0.8 mm)",
        "(MSG, Tool change: tool 1, diameter 0.8 mm)", "G0 Z50", "T1 M6", "M3 S8000", "G4 P2",
        "G0 Z2", "(Tool change: tool 7)", "(MSG, Tool change: tool 7)", "G0 Z50", "T7 M6",
        "M3 S8000", "G4 P2", "G0 Z2"},
       {"(Drill 1: diameter 0.8)", "G0 Z50", "M5", "(Tool change: tool 1, diameter 0.8 mm)", "M0",
        "M3 S8000", "G4 P2", "G0 Z2", "G0 Z50", "M5", "(Tool change: tool 7)", "M0", "M3 S8000",
        "G4 P2", "G0 Z2"}},
      {"a tool text without a number: LinuxCNC pauses as GRBL does; the reading's number wins",
       [](Writer& w) {
         // With no digits to build a T word from, LinuxCNC falls back to M5 and M0. The question
         // mark becomes an underscore in the comment, as GRBL would act on it even there.
         w.ChangeTool({"OFF?", std::nullopt});
         // The second value is a number already read for the tool. It replaces the text for
         // LinuxCNC and GRBL, giving T4, while Mach3 still writes Tx.
         w.ChangeTool({"x", 4});
       },
       {Cp1251(u8"( Смена инструмента !)"), "G0 Z50", "M6 TOFF?", "G0 Z2",
        Cp1251(u8"( Смена инструмента !)"), "G0 Z50", "M6 Tx", "G0 Z2"},
       {"G0 Z50", "M5", "(Tool change: tool OFF_)", "(MSG, Tool change: tool OFF_)", "M0",
        "M3 S8000", "G4 P2", "G0 Z2", "(Tool change: tool 4)", "(MSG, Tool change: tool 4)",
        "G0 Z50", "T4 M6", "M3 S8000", "G4 P2", "G0 Z2"},
       {"G0 Z50", "M5", "(Tool change: tool OFF_)", "M0", "M3 S8000", "G4 P2", "G0 Z2", "G0 Z50",
        "M5", "(Tool change: tool 4)", "M0", "M3 S8000", "G4 P2", "G0 Z2"}},
      {"numbers: written texts and values become plain decimals, GRBL's of four decimals",
       [](Writer& w) {
         // 1E-5 has an exponent, which GRBL does not accept: LinuxCNC gets 0.00001, and at four
         // decimals GRBL gets 0.
         w.Drill({At("1E-5", "123.456789"), std::nullopt});
         // For GRBL -0.00004 rounds to zero and must be written as X0 without a minus sign. The
         // trailing 2 is the indent: Mach3's line starts with two spaces, the other controllers'
         // lines with none.
         w.TravelTo({{Number::Of(-0.00004L), Number::Of(2.5E13L)}, 2});
         // 0.0249936 shows the two precisions side by side: six decimals give 0.024994, four give
         // 0.0250, written without its trailing zero as 0.025.
         w.CutTo({{Number::Of(0.0249936L), Number::Written("-7")}});
       },
       {"G0 X1E-5 Y123.456789", "G0 Z0.05", "G1 Z-2", "G0 Z2", "  G0 X-4E-5 Y25000000000000",
        "G1 X0.0249936 Y-7"},
       {"G0 X0.00001 Y123.456789", "G0 Z0.05", "G1 Z-2", "G0 Z2", "G0 X-0.00004 Y25000000000000",
        "G1 X0.024994 Y-7"},
       {"G0 X0 Y123.4568", "G0 Z0.05", "G1 Z-2", "G0 Z2", "G0 X0 Y25000000000000",
        "G1 X0.025 Y-7"}},
      {"plunge, cut, lift; an arc split at its middle, by radius or by centre",
       [](Writer& w) {
         w.TravelTo({At("4", "2"), 2});
         w.Plunge();
         // From (4, 2) to (1, -1) counter-clockwise about (1, 2) is three quarters of a circle,
         // and a positive R selects the arc of at most a half, hence the split at (-1.121, 4.121).
         // By centre, the first half has I = 1 - 4 = -3 and the second I = 1 + 1.121 = 2.121, J =
         // 2 - 4.121 = -2.121.
         w.ArcTo({Turn::CounterClockwise, At("1", "-1"), Number::Of(3), At("1", "2"),
                  At("-1.121", "4.121")});
         w.CutTo({At("1", "-3")});
         // Without a middle point the arc is a single move, its offset taken from the end of the
         // preceding cut: I = 0 - 1 = -1 and J = -3 + 3 = 0.
         w.ArcTo({Turn::Clockwise, At("0", "-2"), Number::Of(1), At("0", "-3"), std::nullopt});
         w.Lift();
       },
       {"  G0 X4 Y2", "G1 Z-2", "G3 X-1.121 Y4.121 R3", "G3 X1 Y-1 R3", "G1 X1 Y-3", "G2 X0 Y-2 R1",
        "G0 Z2"},
       {"G0 X4 Y2", "G1 Z-2", "G3 X-1.121 Y4.121 I-3 J0", "G3 X1 Y-1 I2.121 J-2.121", "G1 X1 Y-3",
        "G2 X0 Y-2 I-1 J0", "G0 Z2"},
       {"G0 X4 Y2", "G1 Z-2", "G3 X-1.121 Y4.121 I-3 J0", "G3 X1 Y-1 I2.121 J-2.121", "G1 X1 Y-3",
        "G2 X0 Y-2 I-1 J0", "G0 Z2"}},
      {"centre offsets from the end of the last move as written, rounded in GRBL's four decimals",
       [](Writer& w) {
         w.TravelTo({{Number::Of(1.00004L), Number::Of(0)}});
         // For LinuxCNC the offset is 0.0000049 - 1.00004 = -1.0000351, written with six decimals
         // as -1.000035. For GRBL the start itself is written as X1 and the offset as I-1, so the
         // arc stays consistent with the rounded position.
         w.ArcTo({Turn::CounterClockwise,
                  {Number::Of(-1.00004L), Number::Of(0)},
                  Number::Of(1),
                  {Number::Of(0.0000049L), Number::Of(0)},
                  std::nullopt});
       },
       {"G0 X1.00004 Y0", "G3 X-1.00004 Y0 R1"},
       {"G0 X1.00004 Y0", "G3 X-1.00004 Y0 I-1.000035 J0"},
       {"G0 X1 Y0", "G3 X-1 Y0 I-1 J0"}},
      {"a whole circle as four quarters, the first restating the feed",
       [](Writer& w) {
         w.TravelTo({At("5", "6")});
         // The centre and radius come first, then the four quarter points beginning with the
         // current position. The last quarter returns to the first point, (5, 6). Each offset runs
         // from the start of its quarter to the centre: (5, 6) to (5, 5) gives I0 J-1.
         w.CutCircle({At("5", "5"), Number::Written("1"), At("5", "6"), At("6", "5"), At("5", "4"),
                      At("4", "5")});
       },
       {"G0 X5 Y6", "G2 X6 Y5 R1 F1000", "G2 X5 Y4 R1", "G2 X4 Y5 R1", "G2 X5 Y6 R1"},
       {"G0 X5 Y6", "G2 X6 Y5 I0 J-1 F1000", "G2 X5 Y4 I-1 J0", "G2 X4 Y5 I0 J1", "G2 X5 Y6 I1 J0"},
       {"G0 X5 Y6", "G2 X6 Y5 I0 J-1 F1000", "G2 X5 Y4 I-1 J0", "G2 X4 Y5 I0 J1",
        "G2 X5 Y6 I1 J0"}},
      {"arcs under 0.002 mm of radius are straight cuts",
       [](Writer& w) {
         w.TravelTo({At("60", "20")});
         // A circle of radius 0 has four equal points. Mach3 still gets four arcs with R0; the
         // others get four straight cuts, the first of which must still carry the feed.
         w.CutCircle({At("60", "20"), Number::Written("0"), At("60", "20"), At("60", "20"),
                      At("60", "20"), At("60", "20")});
         // Radii 0.001 and 0.003 lie on either side of the limit. The second arc starts where the
         // first ended, so its offset is 59.998 - 60.001 = -0.003.
         w.ArcTo({Turn::CounterClockwise, At("60.001", "20"), Number::Of(0.001L),
                  At("60.0005", "20"), std::nullopt});
         w.ArcTo({Turn::CounterClockwise, At("59.995", "20"), Number::Of(0.003L),
                  At("59.998", "20"), std::nullopt});
       },
       {"G0 X60 Y20", "G2 X60 Y20 R0 F1000", "G2 X60 Y20 R0", "G2 X60 Y20 R0", "G2 X60 Y20 R0",
        "G3 X60.001 Y20 R0.001", "G3 X59.995 Y20 R0.003"},
       {"G0 X60 Y20", "G1 X60 Y20 F1000", "G1 X60 Y20", "G1 X60 Y20", "G1 X60 Y20",
        "G1 X60.001 Y20", "G3 X59.995 Y20 I-0.003 J0"},
       {"G0 X60 Y20", "G1 X60 Y20 F1000", "G1 X60 Y20", "G1 X60 Y20", "G1 X60 Y20",
        "G1 X60.001 Y20", "G3 X59.995 Y20 I-0.003 J0"}},
      {"comments: ASCII only, without what ends a comment or what GRBL obeys at once",
       [](Writer& w) {
         // Each of the two bytes above ASCII becomes one underscore, as do the inner parentheses
         // and ?, ~ and !. The semicolon and percent sign are kept, and Mach3 gets the text
         // unchanged.
         w.Comment("\xD1\xE2 (a) ok? ~!;%");
         // Cut to 77 characters, which with the two parentheses makes 79, the longest line GRBL
         // reads. LinuxCNC's comments are cut to the same length.
         w.Comment(std::string(100, 'a'));
         w.Announce({12, "0.8 (mm)"});
       },
       {"(\xD1\xE2 (a) ok? ~!;%)", "(" + std::string(100, 'a') + ")",
        Cp1251(u8"( Сверло №12 #D0.8 (mm) )")},
       {"(__ _a_ ok_ __;%)", "(" + std::string(77, 'a') + ")", "(Drill 12: diameter 0.8 _mm_)"},
       {"(__ _a_ ok_ __;%)", "(" + std::string(77, 'a') + ")", "(Drill 12: diameter 0.8 _mm_)"}},
  };
  // Each case runs once per controller with a new writer, so operations must not keep state
  // between runs.
  for (const ProfileCase& c : cases) {
    EXPECT_EQ(Render(Controller::Mach3, c.operations, c.fields), c.mach3) << c.name;
    EXPECT_EQ(Render(Controller::LinuxCnc, c.operations, c.fields), c.linuxcnc) << c.name;
    EXPECT_EQ(Render(Controller::Grbl, c.operations, c.fields), c.grbl) << c.name;
  }
}

// Regression: the pause named the k-th announced diameter for tool k, so a file that defines
// its tools out of order (or from T0) told the operator the wrong drill.
TEST(ControllerProfiles, APauseNamesTheDiameterTheFileDefinesForThatTool) {
  // The definition order is 3, 0, 2. Counting by position would give tool 2 the diameter 0.3 and
  // tool 3 the diameter 1.2; the correct answers are 1.2 and 0.9.
  const LineList drill = testing::ListOf({"M48", "T3C0.9", "T0C0.3", ";Layer_Color=1", "T2C1.2",
                                          "%", "T2", "X1000Y1000", "T3", "X2000Y1000", "M30"});
  LineList program;
  RunGcodeJob(SourceKind::Excellon, drill, testing::FieldsFor(SourceKind::Excellon), program,
              nullptr, Controller::Grbl);
  std::vector<std::string> pauses;
  for (const std::string& line : Lines(program))
    if (line.starts_with("(Tool change")) pauses.push_back(line);
  EXPECT_EQ(pauses, (V{"(Tool change: tool 2, diameter 1.2 mm)",
                       "(Tool change: tool 3, diameter 0.9 mm)"}));
}

// T0 unloads the tool: at the close of a drill file there is nothing to load, and no pause.
TEST(ControllerProfiles, AClosingT0PausesForNothing) {
  for (const Controller controller : {Controller::LinuxCnc, Controller::Grbl}) {
    // What the change to tool 0 produces depends on what comes after it: with End next it must
    // leave no pause, with a hole next it must be announced. The writer therefore cannot settle it
    // from the ChangeTool call alone.
    const V closing = Render(controller, [](Writer& w) {
      w.ChangeTool({"1", std::nullopt});
      w.Drill({At("1", "2"), std::nullopt});
      w.ChangeTool({"0", std::nullopt});
      w.End();
    });
    // The comparison counts as 1 or 0. GRBL's program has one M0, for tool 1, and none for tool 0;
    // LinuxCNC's has none, since it loads tool 1 with M6.
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "M0"), controller == Controller::Grbl);
    EXPECT_EQ(closing.back(), "M30");
    EXPECT_EQ(std::find(closing.begin(), closing.end(), "(Tool change: tool 0)"), closing.end());
    // Followed by a hole, it is a change like any other.
    const V before_a_hole = Render(controller, [](Writer& w) {
      // "00" is tool 0 too: the number decides, not the spelling.
      w.ChangeTool({"00", std::nullopt});
      w.Drill({At("1", "2"), std::nullopt});
    });
    EXPECT_NE(std::find(before_a_hole.begin(), before_a_hole.end(), "(Tool change: tool 0)"),
              before_a_hole.end());
  }
}

TEST(ControllerProfiles, NumbersBeyondWhatAControllerTakesStopTheProgram) {
  // Far above the 2.5E13 that the cases above write out in full. Mach3 takes it with an exponent,
  // but the other two need plain decimals and refuse it.
  const Number huge = Number::Of(1E15L);
  const auto travel = [&](Writer& w) { w.TravelTo({{Number::Of(1), huge}}); };
  EXPECT_EQ(Render(Controller::Mach3, travel), (V{"G0 X1 Y1E15"}));
  for (const Controller controller : {Controller::LinuxCnc, Controller::Grbl})
    EXPECT_EQ(ErrorOf([&] { Render(controller, travel); }), messages::kOverflow);

  // GRBL reads 79 characters a line: a circle of twelve-digit coordinates is too long for it.
  const Number far = Number::Of(-123456789012.1234L), near = Number::Of(-123456789011.1234L);
  const auto circle = [&](Writer& w) {
    w.TravelTo({{far, far}});
    w.CutCircle({{Number::Of(0), Number::Of(0)},
                 Number::Of(1),
                 {far, far},
                 {near, far},
                 {near, near},
                 {far, near}});
  };
  // One travel and four quarters: the same coordinates are no problem where the line limit does
  // not apply.
  EXPECT_EQ(Render(Controller::LinuxCnc, circle).size(), 5u);
  // Render would lose its lines when the error is thrown, so this program is kept outside to show
  // that the line that is too long was not added.
  LineList program;
  const GcodeFields defaults;
  const std::unique_ptr<Writer> writer_made = MakeGcodeWriter(program, defaults, Controller::Grbl);
  Writer& writer = *writer_made;
  EXPECT_EQ(ErrorOf([&] { circle(writer); }), messages::kGrblLineTooLong);
  EXPECT_EQ(Lines(program), (V{"G0 X-123456789012.1234 Y-123456789012.1234"}));  // nothing cut

  // Field texts are the user's: copied as typed, unless the line grows too long for GRBL.
  GcodeFields fields;
  fields.feed = "1E3,5";
  EXPECT_EQ(Render(
                Controller::Grbl, [](Writer& w) { w.Begin(); }, fields)[3],
            "G1 F1E3,5");
  // "G1 F" and 76 digits make 80 characters, one too many for GRBL. LinuxCNC must still get the
  // same line whole.
  fields.feed = std::string(76, '1');
  EXPECT_EQ(ErrorOf([&] {
              Render(
                  Controller::Grbl, [](Writer& w) { w.Begin(); }, fields);
            }),
            messages::kGrblLineTooLong);
  EXPECT_EQ(Render(
                Controller::LinuxCnc, [](Writer& w) { w.Begin(); }, fields)[3],
            "G1 F" + fields.feed);
}

// --- GRBL's rules ------------------------------------------------------------------------------

using testing::GrblFault;
using testing::GrblFaults;

// Lines are counted from 1, so a program that goes wrong on its second entry has 2 here.
struct RuleCase {
  const char* rule;
  V program;
  std::size_t line;  // the line that breaks it
};

TEST(GrblRules, FindEveryRuleAHandMadeProgramBreaks) {
  const V preamble = {"G21 G90 G17 G94 G91.1", "M3 S8000", "G4 P2", "G1 F1000"};
  // Each program is meant to break one rule and no other. Examples at the edge: 78 letters and two
  // parentheses make 80 characters. In the last arc, starting from X0 Y0, the centre lies 1.01
  // from the start but 0.99 from the end, a mismatch of 0.02.
  const RuleCase cases[] = {
      {"length", {"G0 X1 Y1", "(" + std::string(78, 'a') + ")"}, 2},
      {"character", {"(Сверло)"}, 1},
      {"character", {"G0 X1\tY1"}, 1},
      {"realtime", {"(Tool change !)"}, 1},
      {"realtime", {"G0 X1 Y1 ?"}, 1},
      {"percent", {"%", "G0 X1"}, 1},
      {"comment", {"G0 X1 (open"}, 1},
      {"comment", {"(a (b)"}, 1},
      {"letter", {"G0 A1"}, 1},
      {"letter", {"G0 X1 #1"}, 1},
      {"tool", {"M6"}, 1},
      {"tool", {"T2"}, 1},
      {"number", {"G0 X1E3"}, 1},
      {"number", {"G0 X1.23456"}, 1},
      {"number", {"G0 X"}, 1},
      {"letter", {"G0 X1,5"}, 1},
      {"g-code", {"G81 X1 Y1 Z-1 R1"}, 1},
      {"g-code", {"G43"}, 1},
      {"g-code", {"G90.1"}, 1},
      {"m-code", {"M7"}, 1},
      {"m-code", {"M98"}, 1},
      {"modal", {"G0 G80"}, 1},
      {"modal", {"G20 G21"}, 1},
      {"modal", {"M3 M5"}, 1},
      {"repeated", {"G0 X1 X2"}, 1},
      {"feed", {"G21", "G1 X1 Y1"}, 2},
      {"negative", {"M3 S-100"}, 1},
      {"unused", {"G0 X1 I1"}, 1},
      {"unused", {"G1 X1 F10 P2"}, 1},
      {"dwell", {"G4"}, 1},
      {"conflict", {"G28 G0 X1"}, 1},
      {"arc", {"G1 F100", "G2 I1 J0"}, 2},
      {"arc", {"G1 F100", "G2 X1 Y1"}, 2},
      {"arc", {"G1 F100", "G2 X2 Y0 I1.01 J0"}, 2},
  };
  for (const RuleCase& c : cases) {
    const std::vector<GrblFault> faults = GrblFaults(c.program);
    // Exactly one fault, so a checker that reports the same mistake under two rules fails as well.
    // ASSERT is needed because the next checks read faults[0], which does not exist in an empty
    // list.
    ASSERT_EQ(faults.size(), 1u) << c.rule << " " << c.program.back() << "\n"
                                 << testing::Describe(faults);
    EXPECT_EQ(faults[0].rule, c.rule) << c.program.back();
    EXPECT_EQ(faults[0].line, c.line) << c.program.back();
  }
  // What GRBL takes: blanks anywhere, either case, comments of both kinds, every modal group
  // once, offsets within GRBL's allowance, a modal arc without its G word.
  const V good = {"g21 g90 g17 g94 g91.1 (millimetres) ; every mode",
                  "M3 S8000",
                  "G4 P2",
                  "G1 F1000",
                  "G0 X 1 Y1",
                  "G2 X2 Y0 I0 J-1.0001",
                  "X1 Y-1 I-1 J0",
                  "G0 Z50",
                  "M5",
                  "M0",
                  "G10 L20 P1 X0",
                  "M30"};
  // An empty description means no faults; otherwise the failure message shows them. In this
  // program the first arc is off by about 0.0001 between its two radii, within the allowance, and
  // the line without a G word continues as G2.
  EXPECT_EQ(testing::Describe(GrblFaults(good)), "");
}

// Every GRBL program keeps the rules, also the lines before a conversion error; the Mach3
// program of the same source breaks them (its "%" at least), so the check sees the programs.
void ExpectGrblProgramsKeepTheRules(const std::vector<testing::ProgramSource>& sources) {
  for (const testing::ProgramSource& source : sources) {
    // Passed to ProgramFor but not read, because a program cut short by an error has to keep the
    // rules as well.
    bool completed = false;
    const V program = testing::ProgramFor(source, Controller::Grbl, completed);
    EXPECT_EQ(testing::Describe(GrblFaults(program)), "") << source.name;
    EXPECT_FALSE(GrblFaults(testing::ProgramFor(source, Controller::Mach3, completed)).empty())
        << source.name;
  }
}

TEST(GrblRules, HoldForTheProgramsOfTheFixturesAndGeneratedInputs) {
  const std::vector<testing::ProgramSource> sources = testing::OwnSources();
  // A loop over an empty list would pass without checking anything, so a minimum number of sources
  // is required first.
  EXPECT_GE(sources.size(), 14u);
  ExpectGrblProgramsKeepTheRules(sources);
}

TEST(GrblRules, HoldForTheProgramsOfTheCorpus) {
  VELKARO_REQUIRE_CORPUS();
  const std::vector<testing::ProgramSource> sources = testing::CorpusSources();
  // The same guard as for the fixtures: a corpus that yields few or no sources must fail rather
  // than pass unnoticed.
  EXPECT_GE(sources.size(), 40u);
  ExpectGrblProgramsKeepTheRules(sources);
}

}  // namespace
}  // namespace velkaro
