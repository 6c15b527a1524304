// The DXF check's quick path (the usual pairs by their tables) against its slow one (every pair
// the general way): the same findings at the same lines, over the fixtures, the corpus, the
// benchmarks' drawing and drawings made at random from the pairs that matter. The quick path
// runs alone and beside the classic reading in one line loop (CheckedReader), where the classic
// reading must write what it writes alone. Last, the rules the check shares with both readings
// (dxf_rules.h), where the classic dialect departs.
#include "read/dxf/dxf_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../bench/inputs.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "ops/findings.h"
#include "read/checked_reader.h"
#include "read/dxf/classic_dxf.h"
#include "read/dxf/dxf_rules.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

std::vector<RecordedFinding> Findings(const LineList& lines, DxfCheck::Path path,
                                      const std::vector<std::string>& layers) {
  FindingList found;
  DxfCheck check(found, layers, path);
  check.ReadWindow({&lines, 0, lines.size(), nullptr});
  check.Finish();
  return found.findings();
}

// The classic reading's operations, and the line it stopped at (an error), or -1.
struct ClassicRun {
  std::vector<RecordedOperation> operations;
  long long error_line = -1;
};

template <typename Make>
ClassicRun RunClassic(const LineList& lines, Make make) {
  RecordingWriter writer;
  ClassicRun run;
  auto reader = make(writer);
  try {
    reader.ReadWindow({&lines, 0, lines.size(), nullptr});
    reader.Finish();
  } catch (const Error& error) {
    run.error_line = static_cast<long long>(error.source_line.value_or(0));
  }
  run.operations = writer.operations();
  return run;
}

void ExpectSameFindings(const std::vector<RecordedFinding>& quick,
                        const std::vector<RecordedFinding>& slow, const std::string& name) {
  ASSERT_EQ(quick.size(), slow.size()) << name;
  for (std::size_t i = 0; i < quick.size(); ++i) {
    EXPECT_EQ(quick[i].id, slow[i].id) << name << ", finding " << i;
    EXPECT_EQ(quick[i].line, slow[i].line) << name << ", " << quick[i].id;
    EXPECT_EQ(quick[i].text, slow[i].text) << name << ", " << quick[i].id;
  }
}

void ExpectSamePaths(const LineList& lines, const std::string& name) {
  const ClassicRun alone =
      RunClassic(lines, [](Writer& writer) { return ClassicDxfReader(writer); });
  for (const std::vector<std::string>& layers : {std::vector<std::string>{}, {"0"}}) {
    const auto slow = Findings(lines, DxfCheck::Path::Slow, layers);
    ExpectSameFindings(Findings(lines, DxfCheck::Path::Quick, layers), slow, name);

    FindingList beside;
    const ClassicRun checked = RunClassic(lines, [&](Writer& writer) {
      return CheckedReader<DxfCheck, ClassicDxfReader>([&] { return DxfCheck(beside, layers); },
                                                       [&] { return ClassicDxfReader(writer); });
    });
    EXPECT_EQ(checked.error_line, alone.error_line) << name;
    EXPECT_TRUE(checked.operations == alone.operations) << name;
    // Where the classic reading stops, the check has read up to that line only: what it
    // judged ahead of the reading is left out as the line by line check leaves it.
    if (alone.error_line < 0) ExpectSameFindings(beside.findings(), slow, name + ", beside");
    FindingList beside_slow;
    RunClassic(lines, [&](Writer& writer) {
      return CheckedReader<DxfCheck, ClassicDxfReader>(
          [&] { return DxfCheck(beside_slow, layers, DxfCheck::Path::Slow); },
          [&] { return ClassicDxfReader(writer); });
    });
    ExpectSameFindings(beside.findings(), beside_slow.findings(), name + ", beside, slow");
  }
}

