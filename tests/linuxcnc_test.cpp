// LinuxCNC's own interpreter over the LinuxCNC programs: rs274 (Debian's linuxcnc-uspace) runs
// each program written from the corpus, the fixtures and generated inputs, and its canonical
// output must show no error, no note, the end of the program, and the spindle turning and up
// to speed (a dwell since it started) at every feed move below Z 0. Skips where rs274 is not
// installed; ./setup installs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace velkaro
