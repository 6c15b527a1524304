// The Excellon check beside the classic reading: each departure found once, at its line, with
// its effect; none for a file the classic reading reads right, whose full reading is then the
// classic program byte for byte.
#include "read/excellon/excellon_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "read/excellon/excellon.h"
#include "read/excellon/excellon_full.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;

struct Outcome {
  std::string program;  // the whole output, or what was written before the error
  std::string error = "(no error)";
  V findings;  // id@line, 1-based, as reported
};

const Reading& ExcellonReading(std::string_view name) {
  return *ReadingNamed(SourceKind::Excellon, name);
}

// The source's findings: those of the program read back (kWrittenProgram) are not the check's.
V Described(const FindingList& findings) {
  V described;
  for (const RecordedFinding& f : findings.findings())
    if (f.source != kWrittenProgram) described.push_back(f.id + "@" + std::to_string(f.line + 1));
  return described;
}

Outcome Program(std::string_view reading, const LineList& source,
                const ReadingOptions& options = {}) {
  Outcome run;
  LineList out;
  FindingList findings;
  LineReader lines(source);
  try {
    WriteProgram(SourceKind::Excellon, ExcellonReading(reading), lines, GcodeFields{}, out,
                 findings, {}, Controller::Mach3, options);
  } catch (const Error& error) {
    run.error =
        std::string(error.what()) + " at line " + std::to_string(error.source_line.value_or(0) + 1);
  }
  run.program = out.ToBytes();
  run.findings = Described(findings);
  // What the source's shape says (source_shape.h) has tests of its own: the readings' here.
  std::erase_if(run.findings, [](const std::string& f) { return f.starts_with("source."); });
  return run;
}

Outcome Program(std::string_view reading, std::string_view text,
                const ReadingOptions& options = {}) {
  return Program(reading, LineList::FromBytes(std::string(text)), options);
}

V CheckAlone(const LineList& source, const ReadingOptions& options = {}) {
  FindingList findings;
  LineReader lines(source);
  EXPECT_TRUE(CheckSource(SourceKind::Excellon, lines, options, findings));
  return Described(findings);
}

// --- Each finding at its line --------------------------------------------------------------

struct Case {
  std::string_view name;
  std::string_view text;
  V findings;  // id@line
};