// The check beside the classic reading over a file read window by window, as conversions read it:
// the quick path judges runs of pairs within a window and takes up a record that goes on in the
// next one line by line, and hands the reading only the lines of a run it acts on.
struct WindowedRun {
  std::vector<RecordedFinding> findings;
  ClassicRun classic;
};

template <typename Make>
void ReadByWindows(const std::string& file, std::size_t window_bytes, Make make, WindowedRun& run) {
  RecordingWriter writer;
  auto reader = make(writer);
  LineReader source(file, window_bytes);
  try {
    while (source.Next())
      reader.ReadWindow({&source.window(), source.first_index(), source.ready(), nullptr});
    reader.Finish();
  } catch (const Error& error) {  // the findings up to the line it stopped at
    run.classic.error_line = static_cast<long long>(error.source_line.value_or(0));
  }
  run.classic.operations = writer.operations();
}

WindowedRun CheckedByWindows(const std::string& file, std::size_t window_bytes,
                             DxfCheck::Path path) {
  WindowedRun run;
  FindingList found;
  ReadByWindows(
      file, window_bytes,
      [&](Writer& writer) {
        return CheckedReader<DxfCheck, ClassicDxfReader>([&] { return DxfCheck(found, {}, path); },
                                                         [&] { return ClassicDxfReader(writer); });
      },
      run);
  run.findings = found.findings();
  return run;
}

void ExpectSameByWindows(const std::string& drawing, const std::string& name) {
  const testing::TempDir dir;
  const std::string file = dir.Write("drawing.dxf", drawing);
  const WindowedRun whole = CheckedByWindows(file, 1 << 20, DxfCheck::Path::Slow);
  WindowedRun alone;
  ReadByWindows(
      file, 1 << 20, [](Writer& writer) { return ClassicDxfReader(writer); }, alone);
  for (const std::size_t bytes : {std::size_t{40}, std::size_t{333}, std::size_t{4096}}) {
    const std::string at = name + ", windows of " + std::to_string(bytes) + " bytes";
    const WindowedRun quick = CheckedByWindows(file, bytes, DxfCheck::Path::Quick);
    ExpectSameFindings(quick.findings, whole.findings, at);
    EXPECT_EQ(quick.classic.error_line, alone.classic.error_line) << at;
    EXPECT_TRUE(quick.classic.operations == alone.classic.operations) << at;
  }
}

TEST(DxfCheckPaths, FixturesCorpusAndBenchmarkDrawing) {
  for (const char* name : {"arcs-and-circles.dxf", "autocad2000-plate.dxf"})
    ExpectSamePaths(LoadLines(testing::FixturePath(name)), name);
  const std::string benchmark = bench::MakeDxf(2'000, 300, 300, 7);
  ExpectSamePaths(LineList::FromBytes(benchmark), "benchmark drawing");
  ExpectSameByWindows(benchmark, "benchmark drawing");
  if (testing::CorpusDir().empty()) return;  // beside the project only
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testing::CorpusDir())) {
    const std::string path = entry.path().string();
    if (path.ends_with(".dxf") || path.ends_with(".DXF")) ExpectSamePaths(LoadLines(path), path);
  }
}

// Records of every context, mostly as CAD programs write them, with pairs out of the classic
// layout, values that are keywords or numbers the readings take otherwise or not at all, stray
// pairs, blank lines and lines after EOF.
// A number beyond what a double holds stops the classic reading where it reads it, with its
// message; the check, which may complete a record ahead of the reading, never stops it
// elsewhere (a first LINE beyond 10^9 mm leaves the check reading the next one's start).
TEST(DxfCheckPaths, ANumberBeyondADoubleStopsTheReadingWhereItReadsIt) {
  auto drawing = [](const char* second_start, const char* radius) {
    return std::string("  0\nSECTION\n  2\nENTITIES\n") +
           "  0\nLINE\n 10\n1\n 20\n1\n 11\n1\n 21\n1E12\n" +  // beyond 10^9 mm
           "  0\nLINE\n 10\n" + second_start + "\n 20\n1\n 11\n2\n 21\n2\n" +
           "  0\nCIRCLE\n 10\n1\n 20\n1\n 40\n" + radius + "\n" +
           "  0\nLINE\n 10\n3\n 20\n3\n 11\n4\n 21\n4\n  0\nENDSEC\n  0\nEOF\n";
  };
  for (const auto& [start, radius] :
       {std::pair{"1E400", "1"}, {"2", "1E400"}, {"2", "1e4000"}, {"-1E400", "1"}, {"2", "2"}}) {
    const std::string text = drawing(start, radius);
    ExpectSamePaths(LineList::FromBytes(text), text);
    ExpectSameByWindows(text, text);
  }
}

