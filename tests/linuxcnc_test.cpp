// LinuxCNC's own interpreter over the LinuxCNC programs: rs274 (Debian's linuxcnc-uspace) runs
// each program written from the corpus, the fixtures and generated inputs, and its canonical
// output must show no error, no note, the end of the program, and the spindle turning and up
// to speed (a dwell since it started) at every feed move below Z 0. Skips where rs274 is not
// installed; ./setup installs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "core/file_io.h"
#include "program/gcode_reader.h"
#include "program_sources.h"
#include "test_support.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;

// The interpreter: $VELKARO_RS274, or rs274 on the PATH; empty when there is none.
std::string Rs274() {
  if (const char* given = std::getenv("VELKARO_RS274")) return given;
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / "rs274";
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate.string();
  }
  return {};
}

#define VELKARO_REQUIRE_RS274(rs274)                                           \
  const std::string rs274 = Rs274();                                           \
  if (rs274.empty())                                                           \
  GTEST_SKIP() << "rs274, LinuxCNC's interpreter, is not installed (Debian's " \
                  "linuxcnc-uspace: ./setup installs it, or apt-get install "  \
                  "--no-install-recommends linuxcnc-uspace)"

// What rs274 made of a program: its exit status, what it printed, its canonical output.
struct Interpretation {
  int status = -1;
  std::string messages;  // standard output and error, without its "executing"
  V canon;
};

// Runs the program with a tool table holding every tool it names by a T word (LinuxCNC refuses
// a tool its table lacks; T0 is no tool).
Interpretation Interpret(const std::string& rs274, const V& program) {
  testing::TempDir dir;
  std::string text, tools;
  std::set<std::string> numbers;
  for (const std::string& line : program) {
    text += line + "\r\n";
    const std::size_t t = line.starts_with("(") ? std::string::npos : line.find('T');
    if (t == std::string::npos) continue;
    const std::size_t end = line.find_first_not_of("0123456789", t + 1);
    const std::string number = std::to_string(std::stoi("0" + line.substr(t + 1, end - t - 1)));
    if (number != "0" && numbers.insert(number).second)
      tools += "T" + number + " P" + number + " D1\n";
  }
  const std::string ngc = dir.Write("program.ngc", text);
  const std::string table = dir.Write("tools.tbl", tools);
  const std::string canon = dir.File("canon.txt"), messages = dir.File("messages.txt");
  // rs274 keeps its tool table in $HOME/.tool.mmap: a home of its own for each run, so that
  // runs side by side (ctest -j) do not share one.
  const std::string command = "HOME='" + dir.path().string() + "' '" + rs274 + "' -g -t '" + table +
                              "' '" + ngc + "' '" + canon + "' >'" + messages + "' 2>&1 </dev/null";
  Interpretation result;
  const int status = std::system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream printed(testing::ReadAll(messages));
  for (std::string line; std::getline(printed, line);)
    if (line != "executing") result.messages += line + "\n";
  std::istringstream canonical(testing::ReadAll(canon));
  for (std::string line; std::getline(canonical, line);) result.canon.push_back(line);
  return result;
}

// The canonical call of a line ("STRAIGHT_FEED") and its arguments' texts.
struct Call {
  std::string name;
  V arguments;
};

Call CallOf(const std::string& line) {
  Call call;
  const std::size_t start = line.find("N..... ");
  if (start == std::string::npos) return call;
  const std::size_t open = line.find('(', start);
  call.name =
      line.substr(start + 7, open == std::string::npos ? std::string::npos : open - start - 7);
  if (open == std::string::npos) return call;
  std::istringstream arguments(line.substr(open + 1, line.rfind(')') - open - 1));
  for (std::string argument; std::getline(arguments, argument, ',');)
    call.arguments.push_back(argument);
  return call;
}