const Case kCases[] = {
    {"a file the classic reading reads right",
     "M48\nMETRIC\nFMAT,2\nT1C0.800\nT2C1.0\n%\nG90\nG05\nT1\nX12700Y-2540\nY100\nX5\nT2\nX+"
     "1000Y001000\n"
     "X1000Y0\nT0\nM30\n",
     {}},
    // Found by fuzzing: both readings stop at the number, after the header's drill comment.
    {"a number neither reading can read", "M48\nMETRIC\nT1C0.8\n%\nX12-00Y-2540\nM30\n", {}},
    {"inches",
     "M48\nM72\n;FILE_FORMAT=3:3\nT1C0.03\n%\nT1\nX1000Y1000\nM30\n",
     {"excellon.inch-units@2"}},
    {"no units", "M48\n;FILE_FORMAT=3:3\n%\nX1000Y1000\nM30\n", {"excellon.no-units@4"}},
    {"four and two", "M48\nMETRIC\n;FILE_FORMAT=4:2\n%\nX1000Y1000\nM30\n", {"excellon.format@3"}},
    {"trailing zeros left out",
     "M48\nMETRIC\n; FORMAT={3:3/ absolute / metric / suppress trailing "
     "zeros}\n%\nX012345Y0\nX012Y0\nM30\n",
     {"excellon.trailing-zeros@3"}},
    {"decimal points", "M48\nMETRIC\n%\nX12700Y0\nX1.5Y2\nM30\n", {"excellon.decimal-point@5"}},
    {"a comment with a C",
     "M48\n;Layer_Color=1\nMETRIC\n%\nX1000Y1000\nM30\n",
     {"excellon.comment-read@2"}},
    // Its Y leaves the classic scans there: the X after it is cut to one digit.
    {"a comment with a Y later used",
     "M48\nMETRIC\n;TYPE=PLATED\n%\nX1000\nM30\n",
     {"excellon.comment-read@3", "excellon.cut-short@5"}},
    {"a header line with a C", "M48\nMETRIC,TZ\n%\nX1000Y1000\nM30\n", {"excellon.header-read@2"}},
    {"a tool defined in the body",
     "M48\nMETRIC\n%\nT1C0.8\nX1000Y1000\nM30\n",
     {"excellon.tool-definition-read@4"}},
    {"a tool number cut short", "M48\nMETRIC\n%\nX1Y2\nT123\nM30\n", {"excellon.cut-short@5"}},
    {"an X cut short", "M48\nMETRIC\n%\nX1Y2\nX1234\nM30\n", {"excellon.cut-short@5"}},
    {"a slot", "M48\nMETRIC\n%\nX1000Y1000G85X2000Y1000\nM30\n", {"excellon.slot@4"}},
    {"a route", "M48\nMETRIC\n%\nG00X1000Y1000\nM15\nG01X2000\nM16\nM30\n", {"excellon.slot@4"}},
    {"an offset", "M48\nMETRIC\n%\nG93X0Y0\nX1000Y1000\nM30\n", {"excellon.offset@4"}},
    {"incremental coordinates",
     "M48\nMETRIC\n%\nG91\nX1000Y1000\nX1000Y1000\nM30\n",
     {"excellon.incremental@4"}},
    {"a repeat", "M48\nMETRIC\n%\nX1000Y1000\nR2X1000\nM30\n", {"excellon.repeat@5"}},
    {"holes after the end",
     "M48\nMETRIC\n%\nX1000Y1000\nM30\nX2000Y2000\n",
     {"excellon.after-end@6"}},
    {"holes before a %", "M48\nMETRIC\nM95\nX1000Y1000\nM30\n", {"excellon.before-percent@4"}},
    {"digits lost", "M48\nMETRIC\n%\nX1234567890123456Y1\nM30\n", {"excellon.unreadable-number@4"}},
    {"an X without a Y before it", "M48\nMETRIC\n%\nX1000\nM30\n", {"excellon.classic-stops@4"}},
    {"an operator message with a Y",
     "M48\nMETRIC\n%\nX1000Y1000\nM47,Y5\nM30\n",
     {"excellon.other@5"}},
    // A file with several departures raises each once, at the first line of its kind.
    {"Eagle's inches before the header",
     "%\nM48\nM72\nINCH,TZ\nT01C0.0240\nT02C0.0335\n%"
     "\nT01\nX16910Y10810\nX15010Y12410\nT02\nX1Y2\nM30\n",
     {"excellon.header-read@4", "excellon.tool-definition-read@5", "excellon.inch-units@4",
      "excellon.format@9"}},
};

TEST(ExcellonCheck, ReportsEachDepartureOnceAtItsLine) {
  for (const Case& c : kCases) {
    const LineList source = LineList::FromBytes(std::string(c.text));
    EXPECT_EQ(Program("classic", source).findings, c.findings) << c.name;
    // Alone it finds the same.
    EXPECT_EQ(CheckAlone(source), c.findings) << c.name;
  }
}

TEST(ExcellonCheck, EveryFindingSaysItsEffect) {
  // Each text names what happens to the program, and is a sentence without a line of its own.
  std::set<std::string> seen;
  for (const Case& c : kCases) {
    FindingList findings;
    LineReader lines(LineList::FromBytes(std::string(c.text)));
    CheckSource(SourceKind::Excellon, lines, {}, findings);
    for (const RecordedFinding& f : findings.findings()) {
      seen.insert(f.id);
      EXPECT_FALSE(f.text.empty());
      EXPECT_EQ(f.text.find('\n'), std::string::npos);
      EXPECT_NE(f.severity, Severity::Note) << f.id;  // each changes the program
    }
  }
  const auto ids = ExcellonFindingIds();
  for (const std::string& id : seen)
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id << " is not listed";
  EXPECT_EQ(seen.size(), 18u);  // every kind but the drawing's tool order, above
}

TEST(ExcellonCheck, TakesTheFormatGivenAsWhatTheFileMeans) {
  ReadingOptions metric;
  ExcellonFormat format;
  ASSERT_FALSE(ParseExcellonFormat("metric,3:3,tz", format));
  metric.excellon_format = format;
  const LineList headerless = LineList::FromBytes("%\nX1000Y1000\nM30\n");
  // Nothing stated is inches, 2:4: units and decimals both depart.
  EXPECT_EQ(CheckAlone(headerless), (V{"excellon.no-units@2", "excellon.format@2"}));
  EXPECT_EQ(CheckAlone(headerless, metric), V{});
  ASSERT_FALSE(ParseExcellonFormat("inch", format));
  metric.excellon_format = format;
  EXPECT_EQ(CheckAlone(headerless, metric), (V{"excellon.inch-units@2", "excellon.format@2"}));
}

