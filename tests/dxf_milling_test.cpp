#include <gtest/gtest.h>

#include "convert/jobs.h"
#include "core/file_io.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::ErrorOf;
using testing::Lines;
using V = std::vector<std::string>;

GcodeFields DxfFields() {
  return testing::FieldsFor(SourceKind::Dxf);
}

// An ENTITIES section around the given lines.
LineList Drawing(const V& entities) {
  LineList list;
  for (auto line : {"  0", "SECTION", "  2", "ENTITIES"}) list.Append(line);
  for (const auto& line : entities) list.Append(line);
  for (auto line : {"  0", "ENDSEC", "  0", "EOF"}) list.Append(line);
  return list;
}

V Line(std::string x1, std::string y1, std::string x2, std::string y2) {
  return {"  0", "LINE", "  8", "0", " 10", x1, " 20", y1,
          " 30", "0.0",  " 11", x2,  " 21", y2, " 31", "0.0"};
}
V Circle(std::string x, std::string y, std::string r) {
  return {"  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r};
}
V Arc(std::string x, std::string y, std::string r, std::string a0, std::string a1) {
  return {"  0", "ARC", "  8", "0", " 10", x,  " 20", y,
          " 30", "0.0", " 40", r,   " 50", a0, " 51", a1};
}
V Join(std::initializer_list<V> parts) {
  V all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

V Body(const LineList& source) {
  return testing::Body(SourceKind::Dxf, source, DxfFields());
}

TEST(DxfMilling, WorkedExamples) {
  struct Case {
    std::string_view name;
    V entities;
    V body;
  };
  const std::vector<Case> cases = {
      {"three LINEs",
       Join({Line("10", "10", "50", "10"), Line("50", "10", "50", "30"),
             Line("50", "40", "10.00049", "40.0004")}),
       {"G0 Z2", "G0 X10 Y10", "G1 Z-0.5", "G1 X50 Y10", "G1 X50 Y30", "G0 Z2", "G0 X50 Y40",
        "G1 Z-0.5", "G1 X10 Y40"}},
      {"CIRCLE",
       Circle("10", "20", "5"),
       {"G0 Z2", "G0 X10 Y25", "G1 Z-0.5", "G2 X15 Y20 R5 F1000", "G2 X10 Y15 R5", "G2 X5 Y20 R5",
        "G2 X10 Y25 R5"}},
      {"CIRCLE rounded to thousandths",
       Circle("12.3456", "0.1", "0.2"),
       {"G0 Z2", "G0 X12.346 Y0.3", "G1 Z-0.5", "G2 X12.546 Y0.1 R0.2 F1000",
        "G2 X12.346 Y-0.1 R0.2", "G2 X12.146 Y0.1 R0.2", "G2 X12.346 Y0.3 R0.2"}},
      {"CIRCLE of radius 0",
       Circle("1", "2", "0"),
       {"G0 Z2", "G0 X1 Y2", "G1 Z-0.5", "G2 X1 Y2 R0 F1000", "G2 X1 Y2 R0", "G2 X1 Y2 R0",
        "G2 X1 Y2 R0"}},
      {"ARC 0 to 90",
       Arc("0", "0", "10", "0", "90"),
       {"G0 Z2", "  G0 X10 Y0", "G1 Z-0.5", "G3 X0 Y10 R10"}},
      {"ARC 0 to 180",
       Arc("0", "0", "1000", "0", "180"),
       {"G0 Z2", "  G0 X1000 Y0", "G1 Z-0.5", "G3 X-1000 Y0.003 R1000"}},
      {"ARC 45 to 135",
       Arc("100", "50", "25", "45", "135"),
       {"G0 Z2", "  G0 X117.678 Y67.678", "G1 Z-0.5", "G3 X82.322 Y67.678 R25"}},
      {"ARC 270 to 90",
       Arc("0", "0", "10", "270", "90"),
       {"G0 Z2", "  G0 X0 Y-10", "G1 Z-0.5", "G3 X0 Y10 R10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(Drawing(c.entities)), c.body) << c.name;
}

TEST(DxfMilling, ReadsOnlyExactLinesInsideTheEntitiesSection) {
  struct Case {
    std::string_view name;
    LineList source;
    V body;
  };
  const V line = Line("1", "2", "3", "4");
  const V cut = {"G0 Z2", "G0 X1 Y2", "G1 Z-0.5", "G1 X3 Y4"};
  auto list = [](const V& lines) {
    LineList l;
    for (const auto& s : lines) l.Append(s);
    return l;
  };
  const std::vector<Case> cases = {
      {"no ENTITIES line", list(line), {}},
      {"empty source", LineList{}, {}},
      {"entities in blocks, then the section",
       list(Join({{"  0", "SECTION", "  2", "BLOCKS"},
                  Line("9", "9", "8", "8"),
                  {"  0", "ENDSEC"},
                  {"  0", "SECTION", "  2", "ENTITIES"},
                  line,
                  {"  0", "ENDSEC"},
                  Line("7", "7", "6", "6")})),
       cut},
      {"a later ENTITIES resumes",
       list(Join({{"ENTITIES"}, {"ENDSEC"}, Line("9", "9", "8", "8"), {"ENTITIES"}, line})), cut},
      {"group codes without the space",
       Drawing({"LINE", "10", "1", "20", "2", "11", "3", "21", "4"}),
       {}},
      {"group codes with two spaces",
       Drawing({"LINE", "  10", "1", "  20", "2", "  11", "3", "  21", "4"}),
       {}},
      {"group codes with a trailing blank",
       Drawing({"LINE", " 10 ", "1", " 20 ", "2", " 11 ", "3", " 21 ", "4"}),
       {}},
      {"lower-case keyword", Drawing({"line", " 10", "1", " 20", "2", " 11", "3", " 21", "4"}), {}},
      {"other entities store nothing",
       Drawing(Join(
           {{"  0", "POLYLINE", " 10", "5", " 20", "6", " 40", "7"}, {"  0", "TEXT", " 21", "8"}})),
       {}},
      {"first LINE from the origin needs no travel",
       Drawing(Line("0", "0", "5", "5")),
       {"G1 X5 Y5"}},
      {"within half a thousandth counts as the same point",
       Drawing(Join({Line("0", "0", "50", "50"), Line("50.0004", "49.9996", "1", "1")})),
       {"G1 X50 Y50", "G1 X1 Y1"}},
      {"negative coordinates, and -0.0004 written as 0",
       Drawing(Line("-5", "-2.5", "-0.0004", "3")),
       {"G0 Z2", "G0 X-5 Y-2.5", "G1 Z-0.5", "G1 X0 Y3"}},
      {"a value line that reads LINE acts as one",
       Drawing({"CIRCLE", " 10", "LINE", " 10", "1", " 20", "2", " 11", "3", " 21", "4"}), cut},
      {"an entity missing a code uses the text left by the last one",
       Drawing(Join({line, {"  0", "LINE", " 11", "5", " 21", "6"}})),
       {"G0 Z2", "G0 X1 Y2", "G1 Z-0.5", "G1 X3 Y4", "G0 Z2", "G0 X1 Y2", "G1 Z-0.5", "G1 X5 Y6"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(c.source), c.body) << c.name;
}

// After a CIRCLE or ARC the tool stands at its last point, so the next LINE travels from there.
TEST(DxfMilling, CircleAndArcEndWhereTheToolStands) {
  EXPECT_EQ(
      Body(Drawing(
          Join({Circle("10", "20", "5"), Line("10", "25", "30", "25"), Line("0", "0", "1", "1")}))),
      (V{"G0 Z2", "G0 X10 Y25", "G1 Z-0.5", "G2 X15 Y20 R5 F1000", "G2 X10 Y15 R5", "G2 X5 Y20 R5",
         "G2 X10 Y25 R5", "G1 X30 Y25", "G0 Z2", "G0 X0 Y0", "G1 Z-0.5", "G1 X1 Y1"}));
  // The literal reading would cut from the arc's end to (0, 0) at depth: a gouge.
  EXPECT_EQ(Body(Drawing(Join({Arc("0", "0", "10", "0", "90"), Line("0", "0", "1", "1")}))),
            (V{"G0 Z2", "  G0 X10 Y0", "G1 Z-0.5", "G3 X0 Y10 R10", "G0 Z2", "G0 X0 Y0", "G1 Z-0.5",
               "G1 X1 Y1"}));
  EXPECT_EQ(Body(Drawing(Join({Arc("0", "0", "10", "0", "90"), Line("0", "10", "1", "1")}))),
            (V{"G0 Z2", "  G0 X10 Y0", "G1 Z-0.5", "G3 X0 Y10 R10", "G1 X1 Y1"}));
}

// A positive R takes the short way: longer arcs and full circles go through their middle point.
TEST(DxfMilling, ArcsBeyondHalfACircleAreCutInTwo) {
  struct Case {
    std::string_view name;
    V entities;
    V body;
  };
  const std::vector<Case> cases = {
      {"0 to 270",
       Arc("0", "0", "10", "0", "270"),
       {"G0 Z2", "  G0 X10 Y0", "G1 Z-0.5", "G3 X-7.071 Y7.071 R10", "G3 X0 Y-10 R10"}},
      {"full circle, 0 to 360",
       Arc("0", "0", "10", "0", "360"),
       {"G0 Z2", "  G0 X10 Y0", "G1 Z-0.5", "G3 X-10 Y0 R10", "G3 X10 Y0 R10"}},
      {"full circle, equal angles",
       Arc("5", "5", "1", "90", "90"),
       {"G0 Z2", "  G0 X5 Y6", "G1 Z-0.5", "G3 X5 Y4 R1", "G3 X5 Y6 R1"}},
      {"wrapping past 360, 300 to 200",
       Arc("0", "0", "10", "300", "200"),
       {"G0 Z2", "  G0 X5 Y-8.66", "G1 Z-0.5", "G3 X3.42 Y9.397 R10", "G3 X-9.397 Y-3.42 R10"}},
      {"exactly 180 stays one move",
       Arc("0", "0", "10", "90", "270"),
       {"G0 Z2", "  G0 X0 Y10", "G1 Z-0.5", "G3 X0 Y-10 R10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(Drawing(c.entities)), c.body) << c.name;
}

TEST(DxfMilling, UnreadableValuesStopTheJobBeforeTheEntityWrites) {
  struct Case {
    std::string_view name;
    LineList source;
    std::string message;
  };
  auto list = [](const V& lines) {
    LineList l;
    for (const auto& s : lines) l.Append(s);
    return l;
  };
  const std::vector<Case> cases = {
      {"first entity lacks its start", Drawing({"LINE", " 11", "1", " 21", "2"}),
       "'' is not a valid floating point value"},
      {"the first bad text in order is named",
       Drawing({"LINE", " 10", "a", " 20", "b", " 11", "1", " 21", "2"}),
       "'a' is not a valid floating point value"},
      {"completing code on the last line",
       list({"ENTITIES", "LINE", " 10", "1", " 20", "1", " 11", "1", " 21"}),
       "'' is not a valid floating point value"},
      {"beyond what rounding to 0.001 holds", Drawing(Line("9.3E18", "0", "1", "1")),
       "Invalid floating point operation"},
      {"beyond the double range", Drawing(Circle("0", "0", "1E400")), "Floating point overflow"},
      {"angle beyond the double range", Drawing(Arc("0", "0", "1", "1E400", "0")),
       "Floating point overflow"},
  };
  for (const auto& c : cases) {
    LineList out;
    EXPECT_EQ(ErrorOf([&] { RunGcodeJob(SourceKind::Dxf, c.source, DxfFields(), out); }), c.message)
        << c.name;
    EXPECT_EQ(out.size(), 4u) << c.name;  // the preamble only
  }
}

TEST(DxfMilling, RealAutoCad2000DrawingConverts) {
  VELKARO_REQUIRE_CORPUS();
  const std::string file = std::string(VELKARO_CORPUS_DIR) + "/dxf/qcad-dxflib-transistor-vt16.dxf";
  LineList out;
  EXPECT_EQ(ErrorOf([&] { RunGcodeJob(SourceKind::Dxf, LoadLines(file), DxfFields(), out); }),
            "(no error)");
  std::size_t cuts = 0, quarters = 0, arcs = 0;
  for (const auto& line : Lines(out)) {
    cuts += line.starts_with("G1 X");
    quarters += line.starts_with("G2 X");
    arcs += line.starts_with("G3 X");
  }
  EXPECT_GT(cuts, 0u);
  EXPECT_GT(quarters, 0u);
  EXPECT_GT(arcs, 0u);
  EXPECT_EQ(out[out.size() - 1], "M30");
}

// A whole AutoCAD 2000 drawing (tests/fixtures, CR LF): header, tables, blocks, entities with
// handles, owners and subclass markers, objects. Only the ENTITIES section's LINEs, CIRCLEs and
// ARCs are milled; the header's extents, the block's own circle and line, a hatch whose edges
// use a LINE's group codes, a point, a polyline and the block's insert move nothing.
TEST(DxfMilling, AutoCad2000DrawingFileConverts) {
  const testing::JobOutcome outcome = testing::RunFixture(SourceKind::Dxf, "autocad2000-plate.dxf");
  EXPECT_EQ(outcome.error, "(no error)");
  EXPECT_EQ(outcome.program,
            (V{"%", "G90", "M3 S8000", "G1 F1000",
               // the outline: two lines, the rounded top, two lines back to the start
               "G0 Z2", "G0 X5 Y5", "G1 Z-0.5", "G1 X45 Y5", "G1 X45 Y30", "G0 Z2", "  G0 X45 Y30",
               "G1 Z-0.5", "G3 X25 Y30 R10", "G1 X5 Y30", "G1 X5 Y5",
               // the hole
               "G0 Z2", "G0 X15 Y18", "G1 Z-0.5", "G2 X18 Y15 R3 F1000", "G2 X15 Y12 R3",
               "G2 X12 Y15 R3", "G2 X15 Y18 R3",
               // three quarters of a circle in two halves, a line from where it ends, home
               "G0 Z2", "  G0 X35 Y19", "G1 Z-0.5", "G3 X32.172 Y12.172 R4", "G3 X39 Y15 R4",
               "G1 X45 Y15", "G0 Z2", "G0 X0 Y0", "M5", "M30"}));
}

}  // namespace
}  // namespace velkaro