// What the canonical output shows wrong, one line each; `cuts` counts feed moves below Z 0.
std::string Faults(const Interpretation& run, std::size_t& cuts) {
  std::string faults;
  if (run.status != 0) faults += "exit status " + std::to_string(run.status) + "\n";
  faults += run.messages;
  bool turning = false, up_to_speed = false, ended = false;
  for (const std::string& line : run.canon) {
    const Call call = CallOf(line);
    if (call.name == "START_SPINDLE_CLOCKWISE") {
      turning = true;
      up_to_speed = false;
    } else if (call.name == "STOP_SPINDLE_TURNING") {
      turning = false;
    } else if (call.name == "DWELL") {
      up_to_speed = turning;
    } else if (call.name == "PROGRAM_END") {
      ended = true;
    } else if (call.name == "COMMENT" && line.find("\"interpreter: ") != std::string::npos &&
               line.find("feed mode set to units per minute") == std::string::npos) {
      faults += "a note: " + line + "\n";  // G94's own note is the one expected
    } else if (call.name == "STRAIGHT_FEED" || call.name == "ARC_FEED") {
      const std::size_t z = call.name == "STRAIGHT_FEED" ? 2 : 5;
      if (call.arguments.size() <= z || std::stod(call.arguments[z]) >= 0) continue;
      ++cuts;
      if (!turning)
        faults += "the spindle is off: " + line + "\n";
      else if (!up_to_speed)
        faults += "no dwell since the spindle started: " + line + "\n";
    }
  }
  if (!ended) faults += "no end of program\n";
  return faults;
}

// Every completed program (a conversion error leaves none to run); `cuts` counts their feed
// moves below Z 0, so that a check that saw none cannot pass.
void ExpectInterpreterAccepts(const std::string& rs274,
                              const std::vector<testing::ProgramSource>& sources,
                              std::size_t& completed, std::size_t& cuts) {
  for (const testing::ProgramSource& source : sources) {
    bool done = false;
    const V program = testing::ProgramFor(source, Controller::LinuxCnc, done);
    if (!done) continue;
    ++completed;
    EXPECT_EQ(Faults(Interpret(rs274, program), cuts), "") << source.name;
  }
}

TEST(LinuxCncInterpreter, RunsTheProgramsOfTheFixturesAndGeneratedInputs) {
  VELKARO_REQUIRE_RS274(rs274);
  std::size_t completed = 0, cuts = 0;
  ExpectInterpreterAccepts(rs274, testing::OwnSources(), completed, cuts);
  EXPECT_GE(completed, 12u);
  EXPECT_GE(cuts, 2000u);
}

TEST(LinuxCncInterpreter, RunsTheProgramsOfTheCorpus) {
  VELKARO_REQUIRE_RS274(rs274);
  VELKARO_REQUIRE_CORPUS();
  std::size_t completed = 0, cuts = 0;
  ExpectInterpreterAccepts(rs274, testing::CorpusSources(), completed, cuts);
  EXPECT_GE(completed, 30u);
  EXPECT_GE(cuts, 2000u);
}

// The check sees what the issue was: the Mach3 program drills with the spindle stopped by M6,
// and its lone "%" draws a note.
TEST(LinuxCncInterpreter, FindsTheStoppedSpindleOfTheMach3Program) {
  VELKARO_REQUIRE_RS274(rs274);
  LineList program;
  RunGcodeJob(SourceKind::Excellon, LoadLines(VELKARO_EXAMPLES_DIR "/board.drl"),
              testing::FieldsFor(SourceKind::Excellon), program);
  std::size_t cuts = 0;
  const std::string faults = Faults(Interpret(rs274, testing::Lines(program)), cuts);
  EXPECT_NE(faults.find("the spindle is off: "), std::string::npos) << faults;
  EXPECT_NE(faults.find("percent sign missing"), std::string::npos) << faults;
  EXPECT_EQ(cuts, 2u);
  // And an error stops the interpretation: an arc without its centre.
  const std::string error =
      Faults(Interpret(rs274, {"G21 G90", "G1 F100", "G2 X1 Y1", "M2"}), cuts);
  EXPECT_NE(error.find("exit status 1"), std::string::npos) << error;
}