TEST(ExcellonCheck, TheDrawingsToolsInTheOrderTheyWereDefined) {
  // The classic drawing gives a hole the diameter read k-th for tool k.
  const LineList source =
      LineList::FromBytes("M48\nMETRIC\nT2C1.0\nT1C0.5\n%\nT1\nX1000Y1000\nM30\n");
  LineList out;
  FindingList findings;
  LineReader plot(LineList::FromBytes("\r\n")), drill(source);
  WriteDrawing(plot, &drill, out, findings);
  EXPECT_EQ(Described(findings), (V{"excellon.tool-order@7"}));
  ASSERT_EQ(findings.findings().size(), 1u);
  EXPECT_EQ(findings.findings()[0].source, 1u);  // the drill file's
  // The full reading draws the tool's own: radius 0.25.
  out.clear();
  FindingList none;
  LineReader plot2(LineList::FromBytes("\r\n")), drill2(source);
  WriteDrawing(plot2, &drill2, out, none, {}, nullptr, &ExcellonReading("full"));
  EXPECT_NE(out.ToBytes().find(" 40\r\n0.25\r\n"), std::string::npos);
  // The full reading's own notes: what it assumed.
  EXPECT_EQ(Described(none), (V{"excellon.format-assumed@7", "excellon.zeros-assumed@7"}));
}

TEST(ExcellonCheck, SeesTheLineTheClassicReadingStopsAtAndNothingAfter) {
  const Outcome run = Program("classic", "M48\nMETRIC\n%\nX1.5Y;\nX1.5Y2\nG85\n");
  EXPECT_EQ(run.error, "';' is not a valid floating point value at line 4");
  EXPECT_EQ(run.findings, (V{"excellon.decimal-point@4"}));
}

// --- No finding, the same program -----------------------------------------------------------

void ExpectSameProgramWhereNothingIsFound(const LineList& source, const std::string& what) {
  const Outcome classic = Program("classic", source);
  if (!classic.findings.empty()) return;
  const Outcome full = Program("full", source);
  EXPECT_EQ(full.program, classic.program) << what;
  EXPECT_EQ(full.error, classic.error) << what;
}

TEST(ExcellonCheck, NoFindingMeansTheFullReadingWritesTheClassicProgram) {
  for (const Case& c : kCases) {
    const LineList source = LineList::FromBytes(std::string(c.text));
    ExpectSameProgramWhereNothingIsFound(source, std::string(c.name));
  }
  // Clean files of several shapes, and each with one line changed in ways the check must see.
  const std::string clean =
      "M48\nMETRIC\nT1C0.300\nT2C1.016\nT3C3.2\n%\nG90\nG05\nT1\nX41700Y-51700\nX42110\nY-50620\n"
      "X-000044Y+54240\nT2\nX0Y0\nX123456789012345Y-1\nT3\nX1Y1\nT0\nM30\n";
  EXPECT_EQ(Program("classic", clean).findings, V{});
  EXPECT_EQ(Program("full", clean).program, Program("classic", clean).program);
  const LineList lines = LineList::FromBytes(clean);
  const char* const replacements[] = {"X1.5Y2", "T1C0.8",  ";C",  ";X",  "G93X1Y1", "X1Y1G85X2Y2",
                                      "R2X1",   "M30",     "%",   "G91", "T12345",  "X1234567",
                                      "Y",      "X",       "M48", "M71", "M72",     "INCH",
                                      "ICI",    "G00X1Y1", "M15", "M95", ""};
  for (std::size_t at = 0; at < lines.size(); ++at) {
    for (const char* replacement : replacements) {
      LineList changed;
      for (std::size_t k = 0; k < lines.size(); ++k)
        changed.Append(k == at ? std::string_view(replacement) : lines[k]);
      ExpectSameProgramWhereNothingIsFound(changed,
                                           "line " + std::to_string(at + 1) + " as " + replacement);
    }
  }
}

// Every corpus file's holes, rewritten as the classic reading takes them (METRIC, thousandths,
// tools in the header): no finding, and the two readings write the same program. The corpus
// files themselves: where the check finds nothing, the same program too.
// Units a comment names and the zeros a number's shape shows are the file's word: where they part
// the full reading from the classic one the check says so as a departure, so that the auto
// reading writes the full reading's program.
TEST(ExcellonCheck, TakesWhatAFileSaysOfItselfAsTheFullReadingDoes) {
  const LineList mils = LineList::FromBytes(
      testing::ReadAll(std::string(VELKARO_FIXTURES_DIR) + "/allegro-holesize-mils-lz.drl"));
  const LineList mm = LineList::FromBytes(";Units: MM\n%\nT1\nX0127Y0254\nX025Y015\nM30\n");
  for (const LineList* source : {&mils, &mm}) {
    const V found = CheckAlone(*source);
    const bool departs =
        std::find(found.begin(), found.end(), "excellon.inch-units@5") != found.end() ||
        std::find(found.begin(), found.end(), "excellon.trailing-zeros@4") != found.end();
    EXPECT_TRUE(departs) << ::testing::PrintToString(found);
    EXPECT_EQ(Program("auto", *source).program, Program("full", *source).program);
  }
}