std::string RandomDrawing(std::mt19937& random) {
  auto pick = [&](std::initializer_list<const char*> texts) {
    return std::string(texts.begin()[random() % texts.size()]);
  };
  auto code = [&](int value) {
    const std::string digits = std::to_string(value);
    switch (random() % 12) {
      case 0:
        return digits;  // left-aligned
      case 1:
        return "0" + digits;
      case 2:
        return " " + digits + " ";
      default: {
        std::string text = digits;
        while (text.size() < 3) text = " " + text;
        return text;
      }
    }
  };
  auto value = [&](int of) -> std::string {
    if (random() % 10 == 0)
      return pick({"LINE",   "ARC",    "CIRCLE",  "ENDSEC", "ENTITIES", " 10",    " 21",
                   "EOF",    "",       " 1 ",     "\t2",    "x",        "1e12",   "-0.0004",
                   "0.0",    "0",      "SECTION", "HEADER", "BLOCKS",   "TABLES", "LAYER",
                   "INSERT", "ATTRIB", "SEQEND",  "BLOCK",  "ENDBLK"});
    switch (of) {
      case 0:
        return pick({"LINE", "CIRCLE", "ARC", "LINE", "CIRCLE", "ARC", "INSERT", "ATTRIB", "SEQEND",
                     "TEXT", "POLYLINE", "VERTEX", "LAYER", "BLOCK", "ENDBLK", "SECTION", "ENDSEC",
                     "EOF", " LINE"});
      case 2:
        return pick({"ENTITIES", "HEADER", "TABLES", "BLOCKS", "B", "CUT", "0"});
      case 8:
        return pick({"0", "CUT", "cut", "COLD", " 0"});
      case 9:
        return pick({"$INSUNITS", "$MEASUREMENT", "$ACADVER"});
      case 60:
      case 62:
      case 66:
      case 67:
      case 70:
        return pick({"0", "1", "4", "-7", "     1", "one"});
      default: {
        const int whole = static_cast<int>(random() % 2000) - 1000;
        return std::to_string(whole) + pick({"", ".5", ".0004", ".12345678", "0"});
      }
    }
  };
  static constexpr int kCodes[] = {0,  0,  0,  2,  5,   8,   8,   9,   10,  10,   20,
                                   20, 11, 21, 30, 31,  38,  40,  40,  50,  51,   60,
                                   62, 66, 67, 70, 100, 330, 210, 220, 230, 1001, -5};
  // Mostly the usual records, each pair now and then made odd or followed by a stray one.
  std::string drawing;
  auto pair = [&](int c, const std::string& v) {
    const bool odd = random() % 40 == 0;
    std::string usual = std::to_string(c);
    while (usual.size() < 3) usual = " " + usual;
    drawing += (odd ? code(c) : usual) + "\r\n";
    drawing += (random() % 40 == 0 ? value(c) : v) + "\r\n";
    if (random() % 60 == 0) {
      const int stray = kCodes[random() % std::size(kCodes)];
      drawing += code(stray) + "\r\n" + value(stray) + "\r\n";
    }
    if (random() % 200 == 0) drawing += "\r\n";  // a blank line where a code belongs
  };
  auto number = [&] { return value(10); };
  auto section = [&](const char* name) {
    pair(0, "SECTION");
    pair(2, name);
  };
  if (random() % 2) {
    section("HEADER");
    pair(9, pick({"$INSUNITS", "$MEASUREMENT", "$ACADVER"}));
    pair(70, pick({"4", "1", "0", "     4", "x"}));
    pair(0, "ENDSEC");
  }
  if (random() % 2) {
    section("TABLES");
    for (int i = random() % 4; i > 0; --i) {
      pair(0, "LAYER");
      pair(2, pick({"CUT", "COLD", "0"}));
      pair(70, pick({"0", "1", "64"}));
      pair(62, pick({"7", "-7", "1"}));
    }
    pair(0, "ENDSEC");
  }
  if (random() % 2) {
    section("BLOCKS");
    pair(0, "BLOCK");
    pair(2, "B");
    pair(0, "INSERT");
    pair(66, pick({"1", "0", "one"}));
    if (random() % 2) pair(0, "ENDBLK");
    if (random() % 2) pair(0, "ENDSEC");
  }
  section("ENTITIES");
  for (int i = random() % 40; i > 0; --i) {
    const std::string type =
        pick({"LINE", "LINE", "LINE", "CIRCLE", "ARC", "ATTRIB", "SEQEND", "TEXT", "INSERT"});
    pair(0, type);
    if (random() % 2) {
      pair(5, "1F");
      pair(330, "1F");
      pair(100, "AcDbEntity");
    }
    pair(8, pick({"0", "CUT", "COLD"}));
    if (random() % 8 == 0) pair(random() % 2 ? 60 : 67, pick({"0", "1"}));
    pair(10, number());
    pair(20, number());
    pair(30, pick({"0.0", "0.0", "0", "2.5"}));
    if (type == "LINE") {
      pair(11, number());
      pair(21, number());
      pair(31, "0.0");
    } else {
      if (random() % 8 == 0) pair(230, pick({"1", "-1", "0.0"}));
      pair(40, pick({"1.5", "0.0004", "25", "-2"}));
      if (type == "ARC") {
        pair(50, pick({"0", "10", "90", "350"}));
        pair(51, pick({"90", "180", "350", "10"}));
      }
    }
  }
  pair(0, "ENDSEC");
  for (int i = random() % 4; i > 0; --i) {
    const int c = kCodes[random() % std::size(kCodes)];
    drawing += code(c) + "\r\n" + value(c) + "\r\n";
  }
  if (random() % 3) drawing += "  0\r\nEOF\r\n" + pick({"", "LINE\r\n", "\r\n"});
  return drawing;
}