// The G-code reading against the interpreter: the moves of the LinuxCNC programs of the
// fixtures and generated inputs are rs274's canonical moves (each printed to 4 decimals; moves
// that go nowhere left out on both sides, rs274 reporting one for "G1 F1000").
TEST(LinuxCncInterpreter, MovesAsTheGcodeReadingReadsThem) {
  VELKARO_REQUIRE_RS274(rs274);
  std::size_t compared = 0;
  for (const testing::ProgramSource& source : testing::OwnSources()) {
    bool done = false;
    const V program = testing::ProgramFor(source, Controller::LinuxCnc, done);
    if (!done) continue;
    struct Kept final : ToolpathSink {
      std::vector<Move> moves;
      void MoveTo(const Move& m) override {
        if (m.from != m.to || m.kind == MoveKind::Arc) moves.push_back(m);
      }
      void ChangeTool(std::size_t, int, std::optional<double>) override {}
      void Dwell(std::size_t, double) override {}
    } read;
    FindingList findings;
    LineList lines;
    for (const std::string& line : program) lines.Append(line);
    LineReader reader(lines);
    ReadGcode(reader, read, findings, {.tool_change_stops_spindle = true});
    EXPECT_TRUE(findings.empty()) << source.name;
    std::vector<Call> canonical;
    Position at;
    for (const std::string& line : Interpret(rs274, program).canon) {
      Call call = CallOf(line);
      if (call.name != "STRAIGHT_TRAVERSE" && call.name != "STRAIGHT_FEED" &&
          call.name != "ARC_FEED")
        continue;
      const bool arc = call.name == "ARC_FEED";
      const Position to{std::stod(call.arguments[0]), std::stod(call.arguments[1]),
                        std::stod(call.arguments[arc ? 5 : 2])};
      if (!arc && to == at) continue;
      at = to;
      canonical.push_back(call);
    }
    ASSERT_EQ(read.moves.size(), canonical.size()) << source.name;
    for (std::size_t i = 0; i < canonical.size(); ++i) {
      const Move& m = read.moves[i];
      const Call& c = canonical[i];
      const std::string where = source.name + ", " + program[m.line];
      const bool arc = c.name == "ARC_FEED";
      EXPECT_EQ(static_cast<int>(m.kind), arc ? 2 : c.name == "STRAIGHT_FEED" ? 1 : 0) << where;
      EXPECT_NEAR(m.to.x, std::stod(c.arguments[0]), 0.00006) << where;
      EXPECT_NEAR(m.to.y, std::stod(c.arguments[1]), 0.00006) << where;
      EXPECT_NEAR(m.to.z, std::stod(c.arguments[arc ? 5 : 2]), 0.00006) << where;
      if (!arc) continue;
      EXPECT_NEAR(m.centre.x, std::stod(c.arguments[2]), 0.00006) << where;
      EXPECT_NEAR(m.centre.y, std::stod(c.arguments[3]), 0.00006) << where;
      // rs274's rotation: 1 counter-clockwise, -1 clockwise (more turns for more than one).
      EXPECT_EQ(m.clockwise, std::stoi(c.arguments[4]) < 0) << where;
    }
    compared += canonical.size();
  }
  EXPECT_GE(compared, 5000u);
}

