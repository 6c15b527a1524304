#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "convert/jobs.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "test_support.h"
#include "write/drawing_writer.h"

namespace velkaro {
namespace {

using testing::Lines;
using testing::ListOf;
using testing::RecordedProgress;
using V = std::vector<std::string>;

const V kHeader = {"  0", "SECTION", "  2", "HEADER",       "  9", "$ACADVER",     "  1", "AC1009",
                   "  9", "$EXTMIN", " 10", " 0.0",         " 20", " 0.0",         " 30", " 0.0",
                   "  9", "$EXTMAX", " 10", "300.00000000", " 20", "300.00000000", " 30", " 0.0",
                   "  0", "ENDSEC",  "  0", "SECTION",      "  2", "ENTITIES"};
const V kClosing = {"  0", "ENDSEC", "  0", "EOF"};

V LineEntity(std::string x1, std::string y1, std::string x2, std::string y2) {
  return {"  0", "LINE", "  8", "0", " 10", x1, " 20", y1,
          " 30", " 0.0", " 11", x2,  " 21", y2, " 31", " 0.0"};
}
V CircleEntity(std::string x, std::string y, std::string r) {
  return {"  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r};
}
V DrawingOf(std::initializer_list<V> entities) {
  V all = kHeader;
  for (const auto& e : entities) all.insert(all.end(), e.begin(), e.end());
  all.insert(all.end(), kClosing.begin(), kClosing.end());
  return all;
}

Point At(Extended x, Extended y) {
  return {Number::Of(x), Number::Of(y)};
}

// The drawing writer draws the cut path from the origin and each hole at half its diameter;
// heights, tools and comments draw nothing.
TEST(DrawingWriter, WritesTheFixedR12Layout) {
  LineList out;
  DrawingWriter writer(out);
  writer.Begin();
  writer.End();
  EXPECT_EQ(out.size(), 34u);
  EXPECT_EQ(Lines(out), DrawingOf({}));

  out.clear();
  writer.Begin();
  writer.CutTo({At(0, 0)});
  writer.Lift();
  writer.TravelTo({At(24.9936, 49.9872)});
  writer.Plunge();
  writer.CutTo({At(74.9808, 49.9872)});
  writer.ChangeTool({"2", 2});
  writer.Announce({1, "0.8"});
  writer.Drill({At(10.5, 20), Number::Of(0.8)});
  writer.Drill({At(-3.5, 0), std::nullopt});
  writer.End();
  EXPECT_EQ(Lines(out),
            DrawingOf({LineEntity("0", "0", "0", "0"),
                       LineEntity("24.9936", "49.9872", "74.9808", "49.9872"),
                       CircleEntity("10.5", "20", "0.4"), CircleEntity("-3.5", "0", "0")}));
}

const LineList kPlot =
    ListOf({"IN;", "SP1;", "PU;", "PA1000,2000;", "PD;", "PA3000,2000;", "PA3000,4000;", "PU;"});

TEST(DxfDrawing, PlotGivesItsPenDownPath) {
  LineList out;
  RecordedProgress progress;
  WriteDrawing(kPlot, nullptr, out, &progress);
  EXPECT_EQ(out.size(), 82u);
  EXPECT_EQ(Lines(out), DrawingOf({LineEntity("24.9936", "49.9872", "24.9936", "49.9872"),
                                   LineEntity("24.9936", "49.9872", "74.9808", "49.9872"),
                                   LineEntity("74.9808", "49.9872", "74.9808", "99.9744")}));
  EXPECT_EQ(progress.maximum, 8u);
  EXPECT_EQ(progress.position, 0u);
}

TEST(DxfDrawing, PlotPassDiffersFromTheEngravingReading) {
  struct Case {
    std::string_view name;
    LineList plot;
    V drawing;
  };
  const std::vector<Case> cases = {
      {"one empty line, as after start-up", ListOf({""}), DrawingOf({})},
      {"no pen-down line", ListOf({"PU;", "PA100,100;"}), DrawingOf({})},
      {"PD before any coordinates", ListOf({"PD;"}), DrawingOf({LineEntity("0", "0", "0", "0")})},
      {"any line draws while the pen is down", ListOf({"PA40,40;", "PD;", "SP1;"}),
       DrawingOf({LineEntity("0.999744", "0.999744", "0.999744", "0.999744"),
                  LineEntity("0.999744", "0.999744", "0.999744", "0.999744")})},
      {"PD;PU; leaves the pen down", ListOf({"PD;PU;"}),
       DrawingOf({LineEntity("0", "0", "0", "0")})},
      {"no terminator loses the last character", ListOf({"PD;", "PA1000,2000"}),
       DrawingOf({LineEntity("0", "0", "0", "0"), LineEntity("0", "0", "24.9936", "4.99872")})},
  };
  for (const auto& c : cases) {
    LineList out;
    WriteDrawing(c.plot, nullptr, out, nullptr);
    EXPECT_EQ(Lines(out), c.drawing) << c.name;
  }
}

TEST(DxfDrawing, PlotAndDrillWorkedExample) {
  const LineList plot =
      ListOf({"IN;", "SP1;", "PU;", "PA1000,1000;", "PD;", "PA2000,1000;", "PU;"});
  const LineList drill =
      ListOf({"M48", "T1C0.800", "T2C1.000", "%", "T1", "X1000Y2000", "T2", "X5000Y5000", "M30"});
  LineList out;
  RecordedProgress progress;
  WriteDrawing(plot, &drill, out, &progress);
  EXPECT_EQ(out.size(), 90u);
  EXPECT_EQ(Lines(out), DrawingOf({LineEntity("24.9936", "24.9936", "24.9936", "24.9936"),
                                   LineEntity("24.9936", "24.9936", "49.9872", "24.9936"),
                                   CircleEntity("1", "2", "0.4"), CircleEntity("5", "5", "0.5")}));
  EXPECT_EQ(progress.maximum, 7u);  // the plot's count, for both passes
  EXPECT_EQ(progress.positions,
            (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
}

// The drill pass starts from the texts and positions the plot left behind.
TEST(DxfDrawing, DrillPassReadsWithCarriedPositions) {
  struct Case {
    std::string_view name;
    LineList plot;
    LineList drill;
    V circles;  // centre and radius texts, three per circle
  };
  const LineList pa = ListOf({"PA1000,1000;"});  // leaves X position 2, Y position 7
  const std::vector<Case> cases = {
      {"INCH is no diameter",
       ListOf({""}),
       ListOf({"INCH", "T1C0.8", "%", "T1", "X1Y1"}),
       {"0.001", "0.001", "0.4"}},
      {"diameter cut by the plot's positions",
       pa,
       ListOf({"T1C0.8125", "%", "T1", "X1Y1"}),
       {"0.001", "0.001", "0.405"}},
      {"diameter whole without plot positions",
       ListOf({""}),
       ListOf({"T1C0.8125", "%", "T1", "X1Y1"}),
       {"0.001", "0.001", "0.40625"}},
      {"modal coordinates",
       ListOf({""}),
       ListOf({"%", "X1000Y2000", "X12345", "Y3000"}),
       {"1", "2", "0", "1.234", "2", "0", "1.234", "3", "0"}},
      {"signs and tiny values",
       ListOf({""}),
       ListOf({"%", "X-1000Y-500", "X1Y1"}),
       {"-1", "-0.5", "0", "0.001", "0.001", "0"}},
      {"a tool never filled draws radius 0",
       ListOf({""}),
       ListOf({"T1C1", "%", "T5", "X1Y1"}),
       {"0.001", "0.001", "0"}},
      {"a hit before any tool select uses tool 0",
       ListOf({""}),
       ListOf({"T1C1", "%", "X1Y1"}),
       {"0.001", "0.001", "0"}},
      {"T12 reads tool twelve when the positions allow",
       ListOf({""}),
       ListOf({"%", "X10Y20", "T12"}),
       {"0.01", "0.02", "0"}},
      {"no % line: diameters only", ListOf({""}), ListOf({"T1C0.8", "X1Y1"}), {}},
  };
  for (const auto& c : cases) {
    LineList out;
    WriteDrawing(c.plot, &c.drill, out, nullptr);
    V circles;
    const V lines = Lines(out);
    for (std::size_t i = 0; i + 11 < lines.size(); ++i)
      if (lines[i] == "CIRCLE")
        circles.insert(circles.end(), {lines[i + 4], lines[i + 6], lines[i + 10]});
    EXPECT_EQ(circles, c.circles) << c.name;
  }
}

TEST(DxfDrawing, MoreThanThirtyToolsKeepTheirDiameters) {
  LineList drill;
  for (int k = 1; k <= 40; ++k) drill.Append("T", std::to_string(k), "C", std::to_string(k), ".5");
  drill.Append("%");
  drill.Append("T40");
  drill.Append("X1Y1");
  LineList out;
  WriteDrawing(ListOf({""}), &drill, out, nullptr);
  EXPECT_EQ(out[30 + 11], "20.25");
}

TEST(DxfDrawing, UnreadableTextsStopWithTheirMessages) {
  struct Case {
    std::string_view name;
    LineList plot;
    LineList drill;
    std::string message;
    DrawingPass pass;
    std::size_t line;
  };
  const LineList pa = ListOf({"PA1000,1000;"});
  const std::vector<Case> cases = {
      {"INCH,TZ", pa, ListOf({"INCH,TZ"}), "'H,TZ' is not a valid floating point value",
       DrawingPass::Drill, 0},
      {"METRIC,TZ", pa, ListOf({"M48", "METRIC,TZ"}), "',TZ' is not a valid floating point value",
       DrawingPass::Drill, 1},
      {";Created", pa, ListOf({";Created"}), "'reat' is not a valid floating point value",
       DrawingPass::Drill, 0},
      {"tool text", ListOf({""}), ListOf({"%", "T1;x"}), "'1;x' is not a valid integer value",
       DrawingPass::Drill, 1},
      {"a ; is not looked for: it stays in the Y text", ListOf({"PA1000,2000; "}), ListOf({""}),
       "'2000;' is not a valid floating point value", DrawingPass::Plot, 0},
      {"PA; after a pair", ListOf({"PA100,200;", "PA;"}), ListOf({""}),
       "';' is not a valid floating point value", DrawingPass::Plot, 1},
      {"diameters are read without a % line", ListOf({""}), ListOf({"T1Cx"}),
       "'x' is not a valid floating point value", DrawingPass::Drill, 0},
  };
  for (const auto& c : cases) {
    LineList out;
    RecordedProgress progress;
    DrawingPass pass = DrawingPass::Plot;
    try {
      WriteDrawing(c.plot, &c.drill, out, &progress, &pass);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
      EXPECT_EQ(error.source_line, c.line) << c.name;
      EXPECT_EQ(pass, c.pass) << c.name;
      EXPECT_EQ(progress.position, c.line) << c.name;
      EXPECT_NE(out[out.size() - 1], "EOF") << c.name;  // no closing lines
    }
  }
}

TEST(DxfDrawing, ConvertedDrawingMillsAsItsLinesAndCircles) {
  const LineList plot =
      ListOf({"PU;", "PA1000,1000;", "PD;", "PA2000,1000;", "PA2000,2000;", "PU;"});
  const LineList drill = ListOf({"T1C1.000", "%", "T1", "X5000Y5000"});
  LineList drawing;
  WriteDrawing(plot, &drill, drawing, nullptr);
  GcodeFields fields;
  fields.zdown = "-0.5";
  LineList program;
  RunGcodeJob(SourceKind::Dxf, drawing, fields, program);
  EXPECT_EQ(Lines(program),
            (V{"%", "G90", "M3 S8000", "G1 F1000",
               // the zero-length LINE of the pen-down line, then the path
               "G0 Z2", "G0 X24.994 Y24.994", "G1 Z-0.5", "G1 X24.994 Y24.994",
               "G1 X49.987 Y24.994", "G1 X49.987 Y49.987", "G0 Z2", "G0 X5 Y5.5", "G1 Z-0.5",
               "G2 X5.5 Y5 R0.5 F1000", "G2 X5 Y4.5 R0.5", "G2 X4.5 Y5 R0.5", "G2 X5 Y5.5 R0.5",
               "G0 Z2", "G0 X0 Y0", "M5", "M30"}));
}

// The drawing made window by window is the drawing made from whole lists, failures included,
// for every plot of the corpus with every drill file, whatever the windows.
TEST(DxfDrawing, StreamedDrawingIsTheWholeDrawing) {
  VELKARO_REQUIRE_CORPUS();
  std::vector<std::string> plots, drills;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VELKARO_CORPUS_DIR) + "/hpgl"))
    plots.push_back(entry.path().string());
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VELKARO_CORPUS_DIR) + "/excellon"))
    drills.push_back(entry.path().string());
  // Each plot with some drill file, and each drill file with some plot.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < plots.size(); ++i)
    pairs.emplace_back(plots[i], drills[i % drills.size()]);
  for (std::size_t i = 0; i < drills.size(); ++i)
    pairs.emplace_back(plots[i % plots.size()], drills[i]);
  for (const auto& [plot_path, drill_path] : pairs) {
    {
      const LineList plot = LoadLines(plot_path);
      const LineList drill = LoadLines(drill_path);
      LineList whole;
      std::string whole_error;
      std::optional<std::size_t> whole_line;
      DrawingPass whole_pass = DrawingPass::Plot;
      try {
        WriteDrawing(plot, &drill, whole, nullptr, &whole_pass);
      } catch (const Error& error) {
        whole_error = error.what();
        whole_line = error.source_line;
      }
      std::vector<std::size_t> windows = {200, 1 << 20};
      if (plot.buffer().size() + drill.buffer().size() < 40000) windows.push_back(3);
      for (const std::size_t window_bytes : windows) {
        LineReader plot_reader(plot_path, window_bytes);
        LineReader drill_reader(drill_path, window_bytes);
        LineList part;
        std::string streamed;
        std::string streamed_error;
        std::optional<std::size_t> streamed_line;
        DrawingPass streamed_pass = DrawingPass::Plot;
        NoFindings findings;
        ConversionOptions options;
        options.after_window = [&] {
          streamed += part.buffer();
          part.clear();
        };
        try {
          WriteDrawing(plot_reader, &drill_reader, part, findings, options, &streamed_pass);
        } catch (const Error& error) {
          streamed_error = error.what();
          streamed_line = error.source_line;
        }
        streamed += part.buffer();
        const std::string what =
            plot_path + " with " + drill_path + ", window " + std::to_string(window_bytes);
        ASSERT_EQ(streamed, whole.buffer()) << what;
        ASSERT_EQ(streamed_error, whole_error) << what;
        ASSERT_EQ(streamed_line, whole_line) << what;
        if (!whole_error.empty()) {
          ASSERT_EQ(streamed_pass, whole_pass) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velkaro