TEST(DxfCheckPaths, RandomDrawings) {
  std::mt19937 random(20261216);
  for (int i = 0; i < 3000; ++i) {
    std::string drawing = RandomDrawing(random);
    // The check reads the usual pairs straight from the bytes, by their line ends: LF, CR LF, and
    // CR LF with some lines ended otherwise.
    if (i % 3 != 0) {
      std::string ended;
      for (const char c : drawing) {
        if (c != '\n') {
          ended += c;
        } else {
          const unsigned kind = i % 3 == 1 ? 0 : random() % 8;
          ended += kind == 1 ? "\n" : kind == 2 ? "\r" : kind == 3 ? "\n\r" : "\r\n";
        }
      }
      drawing = ended;
    }
    const std::string name = "drawing " + std::to_string(i) + ":\n" + drawing;
    ExpectSamePaths(LineList::FromBytes(drawing), name);
    if (i % 10 == 0) ExpectSameByWindows(drawing, name);
    if (::testing::Test::HasFailure()) return;
  }
}

// --- The shared rules ------------------------------------------------------------------------

TEST(DxfRules, ArcSpanIsCounterClockwiseAndEqualAnglesAFullCircle) {
  const struct {
    double a0, a1;
    Extended span;
  } cases[] = {{0, 90, 90},   {90, 0, 270},  {350, 10, 20},
               {-30, 30, 60}, {10, 10, 360}, {0, 720, 360}};
  for (const auto& c : cases) EXPECT_EQ(DxfArcSpan(c.a0, c.a1), c.span) << c.a0 << " " << c.a1;
}