// Arcs whose ends round onto one point: a G2/G3 from a point to itself is a whole turn to the
// controller. rs274's canonical arcs must each end away from where they start, for every
// reading that cuts arcs, and the note must say what was left out.
TEST(LinuxCncInterpreter, NoArcTurnsWholeWhereTheDrawingHasADot) {
  VELKARO_REQUIRE_RS274(rs274);
  const std::string dxf_arc =
      "  0\nSECTION\n  2\nENTITIES\n  0\nARC\n  8\n0\n 10\n10\n 20\n10\n 30\n0\n 40\n5\n"
      " 50\n30\n 51\n30.001\n  0\nLINE\n  8\n0\n 10\n1\n 20\n1\n 30\n0\n 11\n4\n 21\n1\n 31\n0\n"
      "  0\nENDSEC\n  0\nEOF\n";
  // Two vertices that round onto one point, joined by a bulge of a 0.001 mm radius.
  const std::string dxf_bulge =
      "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n 90\n3\n 70\n0\n"
      " 10\n1\n 20\n1\n 42\n0.025\n 10\n1.0001\n 20\n1\n 10\n5\n 20\n1\n  0\nENDSEC\n  0\nEOF\n";
  const std::string plot = "IN;SP1;PU0,0;PD;AA2000,0,0.0000001;PA400,0;PU;\n";
  // Ends 0.00003 mm apart: distinct at six decimals (LinuxCNC), one point at four (GRBL).
  const std::string plot_grbl = "IN;SP1;PU0,0;PD;AA2000,0,0.00004;PA400,0;PU;\n";
  struct Case {
    std::string name;
    SourceKind kind;
    std::string reading;
    std::string source;
    Controller controller;
    bool noted;  // the reading says it left the arc out
  };
  const Case cases[] = {
      {"DXF ARC, classic", SourceKind::Dxf, "classic", dxf_arc, Controller::LinuxCnc, true},
      {"DXF ARC, full", SourceKind::Dxf, "full", dxf_arc, Controller::LinuxCnc, true},
      {"DXF ARC, full, GRBL", SourceKind::Dxf, "full", dxf_arc, Controller::Grbl, true},
      {"LWPOLYLINE bulge, full", SourceKind::Dxf, "full", dxf_bulge, Controller::LinuxCnc, true},
      {"HPGL AA, full", SourceKind::Hpgl, "full", plot, Controller::LinuxCnc, true},
      {"HPGL AA, full, GRBL", SourceKind::Hpgl, "full", plot_grbl, Controller::Grbl, false},
  };
  for (const Case& c : cases) {
    LineList program;
    FindingList findings;
    JobReading reading{ReadingNamed(c.kind, c.reading), {}, &findings};
    RunGcodeJob(c.kind, LineList::FromBytes(c.source), testing::FieldsFor(c.kind), program, nullptr,
                c.controller, reading);
    const Interpretation run = Interpret(rs274, testing::Lines(program));
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.messages;
    double x = 0, y = 0;
    std::size_t feeds = 0;
    for (const std::string& line : run.canon) {
      const Call call = CallOf(line);
      if (call.name != "STRAIGHT_TRAVERSE" && call.name != "STRAIGHT_FEED" &&
          call.name != "ARC_FEED")
        continue;
      const double to_x = std::stod(call.arguments[0]), to_y = std::stod(call.arguments[1]);
      if (call.name == "ARC_FEED") {
        EXPECT_FALSE(to_x == x && to_y == y) << c.name << ": a whole turn: " << line;
      }
      if (call.name != "STRAIGHT_TRAVERSE") ++feeds;
      x = to_x, y = to_y;
    }
    EXPECT_GT(feeds, 0u) << c.name << ": the rest of the drawing is cut";
    const bool noted =
        std::any_of(findings.findings().begin(), findings.findings().end(),
                    [](const RecordedFinding& f) { return f.id == "arc.cuts-nothing"; });
    EXPECT_EQ(noted, c.noted) << c.name;
  }
}

// A plotter arc of a billion degrees goes over one circle: one turn is cut, not millions.
TEST(LinuxCncInterpreter, AnArcOfManyTurnsIsCutOnce) {
  VELKARO_REQUIRE_RS274(rs274);
  LineList program;
  JobReading reading{ReadingNamed(SourceKind::Hpgl, "full"), {}, nullptr};
  RunGcodeJob(SourceKind::Hpgl, LineList::FromBytes("IN;SP1;PU0,0;PD;AA400,0,1000000090;PU;\n"),
              testing::FieldsFor(SourceKind::Hpgl), program, nullptr, Controller::LinuxCnc,
              reading);
  EXPECT_LT(program.size(), 40u);
  const Interpretation run = Interpret(rs274, testing::Lines(program));
  EXPECT_EQ(run.status, 0) << run.messages;
  // 1,000,000,090 degrees: 2,777,778 turns and 10 degrees; cut as one turn and 10 degrees,
  // ending where the pen ends, 10 degrees on from its start at 180 degrees.
  double swept = 0, x = 0, y = 0;
  for (const std::string& line : run.canon) {
    const Call call = CallOf(line);
    if (call.name != "STRAIGHT_TRAVERSE" && call.name != "STRAIGHT_FEED" && call.name != "ARC_FEED")
      continue;
    const double to_x = std::stod(call.arguments[0]), to_y = std::stod(call.arguments[1]);
    if (call.name == "ARC_FEED") {
      const double cx = std::stod(call.arguments[2]), cy = std::stod(call.arguments[3]);
      double a = std::atan2(to_y - cy, to_x - cx) - std::atan2(y - cy, x - cx);
      if (a <= 0) a += 2 * M_PI;
      swept += a;
    }
    x = to_x, y = to_y;
  }
  // rs274 prints four decimals.
  EXPECT_NEAR(swept * 180 / M_PI, 370, 0.01);
  EXPECT_NEAR(x, 10 - 10 * std::cos(10 * M_PI / 180), 1e-4);
  EXPECT_NEAR(y, -10 * std::sin(10 * M_PI / 180), 1e-4);
}

}  // namespace
}  // namespace velkaro
