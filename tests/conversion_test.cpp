// The conversion's contract, and the proof that a new reading plugs in: a reader written here,
// in a few lines, has its operations rendered by the G-code writer and the recording writer and
// its findings reach the sink, without anything outside this file knowing of it.
#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "core/error.h"
#include "core/numbers.h"
#include "read/dxf/classic_dxf.h"
#include "read/excellon/classic_excellon.h"
#include "test_support.h"
#include "write/gcode_writer.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using testing::Lines;
using testing::ListOf;
using V = std::vector<std::string>;

// A toy format: "hole X Y", "line X Y" (a cut from where the tool stands), "# text" (a
// comment); anything else is a finding. Coordinates are millimetres; a bad one is an error.
class ToyReader final : public Reader {
 public:
  ToyReader(Writer& writer, FindingSink& findings) : writer_(writer), findings_(findings) {}

  void Read(const SourceLine& line) override {
    const std::string_view text = line.text;
    if (text.starts_with("# ")) {
      writer_.Comment(text.substr(2));
    } else if (text.starts_with("hole ")) {
      writer_.Drill({PointOf(text.substr(5)), Number::Of(0.8L)});
    } else if (text.starts_with("line ")) {
      if (!down_) {
        writer_.Plunge();
        down_ = true;
      }
      writer_.CutTo({PointOf(text.substr(5))});
    } else {
      findings_.Report({"toy.unknown", Severity::Warning, line.index, "line not understood"});
    }
  }

  void Finish() override {
    if (down_) writer_.Lift();
  }

 private:
  static Point PointOf(std::string_view xy) {
    const auto blank = xy.find(' ');
    return {Number::Of(ParseNumber(xy.substr(0, blank))),
            Number::Of(ParseNumber(xy.substr(blank + 1)))};
  }

  Writer& writer_;
  FindingSink& findings_;
  bool down_ = false;
};

const LineList kToySource =
    ListOf({"# toy", "hole 1.5 2", "what is this", "line 10 0.25", "line 1E-3 0"});

TEST(NewReading, PlugsIntoTheGcodeWriter) {
  LineList program;
  const GcodeFields fields;
  const std::unique_ptr<Writer> writer_made = MakeGcodeWriter(program, fields);
  Writer& writer = *writer_made;
  FindingList findings;
  ToyReader reader(writer, findings);
  LineReader source(kToySource);
  const Pass passes[] = {{source, reader}};
  Convert(passes, writer, {});
  EXPECT_EQ(Lines(program),
            (V{"%", "G90", "M3 S8000", "G1 F1000", "(toy)", "G0 X1.5 Y2", "G0 Z0.05", "G1 Z-2",
               "G0 Z2", "G1 Z-2", "G1 X10 Y0.25", "G1 X0.001 Y0", "G0 Z2", "M5", "M30"}));
  ASSERT_EQ(findings.findings().size(), 1u);
  EXPECT_EQ(findings.findings()[0],
            (RecordedFinding{0, "toy.unknown", Severity::Warning, 2, "line not understood"}));
}

TEST(NewReading, PlugsIntoTheRecordingWriter) {
  RecordingWriter writer;
  NoFindings findings;
  ToyReader reader(writer, findings);
  LineReader source(kToySource);
  const Pass passes[] = {{source, reader}};
  Convert(passes, writer, {});
  EXPECT_EQ(writer.Described(), (V{"begin", "comment toy", "drill 1.5 2 0.8", "plunge",
                                   "cut 10 0.25", "cut 0.001 0", "lift", "end"}));
  EXPECT_EQ(writer.operations()[4].values, (std::vector<Extended>{10, 0.25L}));
}

// Where a conversion stops: the failing line and pass; the operations before it written, End
// not; the output handed on after each window and once at the end.
TEST(Conversion, StopsAtTheFailingLineOfItsPass) {
  testing::TempDir dir;
  const std::string first = dir.Write("first.toy", "hole 1 1\r\nhole 2 2\r\n");
  const std::string second = dir.Write("second.toy", "hole 3 3\r\nhole x 4\r\nhole 5 5\r\n");
  RecordingWriter writer;
  NoFindings findings;
  ToyReader reader_a(writer, findings), reader_b(writer, findings);
  LineReader a(first, 10), b(second, 10);  // windows of a line or two
  const Pass passes[] = {{a, reader_a}, {b, reader_b}};
  int windows = 0;
  ConversionOptions options;
  options.after_window = [&] { ++windows; };
  std::size_t failed = 99;
  try {
    Convert(passes, writer, options, {}, &failed);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "'x' is not a valid floating point value");
    EXPECT_EQ(error.source_line, 1u);
  }
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(writer.Described(), (V{"begin", "drill 1 1 0.8", "drill 2 2 0.8", "drill 3 3 0.8"}));
  EXPECT_GE(windows, 2);
}

// Every source is read whole before the result counts, as when sources were loaded before
// converting: a later source that cannot be read is the error, in place of the conversion's.
TEST(Conversion, AnUnreadableLaterSourceOutranksAConversionError) {
  testing::TempDir dir;
  const std::string bad = dir.Write("bad.toy", "hole x 1\r\n");
  RecordingWriter writer;
  NoFindings findings;
  ToyReader reader_a(writer, findings), reader_b(writer, findings);
  LineReader a(bad), b(dir.File("missing.toy"));
  const Pass passes[] = {{a, reader_a}, {b, reader_b}};
  const std::string message = testing::ErrorOf([&] { Convert(passes, writer, {}); });
  EXPECT_EQ(message,
            "Cannot open file \"" + dir.File("missing.toy") + "\". No such file or directory");
}

// The classic readings report what the program has always stated, as operations: the drill
// file's texts verbatim, the drawing's arcs with their split.
TEST(ClassicReadings, ReportOperations) {
  {
    RecordingWriter writer;
    ClassicCursor cursor;
    ClassicExcellonReader reader(writer, ClassicRules::Program, cursor);
    LineReader source(ListOf({"M48", "T1C0.800", "%", "T1", "X12700Y-2540", "Y100", "M30"}));
    const Pass passes[] = {{source, reader}};
    Convert(passes, writer, {});
    EXPECT_EQ(writer.Described(), (V{"begin", "announce 1 0.800", "tool 1", "drill 12.7 -2.54",
                                     "drill 12.7 0.1", "end"}));
  }
  {
    RecordingWriter writer;
    ClassicDxfReader reader(writer);
    LineReader source(ListOf({"ENTITIES", "ARC", " 10", "1", " 20", "2", " 40", "3", " 50", "0",
                              " 51", "270", "ENDSEC"}));
    const Pass passes[] = {{source, reader}};
    Convert(passes, writer, {});
    EXPECT_EQ(writer.Described(),
              (V{"begin", "lift", "travel 4 2", "plunge", "arc 3 1 -1 3 1 2 -1.121 4.121", "end"}));
    EXPECT_EQ(writer.operations()[2].integer, 2);  // the approach of an arc is indented
  }
}

}  // namespace
}  // namespace velkaro