// The classic reading's pi of 3.14159 places a point 0.001 mm off on a radius of 1000 mm; the full
// reading's lands on it. Where both agree (angle 0), both give the same rounded texts.
TEST(DxfRules, ClassicArcPointDepartsByItsPi) {
  double x = 1, y = 1;
  ClassicArcPoint(0, 0, 1000, 90, x, y);
  const DxfArcEnds full = DxfArcPoints(0, 0, 1000, 90, 90, false);
  EXPECT_EQ(x, 0.001);
  EXPECT_EQ(full.sx, 0);
  EXPECT_EQ(y, full.sy);
  ClassicArcPoint(10, 20, 5.5, 0, x, y);
  EXPECT_EQ(x, 15.5);
  EXPECT_EQ(y, 20);
}

TEST(DxfRules, UnitsByInsunitsThenMeasurement) {
  const struct {
    int insunits, measurement;
    Extended factor;
    bool stated;
  } cases[] = {{-1, -1, 1, false},  {0, -1, 1, false},   {4, 0, 1, true},
               {1, 1, 25.4L, true}, {6, -1, 1000, true}, {-1, 0, 25.4L, true},
               {-1, 1, 1, true},    {21, 1, 1, true},    {21, 7, 1, false}};
  for (const auto& c : cases) {
    const DxfUnits units{c.insunits, c.measurement};
    EXPECT_EQ(units.Factor(), c.factor) << c.insunits << " " << c.measurement;
    EXPECT_EQ(units.Stated(), c.stated) << c.insunits << " " << c.measurement;
  }
}

TEST(DxfRules, PlanesAndHiddenLayers) {
  EXPECT_EQ(DxfPlaneOf(0, 0, 1), DxfPlane::Flat);
  EXPECT_EQ(DxfPlaneOf(0, 0, 0), DxfPlane::Flat);
  EXPECT_EQ(DxfPlaneOf(0, 0, -2), DxfPlane::Mirrored);
  EXPECT_EQ(DxfPlaneOf(0.001L, 0, 1), DxfPlane::Tilted);
  EXPECT_FALSE(DxfLayerHidden(kDxfLayerFlags, kDxfLayerColour));
  EXPECT_TRUE(DxfLayerHidden(1, 7));   // frozen
  EXPECT_TRUE(DxfLayerHidden(4, -7));  // switched off
  EXPECT_FALSE(DxfLayerHidden(4, 7));  // locked only
}

// A section is named by the first pair after SECTION where its code is 2; ENDSEC closes it.
TEST(DxfRules, SectionsAsTheFullReadingWalksThem) {
  DxfSections sections;
  EXPECT_TRUE(sections.Record("SECTION"));
  EXPECT_TRUE(sections.Name(2, "ENTITIES"));
  EXPECT_EQ(sections.section(), DxfSection::Entities);
  EXPECT_FALSE(sections.Name(2, "TABLES"));  // an entity's 2 names no section
  EXPECT_FALSE(sections.Record("LINE"));
  EXPECT_TRUE(sections.Record("ENDSEC"));
  EXPECT_EQ(sections.section(), DxfSection::None);
  sections.Record("SECTION");
  EXPECT_FALSE(sections.Name(5, "BLOCKS"));  // not a name: the section stays unnamed
  EXPECT_FALSE(sections.Name(2, "BLOCKS"));
  EXPECT_EQ(sections.section(), DxfSection::Other);
  sections.Record("SECTION");
  sections.Name(2, "HEADER");
  EXPECT_EQ(sections.section(), DxfSection::Header);
}

}  // namespace
}  // namespace velkaro
