// The G-code reading: the moves of the programs the converters write, against the operations
// they wrote them from (the recording writer's, with the heights and feed of the fields); a
// small program for each finding; the summary of programs whose geometry the test knows.
#include "program/gcode_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "program/raster.h"
#include "program/recorded_toolpath.h"
#include "program/summary.h"
#include "program/svg_drawing.h"
#include "program_sources.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

// Every operation to both writers: the program and its recording come from one reading.
class BothWriters final : public Writer {
 public:
  BothWriters(Writer& a, Writer& b) : a_(a), b_(b) {}
  void Begin() override { a_.Begin(), b_.Begin(); }
  void End() override { a_.End(), b_.End(); }
  void Comment(std::string_view t) override { a_.Comment(t), b_.Comment(t); }
  void Announce(const DrillComment& d) override { a_.Announce(d), b_.Announce(d); }
  void ChangeTool(const ToolChange& c) override { a_.ChangeTool(c), b_.ChangeTool(c); }
  void Drill(const DrillHit& h) override { a_.Drill(h), b_.Drill(h); }
  void TravelTo(const Travel& t) override { a_.TravelTo(t), b_.TravelTo(t); }
  void Plunge() override { a_.Plunge(), b_.Plunge(); }
  void Lift() override { a_.Lift(), b_.Lift(); }
  void CutTo(const Cut& c) override { a_.CutTo(c), b_.CutTo(c); }
  void ArcTo(const Arc& a) override { a_.ArcTo(a), b_.ArcTo(a); }
  void CutCircle(const FullCircle& c) override { a_.CutCircle(c), b_.CutCircle(c); }

 private:
  Writer &a_, &b_;
};

// The moves a reading reports, kept.
struct KeptMoves final : ToolpathSink {
  std::vector<Move> moves;
  std::vector<int> tools;
  std::vector<double> diameters;
  std::vector<double> dwells;
  void MoveTo(const Move& m) override { moves.push_back(m); }
  void ChangeTool(std::size_t, int tool, std::optional<double> d) override {
    tools.push_back(tool);
    diameters.push_back(d.value_or(0));
  }
  void Dwell(std::size_t, double s) override { dwells.push_back(s); }
};

// A move the writer meant: its kind, end and, for an arc, centre and turn.
struct Meant {
  MoveKind kind = MoveKind::Rapid;
  Position to;
  bool arc_centre = false;  // whether `centre` is known exactly (arcs by centre)
  Position centre;
  double radius = 0;
  bool clockwise = false;
};

// The moves the operations mean, as each controller's program states them (gcode_writer.h,
// linuxcnc_grbl.h): heights and feed from the fields.
std::vector<Meant> MovesMeant(const std::vector<RecordedOperation>& ops, const GcodeFields& f,
                              Controller controller) {
  const double zup = std::stod(f.zup), zdown = std::stod(f.zdown), zzero = std::stod(f.zzero),
               ztc = std::stod(f.ztc);
  std::vector<Meant> moves;
  Position at;
  const auto plain = [](MoveKind kind, Position to) {
    Meant m;
    m.kind = kind;
    m.to = to;
    return m;
  };
  const auto go = [&](MoveKind kind, Position to) {
    moves.push_back(plain(kind, to));
    at = to;
  };
  const auto z = [&](MoveKind kind, double height) { go(kind, {at.x, at.y, height}); };
  const auto xy = [&](MoveKind kind, double x, double y) { go(kind, {x, y, at.z}); };
  const auto arc = [&](bool cw, double x, double y, double cx, double cy, double r) {
    const Position to{x, y, at.z};
    Meant m{MoveKind::Arc, to, controller != Controller::Mach3, {cx, cy, 0}, r, cw};
    // The LinuxCNC and GRBL programs write an arc too small to state as a straight cut.
    if (controller != Controller::Mach3 &&
        (std::hypot(at.x - cx, at.y - cy) < 0.002 || std::hypot(x - cx, y - cy) < 0.002))
      m = plain(MoveKind::Feed, to);
    if (controller == Controller::Mach3 && r == 0) m = plain(MoveKind::Feed, to);
    moves.push_back(m);
    at = to;
  };
  // The LinuxCNC and GRBL programs hold a T0 (unloading) back until an operation follows it.
  const auto unloads = [](const RecordedOperation& op) {
    std::size_t digits = 0;
    while (digits < op.text.size() && op.text[digits] >= '0' && op.text[digits] <= '9') ++digits;
    return op.integer == 0 && digits > 0 && digits <= 9 &&
           std::stoll(op.text.substr(0, digits)) == 0;
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const RecordedOperation& op = ops[i];
    const std::vector<Extended>& v = op.values;
    if (op.kind == OperationKind::ChangeTool && controller != Controller::Mach3 && unloads(op) &&
        std::all_of(
            ops.begin() + static_cast<std::ptrdiff_t>(i) + 1, ops.end(),
            [](const RecordedOperation& later) { return later.kind == OperationKind::End; }))
      continue;
    switch (op.kind) {
      case OperationKind::ChangeTool: {
        const bool pause = controller == Controller::Grbl ||
                           (controller == Controller::LinuxCnc && op.integer == 0 &&
                            (op.text.empty() || op.text[0] < '0' || op.text[0] > '9'));
        if (pause)
          z(MoveKind::Rapid, f.manual_tool_change ? ztc : zup);
        else if (f.manual_tool_change)
          z(MoveKind::Rapid, ztc);
        if (f.manual_tool_change) z(MoveKind::Rapid, zup);
        break;
      }
      case OperationKind::Drill:
        xy(MoveKind::Rapid, double(v[0]), double(v[1]));
        z(MoveKind::Rapid, zzero);
        z(MoveKind::Feed, zdown);
        z(MoveKind::Rapid, zup);
        break;
      case OperationKind::Travel:
        xy(MoveKind::Rapid, double(v[0]), double(v[1]));
        break;
      case OperationKind::Cut:
        xy(MoveKind::Feed, double(v[0]), double(v[1]));
        break;
      case OperationKind::Plunge:
        z(MoveKind::Feed, zdown);
        break;
      case OperationKind::Lift:
        z(MoveKind::Rapid, zup);
        break;
      case OperationKind::Arc: {
        const bool cw = op.integer == 2;
        if (v.size() > 5)
          arc(cw, double(v[5]), double(v[6]), double(v[3]), double(v[4]), double(v[2]));
        arc(cw, double(v[0]), double(v[1]), double(v[3]), double(v[4]), double(v[2]));
        break;
      }
      case OperationKind::Circle:
        for (int q = 0; q < 4; ++q) {
          const std::size_t k =
              q == 3 ? 3 : 5 + 2 * static_cast<std::size_t>(q);  // right, bottom, left, top
          arc(true, double(v[k]), double(v[k + 1]), double(v[0]), double(v[1]), double(v[2]));
        }
        break;
      default:
        break;
    }
  }
  return moves;
}

