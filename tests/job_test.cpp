#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "convert/jobs.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::Lines;
using testing::ListOf;
using testing::RecordedProgress;
using V = std::vector<std::string>;
using namespace std::string_literals;

TEST(GcodeJob, EmptySourceGivesTheFrameOfEachKind) {
  const V plain = {"%", "G90", "M3 S8000", "G1 F1000", "M5", "M30"};
  const V dxf = {"%", "G90", "M3 S8000", "G1 F1000", "G0 Z2", "G0 X0 Y0", "M5", "M30"};
  for (auto [kind, expected] :
       {std::pair{SourceKind::Excellon, plain}, std::pair{SourceKind::Hpgl, plain},
        std::pair{SourceKind::Dxf, dxf}}) {
    LineList out;
    EXPECT_TRUE(RunGcodeJob(kind, LineList{}, GcodeFields{}, out));
    EXPECT_EQ(Lines(out), expected);
  }
}

TEST(GcodeJob, KindNoneChangesNothing) {
  LineList out = ListOf({"user text"});
  RecordedProgress progress;
  progress.maximum = 7;
  progress.position = 3;
  EXPECT_FALSE(RunGcodeJob(SourceKind::None, ListOf({"X1Y1"}), GcodeFields{}, out, &progress));
  EXPECT_EQ(Lines(out), V{"user text"});
  EXPECT_EQ(progress.maximum, 7u);
  EXPECT_EQ(progress.position, 3u);
  EXPECT_TRUE(progress.positions.empty());
}

TEST(GcodeJob, FeedTextIsCopiedVerbatim) {
  for (std::string feed : {"1000", "", "12,5 mm"}) {
    GcodeFields fields;
    fields.feed = feed;
    LineList out;
    RunGcodeJob(SourceKind::Excellon, LineList{}, fields, out);
    EXPECT_EQ(out[3], "G1 F" + feed);
  }
}

TEST(GcodeJob, ProgressVisitsEveryLineThenReturnsToZero) {
  RecordedProgress progress;
  LineList out = ListOf({"edited by the user"});
  const LineList source = ListOf({"M48", "T1C0.8", "%", "M30"});
  RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, out, &progress);
  EXPECT_EQ(progress.maximum, 4u);
  EXPECT_EQ(progress.positions, (std::vector<std::size_t>{0, 1, 2, 3, 0}));
  // A second run gives the same output; the user's edits are gone.
  LineList again;
  RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, again);
  EXPECT_EQ(out, again);
}

TEST(GcodeJob, FailureKeepsOutputSoFarAndStopsProgressAtTheLine) {
  RecordedProgress progress;
  LineList out;
  // The failing line's own tool change is written before its coordinates are read.
  const LineList source = ListOf({"T1C0.8", "%", "X100Y200", "M48", "T2Y25400X12700", "X1Y1"});
  try {
    RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, out, &progress);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "'25400X12700' is not a valid floating point value");
    EXPECT_EQ(error.source_line, 4u);
  }
  EXPECT_EQ(progress.maximum, 6u);
  EXPECT_EQ(progress.position, 4u);
  const V lines = Lines(out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "M6 T2Y25400X12700");
  EXPECT_EQ(lines.back(), "G0 Z2");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "M30"), 0);
}

// A NUL ends a source's text; where the file goes on after it, each conversion and the check
// say so at the line it ends in, whatever the reading: binary data in a plot's PCL wrapper
// would otherwise cut the plot short without a word.
TEST(GcodeJob, TextAfterANulIsAFinding) {
  const testing::TempDir dir;
  const std::string cut = dir.Write("cut.plt", "IN;SP1;\r\n\x1B*b3W\0\x01\0PD400,0;PU;\r\n"s);
  const std::string padded = dir.Write("padded.plt", "IN;SP1;PD400,0;\r\n\0\0"s);
  auto findings_of = [&](const std::string& path, auto run) {
    FindingList findings;
    LineReader source(path, 8);
    run(source, findings);
    std::vector<std::pair<std::string, std::size_t>> ids;
    for (const RecordedFinding& f : findings.findings())
      if (f.id == kSourceFindings[SourceFinding::TextAfterNul].id)
        ids.emplace_back(f.id + " #" + std::to_string(f.source), f.line);
    return ids;
  };
  const std::vector<std::pair<std::string, std::size_t>> at_line_1 = {
      {"source.text-after-nul #0", 1}};
  for (const char* reading : {"classic", "full"}) {
    auto program = [&](LineReader& source, FindingList& findings) {
      LineList output;
      WriteProgram(SourceKind::Hpgl, *ReadingNamed(SourceKind::Hpgl, reading), source,
                   testing::FieldsFor(SourceKind::Hpgl), output, findings);
    };
    EXPECT_EQ(findings_of(cut, program), at_line_1) << reading;
    EXPECT_TRUE(findings_of(padded, program).empty()) << reading;
  }
  auto check = [](LineReader& source, FindingList& findings) {
    CheckSource(SourceKind::Hpgl, source, {}, findings);
  };
  EXPECT_EQ(findings_of(cut, check), at_line_1);
  // The drill file's, as the second source's.
  auto drawing = [&](LineReader& drill, FindingList& findings) {
    LineReader plot(padded);
    LineList output;
    WriteDrawing(plot, &drill, output, findings);
  };
  const std::string drill = dir.Write("cut.drl", "M48\r\nT1C1.0\r\n%\r\nT1\0X1Y1\r\n"s);
  EXPECT_EQ(findings_of(drill, drawing),
            (std::vector<std::pair<std::string, std::size_t>>{{"source.text-after-nul #1", 3}}));
}

// The job run window by window writes what the job over the whole source writes, and stops
// at the same line with the same lines kept, for every file of the corpus read as each kind,
// whatever the windows (a DXF group code's value may lie in the next window).
TEST(GcodeJob, StreamedJobWritesWhatTheWholeJobWrites) {
  VELKARO_REQUIRE_CORPUS();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VELKARO_CORPUS_DIR)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const LineList source = LoadLines(path);
    for (const SourceKind kind : {SourceKind::Excellon, SourceKind::Hpgl, SourceKind::Dxf}) {
      const GcodeFields fields = testing::FieldsFor(kind);
      LineList whole;
      std::string whole_error;
      std::optional<std::size_t> whole_line;
      try {
        RunGcodeJob(kind, source, fields, whole);
      } catch (const Error& error) {
        whole_error = error.what();
        whole_line = error.source_line;
      }
      // Windows of a few bytes only for small files: a read per window.
      std::vector<std::size_t> windows = {300, 4096, 1 << 20};
      if (source.buffer().size() < 20000) windows.push_back(5);
      for (const std::size_t window_bytes : windows) {
        LineReader reader(path, window_bytes);
        LineList part;
        std::string streamed;
        std::string streamed_error;
        std::optional<std::size_t> streamed_line;
        NoFindings findings;
        ConversionOptions options;
        options.after_window = [&] {
          streamed += part.buffer();
          part.clear();
        };
        try {
          WriteProgram(kind, KindInfoOf(kind)->readings[0], reader, fields, part, findings,
                       options);
        } catch (const Error& error) {
          streamed_error = error.what();
          streamed_line = error.source_line;
        }
        streamed += part.buffer();
        const std::string what = path + " as kind " + std::string(KindInfoOf(kind)->name) +
                                 ", window " + std::to_string(window_bytes);
        ASSERT_EQ(streamed, whole.buffer()) << what;
        ASSERT_EQ(streamed_error, whole_error) << what;
        ASSERT_EQ(streamed_line, whole_line) << what;
      }
    }
  }
}

}  // namespace
}  // namespace velkaro