TEST(ExcellonCheck, CorpusFilesRewrittenForTheClassicReadingRaiseNothing) {
  VELKARO_REQUIRE_CORPUS();
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::CorpusDir() + "/excellon")) {
    const LineList original = LoadLines(entry.path().string());
    ExpectSameProgramWhereNothingIsFound(original, entry.path().filename().string());
    RecordingWriter writer;
    NoFindings quiet;
    ExcellonFullReader reader(writer, quiet, std::nullopt);
    LineReader lines(original);
    const Pass passes[] = {{lines, reader}};
    Convert(passes, writer, {});
    std::string text = "M48\nMETRIC\n";
    std::string body = "%\n";
    int tools = 0;
    for (const RecordedOperation& op : writer.operations()) {
      auto thousandths = [](Extended mm) {
        return std::to_string(static_cast<long long>(std::llround(mm * 1000)));
      };
      if (op.kind == OperationKind::Announce)
        text += "T" + std::to_string(++tools) + "C" + op.text + "\n";
      if (op.kind == OperationKind::ChangeTool) body += "T" + op.text + "\n";
      if (op.kind == OperationKind::Drill)
        body += "X" + thousandths(op.values[0]) + "Y" + thousandths(op.values[1]) + "\n";
    }
    const std::string rewritten = text + body + "M30\n";
    const Outcome classic = Program("classic", rewritten);
    EXPECT_EQ(classic.findings, V{}) << entry.path() << "\n" << rewritten;
    EXPECT_EQ(Program("full", rewritten).program, classic.program) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 17);
}

// What the check says of each file of the corpus: the table of the work's closing note.
TEST(ExcellonCheck, FindsWhyEachCorpusFileDeparts) {
  VELKARO_REQUIRE_CORPUS();
  const std::map<std::string, std::set<std::string>> expected = {
      {"altium-file-format-inch.drl", {"comment-read", "header-read", "inch-units"}},
      {"altium-usbvil-pic18f14k50.txt", {"comment-read", "header-read", "inch-units", "format"}},
      {"eagle-arduino-uno.drd", {"header-read", "tool-definition-read", "inch-units", "format"}},
      {"eagle-buspirate-v3.6a.drd",
       {"header-read", "tool-definition-read", "inch-units", "format"}},
      {"eagle-particle-core.txt", {"header-read", "tool-definition-read", "inch-units", "format"}},
      {"easyedapro-pcb-ruler-pth.drl", {"header-read", "decimal-point"}},
      {"ekf2-drill0.exc", {"inch-units", "format"}},
      {"geda-pcb-hellboard.plated-drill.cnc", {"header-read", "inch-units", "format"}},
      {"kicad-mchck.drl", {"header-read", "decimal-point"}},
      {"kicad2013-clockblock.drl", {"header-read", "inch-units", "format"}},
      {"kicad6-kikit-pixel-pump-panel.drl", {"comment-read", "decimal-point", "slot"}},
      {"kicad9-radon.drl", {"comment-read", "decimal-point"}},
      {"mentor-boardstation-ekf-jj1.drl", {"comment-read", "header-read", "offset", "slot"}},
      {"orcad-thruhole.tap", {"no-units", "tool-definition-read", "format"}},
      {"pcbtools-ncdrill.drd", {"tool-definition-read", "inch-units", "format"}},
      {"protel-se-sg-if-v2.txt",
       {"comment-read", "header-read", "inch-units", "trailing-zeros", "cut-short"}},
      {"veribest-nollezappare-thruholeplated.ncd", {"comment-read", "offset"}},
  };
  for (const auto& [file, ids] : expected) {
    const LineList source = LoadLines(testing::CorpusDir() + "/excellon/" + file);
    std::set<std::string> found;
    for (const std::string& f : CheckAlone(source)) found.insert(f.substr(9, f.find('@') - 9));
    EXPECT_EQ(found, ids) << file;
  }
}

}  // namespace
}  // namespace velkaro