struct Program {
  LineList lines;
  std::vector<RecordedOperation> operations;
  bool completed = true;
};

Program Write(const testing::ProgramSource& source, Controller controller) {
  Program program;
  const GcodeFields fields = testing::FieldsFor(source.kind);
  const KindInfo& info = *KindInfoOf(source.kind);
  const std::unique_ptr<Writer> gcode_made = MakeGcodeWriter(program.lines, fields, controller);
  Writer& gcode = *gcode_made;
  RecordingWriter recording;
  BothWriters both(gcode, recording);
  FindingList ignored;
  ReaderLink link;
  const std::unique_ptr<Reader> reader = info.readings[0].program(both, ignored, link);
  LineReader lines(source.lines);
  const Pass passes[] = {{lines, *reader}};
  try {
    Convert(passes, both, {}, [&](Writer& w) {
      if (!info.returns_home) return;
      w.Lift();
      w.TravelTo({{Number::Of(0), Number::Of(0)}});
    });
  } catch (const Error&) {
    program.completed = false;
  }
  program.operations = recording.operations();
  return program;
}

// The largest difference between two positions' coordinates.
double Off(const Position& a, const Position& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

// Compares the reading of each source's program, for each controller, with what its
// operations meant; `compared` counts the moves compared.
void ExpectMovesMeant(const std::vector<testing::ProgramSource>& sources, std::size_t& compared) {
  for (const testing::ProgramSource& source : sources) {
    for (const Controller controller :
         {Controller::Mach3, Controller::LinuxCnc, Controller::Grbl}) {
      const Program program = Write(source, controller);
      if (!program.completed) continue;  // the GRBL program of a line too long, and the like
      const std::vector<Meant> meant =
          MovesMeant(program.operations, testing::FieldsFor(source.kind), controller);
      KeptMoves read;
      FindingList findings;
      LineReader lines(program.lines);
      ReadGcode(lines, read, findings,
                {.tool_change_stops_spindle = controller == Controller::LinuxCnc});
      const std::string where =
          source.name + " for " + std::to_string(static_cast<int>(controller));
      ASSERT_EQ(read.moves.size(), meant.size()) << where;
      // A number with an exponent (the classic reading writes X-3E-6 for a file it misreads) is
      // a finding, and its move is the controller's, not the one meant.
      std::set<std::size_t> exponents;
      for (const RecordedFinding& f : findings.findings())
        if (f.id == "gcode.exponent") exponents.insert(f.line);
      // Mach3's numbers are the operations' own; LinuxCNC's have 6 decimals, GRBL's 4.
      const double margin = controller == Controller::Grbl       ? 0.00006
                            : controller == Controller::LinuxCnc ? 0.0000006
                                                                 : 1e-9;
      for (std::size_t i = 0; i < meant.size(); ++i) {
        const Move& m = read.moves[i];
        const Meant& e = meant[i];
        const std::string at = where + ", move " + std::to_string(i) + " on line " +
                               std::to_string(m.line + 1) + ": " +
                               std::string(program.lines[m.line]);
        if (exponents.count(m.line)) continue;
        ASSERT_EQ(static_cast<int>(m.kind), static_cast<int>(e.kind)) << at;
        // After such a move, X and Y are checked where a line states them.
        const bool xy_stated = program.lines[m.line].find_first_of("XY") != std::string::npos;
        const Position expected =
            exponents.empty() || xy_stated ? e.to : Position{m.to.x, m.to.y, e.to.z};
        ASSERT_LE(Off(m.to, expected),
                  margin * std::max(1.0, std::fabs(m.to.x) + std::fabs(m.to.y)))
            << at;
        if (e.kind != MoveKind::Arc) continue;
        EXPECT_EQ(m.clockwise, e.clockwise) << at;
        if (e.arc_centre)
          EXPECT_LE(Off({m.centre.x, m.centre.y, 0}, e.centre), 2 * margin + 1e-9) << at;
        else  // by its radius R, rounded as written: the centre lies at R from the ends
          EXPECT_NEAR(std::hypot(m.to.x - m.centre.x, m.to.y - m.centre.y), e.radius,
                      0.002 + 0.001 * e.radius)
              << at;
      }
      compared += meant.size();
    }
  }
}

TEST(GcodeReading, ReadsTheMovesTheConvertersMeantForTheFixturesAndGeneratedInputs) {
  std::size_t compared = 0;
  ExpectMovesMeant(testing::OwnSources(), compared);
  EXPECT_GE(compared, 15000u);
}

TEST(GcodeReading, ReadsTheMovesTheConvertersMeantForTheCorpus) {
  VELKARO_REQUIRE_CORPUS();
  std::size_t compared = 0;
  ExpectMovesMeant(testing::CorpusSources(), compared);
  EXPECT_GE(compared, 20000u);
}

// The findings of a program: "id@line" (1-based), in order.
std::vector<std::string> FindingsOf(std::initializer_list<std::string_view> program,
                                    const GcodeReadingOptions& options = {},
                                    KeptMoves* moves = nullptr) {
  KeptMoves ignored;
  FindingList findings;
  LineReader lines(testing::ListOf(program));
  ReadGcode(lines, moves ? *moves : ignored, findings, options);
  std::vector<std::string> result;
  for (const RecordedFinding& f : findings.findings())
    result.push_back(f.id + "@" + std::to_string(f.line + 1));
  return result;
}

struct FindingCase {
  const char* name;
  std::initializer_list<std::string_view> program;
  std::vector<std::string> findings;
  bool stops_spindle = false;
};

TEST(GcodeReading, FindsWhereAControllerWouldStopOrSurprise) {
  const FindingCase cases[] = {
      {"a clean program of every kind of line",
       {"%",
        "(comment)",
        "N10 G21 G90 G17 G94 G91.1 ; modes",
        "M3 S8000",
        "G4 P2",
        "g00 z2",
        "G1 F100",
        "G0 X1 Y1",
        "G1 Z-1",
        "G02 X3 Y1 I1 J0",
        "G3 X1 Y1 R1",
        "G2 X2 Y2 R-1",
        "T2 M6",
        "G91 G1 X1",
        "G90 G20 G1 X0.1 F10",
        "G21 G0 Z2",
        "M5",
        "M30",
        "%",
        "(after the end: comments are fine)"},
       {}},
      {"an arc whose end is off its circle",
       {"G21 G90 M3 F100", "G0 X0 Y0", "G1 Z-1", "G2 X10 Y0.5 I5 J0", "G0 Z1"},
       {"gcode.arc-off-circle@4"}},
      {"within both margins, and beyond only one of them",
       {"M3 F100", "G1 Z-1", "G2 X10.0019 Y0 I5 J0", "G0 Z1", "G0 X0 Y0", "G1 Z-1",
        "G2 X4000.01 Y0 I2000 J0", "G2 X0 Y0 I-2000.01 J0", "G2 X1.0015 Y0 I0.5 J0"},
       {}},
      {"an R arc whose chord is longer than 2R",
       {"M3 F100", "G1 Z-1", "G3 X10 Y0 R4.99", "G3 X0 Y0 R4.999"},
       {"gcode.arc-chord@3"}},
      {"R0, and an arc by a centre where it starts",
       {"M3 F100", "G1 Z-1", "G3 X1 Y1 R0", "G2 X2 Y2 I0 J0"},
       {"gcode.arc-radius-zero@3", "gcode.arc-radius-zero@4"}},
      {"an arc by its centre back to its start: a whole turn",
       {"M3 F100", "G0 X5 Y0", "G1 Z-1", "G2 X5 Y0 I-5 J0", "G3 X5.001 Y0 I-5 J0",
        "G3 X5.001 Y0 I-5 J0 Z-2"},
       {"gcode.arc-full-turn@4"}},
      {"an arc with no centre, and an R arc back to its start",
       {"M3 F100", "G1 Z-1", "G2 X1 Y1", "G2 X1 Y1 R3"},
       {"gcode.arc-no-centre@3", "gcode.arc-full-by-radius@4"}},
      {"numbers with an exponent",
       {"G0 X1E3 Y2", "G0 X1e-2", "G0 X1 E3"},
       {"gcode.exponent@1", "gcode.exponent@2", "gcode.unknown-word@3"}},
      {"unknown words, codes and letters without a number",
       {"G0 X1 Q2", "G40", "M8", "G0 X", "G0 X1 #", "/G0 X2", "G1.5", "M-3", "T1.5", "G4",
        "G1 X2 R3 F100"},
       {"gcode.unknown-word@1", "gcode.unknown-word@2", "gcode.unknown-word@3",
        "gcode.unknown-word@4", "gcode.unknown-word@5", "gcode.unknown-word@6",
        "gcode.unknown-word@7", "gcode.unknown-word@8", "gcode.unknown-word@9",
        "gcode.unknown-word@10", "gcode.unknown-word@11"}},
      {"a comment left open", {"G0 X1 (open", "G0 X2"}, {"gcode.unclosed-comment@1"}},
      {"coordinates before any motion", {"X1 Y1", "G0 X1"}, {"gcode.no-motion-mode@1"}},
      {"a feed move before any F, and after F0",
       {"G0 X1", "G1 X2", "F100", "G1 X3", "F0 G2 X4 Y0 R0.5"},
       {"gcode.no-feed@2", "gcode.no-feed@5"}},
      {"cuts with the spindle stopped: never started, M5, M6 that stops it",
       {"G1 F100 Z-1", "M3", "G1 Z-2", "M5", "G0 Z-2.5", "M3", "G0 Z1", "M6 T2", "G1 Z-1"},
       {"gcode.spindle-stopped@1", "gcode.spindle-stopped@5", "gcode.rapid-at-depth@5",
        "gcode.spindle-stopped@9"},
       true},
      {"M6 on a controller that keeps the spindle turning",
       {"M3 G1 F100 Z1", "M6 T2", "G1 Z-1"},
       {}},
      {"rapids at cutting depth: across, down into the work; up and out is fine",
       {"M3 F100", "G1 Z-1", "G0 X5", "G0 Z-2", "G0 Z2", "G0 Z-0.5 X3", "G0 Z0", "G0 X1"},
       {"gcode.rapid-at-depth@3", "gcode.rapid-at-depth@4", "gcode.rapid-at-depth@6"}},
      {"numbers out of any machine's reach",
       {"G0 X1000000000 Y1", "G0 X-999999999.9", "G0 Y9999999999999999999999"},
       {"gcode.out-of-range@1", "gcode.out-of-range@3"}},
      {"lines after the end of the program",
       {"G0 X1", "M2", "", "G0 X5", "G0 X6"},
       {"gcode.after-end@4"}},
  };
  for (const FindingCase& c : cases)
    EXPECT_EQ(FindingsOf(c.program, {.tool_change_stops_spindle = c.stops_spindle}), c.findings)
        << c.name;
}

// Regression: an R arc back to its start moved the tool without a move reported, so that the
// next move started elsewhere than the last ended (found by fuzzing).
TEST(GcodeReading, EveryMoveStartsWhereTheLastEnded) {
  KeptMoves m;
  EXPECT_EQ(FindingsOf({"M3 F100 G2 Z-2", "G2 Z-1 J5 R2", "G1 X1"}, {}, &m),
            (std::vector<std::string>{"gcode.arc-no-centre@1", "gcode.arc-full-by-radius@2"}));
  ASSERT_EQ(m.moves.size(), 3u);
  EXPECT_EQ(m.moves[1].kind, MoveKind::Feed);
  EXPECT_EQ(m.moves[1].to, (Position{0, 0, -1}));
  EXPECT_EQ(m.moves[2].from, m.moves[1].to);
}

TEST(GcodeReading, ListsAHundredLinesOfAFindingAndSaysThereAreMore) {
  LineList program;
  for (int i = 0; i < 150; ++i) program.Append("G0 X1 Q", std::to_string(i));
  KeptMoves moves;
  FindingList findings;
  LineReader lines(program);
  ReadGcode(lines, moves, findings);
  ASSERT_EQ(findings.findings().size(), 101u);
  EXPECT_EQ(findings.findings()[100].id, "gcode.more");
  EXPECT_EQ(findings.findings()[100].line, 100u);
  EXPECT_EQ(moves.moves.size(), 150u);
}

// Each kind counts its own lines: two kinds on every line each list a hundred, and each says
// there are more at its 101st line.
TEST(GcodeReading, CountsTheLinesOfEachFindingApart) {
  LineList program;
  for (int i = 0; i < 120; ++i) program.Append("G0 X1E3 Q", std::to_string(i));
  KeptMoves moves;
  FindingList findings;
  LineReader lines(program);
  ReadGcode(lines, moves, findings);
  const std::vector<RecordedFinding>& f = findings.findings();
  ASSERT_EQ(f.size(), 202u);
  EXPECT_EQ(f[198].id, "gcode.unknown-word");
  EXPECT_EQ(f[199].id, "gcode.exponent");
  EXPECT_EQ(f[199].line, 99u);
  for (const std::size_t k : {200u, 201u}) {
    EXPECT_EQ(f[k].id, "gcode.more");
    EXPECT_EQ(f[k].severity, Severity::Note);
    EXPECT_EQ(f[k].line, 100u);
  }
}

TEST(GcodeReading, TakesUnitsDistancesArcsToolsAndDwells) {
  KeptMoves m;
  EXPECT_EQ(FindingsOf({"( Drill #D0.8 )", "M3 S1 F100", "T3 M6", "G4 P1.5", "G20 G1 X1 Y-0.5",
                        "G91 G0 X1 Z0.1", "(Drill 2: diameter 0.25)", "T4M6", "G21 G90 G0 X0 Y0",
                        "G3 X0 Y0 I5 J0 Z-1", "G90.1 G2 X10 Y0 I5 J0"},
                       {}, &m),
            std::vector<std::string>{});
  ASSERT_EQ(m.moves.size(), 5u);
  EXPECT_EQ(m.tools, (std::vector<int>{3, 4}));
  EXPECT_EQ(m.diameters, (std::vector<double>{0.8, 0.25 * 25.4}));
  // A list of drills up front names no tool's size; a tool change's own comment does.
  KeptMoves listed;
  FindingsOf({"(D1 #D0.8)", "(D2 #D1.2)", "T1 M6", "(D3 #D2)", "T2 M6", "T3 M6",
              "(Tool change: tool 4, diameter 1.5)", "M0", "(Tool change: tool 5)", "M0",
              "M3 F100 G1 Z-1"},
             {}, &listed);
  // The M0 after a "Tool change" comment is the change of a program without M6.
  EXPECT_EQ(listed.diameters, (std::vector<double>{0, 2, 0, 1.5, 0}));
  EXPECT_EQ(listed.moves.at(0).diameter, 0);
  KeptMoves grbl;
  FindingsOf({"(Tool change: tool 4, diameter 1.5)", "M0", "M3 F100 G1 Z-1"}, {}, &grbl);
  EXPECT_EQ(grbl.moves.at(0).diameter, 1.5);
  EXPECT_EQ(m.dwells, std::vector<double>{1.5});
  EXPECT_EQ(m.moves[0].to, (Position{25.4, -12.7, 0}));
  EXPECT_EQ(m.moves[0].feed, 100);  // given in millimetres, before G20
  EXPECT_NEAR(m.moves[1].to.x, 50.8, 1e-12);
  EXPECT_NEAR(m.moves[1].to.z, 2.54, 1e-12);
  EXPECT_EQ(m.moves[1].kind, MoveKind::Rapid);
  EXPECT_EQ(m.moves[3].kind, MoveKind::Arc);  // a whole circle, down a helix
  EXPECT_NEAR(m.moves[3].sweep, 2 * M_PI, 1e-12);
  EXPECT_EQ(m.moves[3].centre.x, 5);
  EXPECT_EQ(m.moves[3].to.z, -1);
  EXPECT_EQ(m.moves[3].line, 9u);
  EXPECT_NEAR(m.moves[4].sweep, M_PI, 1e-12);  // the centre absolute: a half circle
  EXPECT_TRUE(m.moves[4].clockwise);
}

// Regression: a number of more than 15 digits with its point among the first ones read for
// ever (found by fuzzing).
TEST(GcodeReading, ReadsNumbersOfManyDigits) {
  KeptMoves m;
  EXPECT_EQ(FindingsOf({"G0 X1.0000000000000000001 Y123456789.123456789 Z.5",
                        "G91.3333333333333333", "G0 X00000000000000000000002.5"},
                       {}, &m),
            std::vector<std::string>{"gcode.unknown-word@2"});
  ASSERT_EQ(m.moves.size(), 2u);
  EXPECT_EQ(m.moves[0].to, (Position{1, 123456789.123456789, 0.5}));
  EXPECT_EQ(m.moves[1].to.x, 2.5);
}

// The usual line (a motion code, plain numbers one blank apart) has a reading of its own; at its
// limits (9 digits before the point, 15 in all, the line's shape) the general one takes over:
// either way each number is the double its text means.
TEST(GcodeReading, ReadsEachNumberAsTheDoubleItsTextMeans) {
  const struct {
    std::string_view line;
    double x;
  } cases[] = {
      {"G0 X123456789.123456", 123456789.123456},
      {"G0 X999999999.99999", 999999999.99999},
      {"G0 X0000000001", 1},
      {"G0 X0.12345678901234", 0.12345678901234},
      {"G0 X0.123456789012345", 0.123456789012345},
      {"G0 X-.5", -0.5},
      {"G0 X7.", 7},
      {"G0 X-0.000001 ", -0.000001},
      {"X2.5", 2.5},
      {"G1 X2.5 F100", 2.5},
      {"G0X3", 3},
      {"g0 x4 y1", 4},
      {"G0 X1  Y2", 1},
      {"G00 X1.25", 1.25},
      {"G0 X1 (c)", 1},
  };
  for (const auto& c : cases) {
    KeptMoves m;
    EXPECT_EQ(FindingsOf({"G0", c.line}, {}, &m), std::vector<std::string>{}) << c.line;
    ASSERT_EQ(m.moves.size(), 1u) << c.line;
    EXPECT_EQ(m.moves[0].to.x, c.x) << c.line;
  }
}

TEST(GcodeReading, TurnsArcsByRadiusTheShortAndTheLongWay) {
  KeptMoves m;
  EXPECT_EQ(
      FindingsOf({"M3 F100", "G2 X10 Y0 R5", "G3 X0 Y0 R5.000001", "G2 X10 Y0 R-8", "G3 X0 Y0 R8"},
                 {}, &m),
      std::vector<std::string>{});
  ASSERT_EQ(m.moves.size(), 4u);
  EXPECT_NEAR(m.moves[0].sweep, M_PI, 1e-6);
  const double half = std::asin(5.0 / 8);
  EXPECT_NEAR(m.moves[2].sweep, 2 * M_PI - 2 * half, 1e-12);    // the long way
  EXPECT_NEAR(m.moves[2].centre.y, std::sqrt(64 - 25), 1e-12);  // above: clockwise the long way
  EXPECT_NEAR(m.moves[3].sweep, 2 * half, 1e-12);  // back the short way, the centre below
  EXPECT_NEAR(m.moves[3].centre.y, -std::sqrt(64 - 25), 1e-12);
}

TEST(GcodeSummary, MeasuresWhatTheProgramDoes) {
  // A 10 mm square cut at F600 and a hole, then a quarter circle of radius 10 up a helix.
  KeptMoves ignored;
  ProgramSummary summary;
  FindingList findings;
  LineReader lines(
      testing::ListOf({"G21 G90 M3 S1000", "G0 Z5", "G0 X10 Y10", "G1 F600 Z-1", "G1 X20", "Y20",
                       "X10", "Y10", "G0 Z5", "T2 M6", "G4 P3", "G0 X30 Y0", "G1 Z-2", "G0 Z5",
                       "G1 Z-1", "G3 X20 Y10 I-10 J0 Z0"}));
  ReadGcode(lines, summary, findings);
  EXPECT_TRUE(findings.empty());
  EXPECT_EQ(summary.extents().min, (Position{10, 0, -2}));  // the start at X0 is not commanded
  EXPECT_NEAR(summary.extents().max.x, 30, 1e-12);
  EXPECT_NEAR(summary.extents().max.y, 20, 1e-12);
  EXPECT_EQ(summary.extents().max.z, 5);
  EXPECT_EQ(summary.plunges(), 3u);
  EXPECT_EQ(summary.tool_changes(), 1u);
  const double helix = std::hypot(M_PI * 10 / 2, 1);
  EXPECT_NEAR(summary.cut_length(), 6 + 40 + 7 + 6 + helix, 1e-9);
  const double rapid = 5 + std::hypot(10, 10) + 6 + std::hypot(20, 10) + 7;
  EXPECT_NEAR(summary.rapid_length(), rapid, 1e-9);
  EXPECT_NEAR(summary.seconds(), (6 + 40 + 7 + 6 + helix) / 600 * 60 + rapid / 3000 * 60 + 3 + 10,
              1e-9);
  // The arc reaches X 20 .. 30 and Y 0 .. 10 through its outermost point at (30, 0)... and
  // that quarter passes no other; a half circle passes the top.
  ProgramSummary half;
  LineReader arc(testing::ListOf({"M3 F100", "G0 X10", "G3 X-10 Y0 R10"}));
  ReadGcode(arc, half, findings);
  EXPECT_NEAR(half.extents().max.y, 10, 1e-12);
  EXPECT_NEAR(half.extents().min.y, 0, 1e-12);
  EXPECT_EQ(half.Describe(),
            "X: -10 .. 10 mm (20)\nY: 0 .. 10 mm (10)\nZ: not moved\n"
            "start: X0 Y0 Z0 (where the machine is taken to stand; not in the extents)\n"
            "cut: 31.416 mm\n"
            "rapid: 10 mm\nplunges: 0\ntool changes: 0\n"
            "time: 19 s (rapids at 3000 mm/min, 10 s a tool change)\n");
}

// Extents are where the program sends the tool: the machine's start, taken as X0 Y0, is said
// apart and stretches nothing.
TEST(GcodeSummary, TheStartStretchesNoExtents) {
  ProgramSummary summary;
  FindingList findings;
  LineReader program(
      testing::ListOf({"M3 F100", "G0 Z2", "G0 X10 Y20", "G1 Z-1", "G1 X30", "M30"}));
  ReadGcode(program, summary, findings);
  EXPECT_EQ(summary.extents().min.x, 10);
  EXPECT_EQ(summary.extents().max.x, 30);
  EXPECT_EQ(summary.extents().min.y, 20);
  EXPECT_EQ(summary.extents().max.y, 20);
  EXPECT_EQ(summary.extents().min.z, -1);
  EXPECT_EQ(summary.extents().max.z, 2);
  EXPECT_TRUE(summary.Describe().starts_with(
      "X: 10 .. 30 mm (20)\nY: 20 .. 20 mm (0)\nZ: -1 .. 2 mm (3)\nstart: X0 Y0 Z0"));
}

// The programs of sources that the classic reading reads right (its check, where the kind has
// one, finds nothing) raise no finding, for any controller; but for one fault of the sources
// themselves: a circle or arc of radius 0 in a drawing, which the Mach3 program states as R0.
void ExpectNoFindings(const std::vector<testing::ProgramSource>& sources, std::size_t& clean) {
  for (const testing::ProgramSource& source : sources) {
    FindingList check;
    LineReader checked(source.lines);
    CheckSource(source.kind, checked, {}, check);
    // Read right: the check raises notes at most (a plot's plotter unit is one on every plot).
    if (std::ranges::any_of(check.findings(),
                            [](const RecordedFinding& f) { return f.severity != Severity::Note; }))
      continue;
    for (const Controller controller :
         {Controller::Mach3, Controller::LinuxCnc, Controller::Grbl}) {
      const Program program = Write(source, controller);
      if (!program.completed) continue;
      std::size_t zero_arcs = 0;
      for (const RecordedOperation& op : program.operations)
        if (controller == Controller::Mach3 && op.kind == OperationKind::Arc && op.values[2] == 0)
          zero_arcs += op.values.size() > 5 ? 2 : 1;
        else if (controller == Controller::Mach3 && op.kind == OperationKind::Circle &&
                 op.values[2] == 0)
          zero_arcs += 4;
      KeptMoves read;
      FindingList findings;
      LineReader lines(program.lines);
      ReadGcode(lines, read, findings,
                {.tool_change_stops_spindle = controller == Controller::LinuxCnc});
      std::vector<std::string> ids;
      for (const RecordedFinding& f : findings.findings())
        ids.push_back(f.id + " on line " + std::to_string(f.line + 1) + ": " +
                      std::string(program.lines[f.line]));
      std::erase_if(ids,
                    [](const std::string& id) { return id.starts_with("gcode.arc-radius-zero "); });
      EXPECT_EQ(ids, std::vector<std::string>{})
          << source.name << " for " << static_cast<int>(controller);
      EXPECT_EQ(findings.findings().size() - ids.size(), zero_arcs) << source.name;
      ++clean;
    }
  }
}

TEST(GcodeReading, FindsNothingInTheProgramsOfSourcesReadRight) {
  std::size_t clean = 0;
  // Programs for each of the three controllers: of our own sources, three are read right (the
  // others show faults the checks find); of the corpus, three more.
  ExpectNoFindings(testing::OwnSources(), clean);
  EXPECT_GE(clean, 9u);
  VELKARO_REQUIRE_CORPUS();
  ExpectNoFindings(testing::CorpusSources(), clean);
  EXPECT_GE(clean, 18u);
}

// --- The drawing in pixels ---------------------------------------------------------------------

RecordedToolpath Recorded(std::initializer_list<std::string_view> program) {
  RecordedToolpath toolpath;
  FindingList findings;
  LineReader lines(testing::ListOf(program));
  ReadGcode(lines, toolpath, findings);
  return toolpath;
}

TEST(ToolpathPicture, DrawsCutsRapidsAndHitsWhereTheViewPutsThem) {
  // A cut along Y 10 from X 0 to 100 at the deepest, a rapid back along Y 50, a hit of 20 mm at
  // (50, 80) whose ring passes (60, 80), and an arc over its top at (50, 30).
  const RecordedToolpath toolpath =
      Recorded({"M3 F100", "(Tool change: tool 1, diameter 20)", "G0 X0 Y10", "G1 Z-2", "G1 X100",
                "G0 Z2", "G0 X100 Y50", "G0 X0 Y50", "G0 X50 Y80", "G1 Z-2", "G0 Z2", "G0 X40 Y20",
                "G1 Z-1", "G2 X60 Y20 R10"});
  View view;
  view.left = 0, view.top = 100, view.scale = 2, view.width = 200, view.height = 200;
  std::vector<std::uint32_t> pixels;
  DrawToolpath(toolpath, view, pixels);
  ASSERT_EQ(pixels.size(), 200u * 200u);
  const auto at = [&](double x, double y) {
    return pixels[static_cast<std::size_t>(std::floor((100 - y) * 2)) * 200 +
                  static_cast<std::size_t>(std::floor(x * 2))] &
           0xffffff;
  };
  const std::uint32_t deepest = ShadeColour(kDepthShades - 1);
  EXPECT_EQ(at(0.2, 10), deepest);
  EXPECT_EQ(at(75.2, 10), deepest);
  EXPECT_EQ(at(60, 80), deepest);    // the hit's ring
  EXPECT_EQ(at(53, 82), 0xffffffu);  // and not its middle
  EXPECT_EQ(at(50.2, 30), ShadeColour(DepthShade(-1, -2)));
  EXPECT_EQ(at(50, 25), 0xffffffu);
  // The rapid along Y 50 is dashed: 4 pixels on, 3 off.
  int on = 0;
  for (int x = 0; x < 200; ++x) on += (pixels[100 * 200 + x] & 0xffffff) == kRapidColour;
  EXPECT_GE(on, 200 * 4 / 7 - 4);
  EXPECT_LE(on, 200 * 4 / 7 + 4);
  // A zoom about a pixel keeps the point under it; a deep zoom clips without cost or fault.
  const View zoomed = ZoomAbout(view, 1000, 150, 180);
  EXPECT_NEAR(zoomed.left + 150 / zoomed.scale, 75, 1e-9);
  EXPECT_NEAR(zoomed.top - 180 / zoomed.scale, 10, 1e-9);
  DrawToolpath(toolpath, zoomed, pixels);
  EXPECT_TRUE((pixels[180 * 200 + 150] & 0xffffff) == deepest ||
              (pixels[179 * 200 + 150] & 0xffffff) == deepest);
  // Fit shows everything, the origin too, centred.
  const View fit = FitView(toolpath, 400, 200);
  EXPECT_NEAR(fit.scale, 200 / (80 + 10.0), 1e-9);  // a margin of 5 % of the larger side
  EXPECT_NEAR(fit.left + 200 / fit.scale, 50, 1e-9);
}

// The preview keeps a few bytes a move and writes its document in pieces: the same bytes as the
// document of the whole recorded toolpath, for rapids, cuts of several depths, whole and part
// arcs, and hits with and without a diameter, small and past a piece's megabyte.
TEST(SvgPicture, TheCompactToolpathWritesTheSameDocumentInPieces) {
  std::vector<std::string> small = {"M3 F100",
                                    "G0 X0 Y10",
                                    "G1 Z-2",
                                    "G1 X100",
                                    "G0 Z2",
                                    "G0 X0 Y50",
                                    "G1 Z-0.5",
                                    "G2 X20 Y50 I10 J0",
                                    "G3 X20 Y50 I-5 J0",
                                    "G0 Z2",
                                    "(Tool change: tool 2, diameter 3)",
                                    "M6 T2",
                                    "G0 X5 Y5",
                                    "G1 Z-1",
                                    "G0 Z1",
                                    "G0 X9 Y5",
                                    "G1 Z-1.5",
                                    "G1 X12",
                                    "G0 Z1"};
  std::vector<std::string> large = {"M3 F300"};
  for (int k = 0; k < 30000; ++k) {
    const std::string x = std::to_string(k % 997) + "." + std::to_string(k % 7);
    large.push_back("G0 X" + x + " Y" + std::to_string(k % 13));
    large.push_back("G1 Z-" + std::to_string(1 + k % 5));
    large.push_back(k % 3 == 0 ? "G0 Z1" : "G1 X" + x + "5 Y" + std::to_string(k % 11));
  }
  for (const auto* program : {&small, &large}) {
    LineList list;
    for (const std::string& line : *program) list.Append(line);
    RecordedToolpath recorded;
    SvgToolpath compact;
    FindingList findings;
    LineReader a(list), b(list);
    ReadGcode(a, recorded, findings);
    ReadGcode(b, compact, findings);
    ASSERT_EQ(compact.size(), recorded.moves().size());
    std::vector<std::string> pieces;
    WriteToolpathSvg(compact, [&](std::string_view piece) { pieces.emplace_back(piece); });
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;
    EXPECT_EQ(whole, ToolpathSvg(recorded));
    EXPECT_EQ(pieces.size() > 1, program == &large) << whole.size();
  }
}

TEST(ToolpathPicture, FindsTheMoveNearAPointAndTheMovesOfALine) {
  const RecordedToolpath toolpath =
      Recorded({"M3 F100", "G0 X10 Y0", "G1 Z-1", "G1 X20", "G3 X0 Y0 R10", "G0 Z2"});
  EXPECT_EQ(MoveNear(toolpath, 15, 0.3, 0.5), std::optional<std::size_t>(2));
  EXPECT_EQ(MoveNear(toolpath, 10, 10.2, 0.5), std::optional<std::size_t>(3));  // the arc's top
  EXPECT_EQ(MoveNear(toolpath, 10, -10, 0.5), std::nullopt);  // the other side of its circle
  EXPECT_EQ(toolpath.moves()[MoveNear(toolpath, 10, 0, 0.5).value()].line, 1u);  // the first
  const RecordedToolpath holes =
      Recorded({"M3 F100", "G0 X5 Y5", "G1 Z-1", "G0 Z1", "G0 X9 Y5", "G1 Z-1", "G0 Z1"});
  EXPECT_EQ(MoveNear(holes, 5, 5, 0.5), std::optional<std::size_t>(1));  // the hit
  EXPECT_EQ(MoveNear(holes, 7, 5.1, 0.5), std::optional<std::size_t>(3));
  EXPECT_EQ(MovesOfLine(toolpath, 4), (std::pair<std::size_t, std::size_t>(3, 4)));
  EXPECT_EQ(MovesOfLine(toolpath, 0), (std::pair<std::size_t, std::size_t>(0, 0)));
  const std::vector<Position> arc = PointsOf(toolpath, 3);
  EXPECT_EQ(arc.size(), 181u);
  EXPECT_NEAR(arc[90].y, 10, 1e-12);
}

}  // namespace
}  // namespace velkaro
