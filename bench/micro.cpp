// Micro-benchmarks of the hot services and of each conversion, on generated inputs held in
// memory. The conversions report bytes per second of input.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "core/numbers.h"
#include "inputs.h"
#include "ops/findings.h"
#include "program/gcode_reader.h"
#include "program/raster.h"
#include "program/recorded_toolpath.h"
#include "read/dxf/classic_dxf.h"
#include "read/excellon/classic_excellon.h"
#include "read/hpgl/classic_hpgl.h"
#include "read/reader.h"
#include "stages/tour.h"
#include "write/recording_writer.h"

namespace velkaro::bench {
namespace {

// Texts as the converters meet them: Excellon integers, plotter units, DXF values.
const std::vector<std::string> kNumberTexts = {"12700",
                                               "25400",
                                               "170198",
                                               "161766",
                                               "40896",
                                               "6619",
                                               "777.919",
                                               "226.849",
                                               "0.0",
                                               "1000.0",
                                               "-3.25",
                                               "0.800",
                                               "232.90381914424071",
                                               "766.06743902183152",
                                               "5.7000000000000002",
                                               "12.5"};

void BM_ParseNumber(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(kNumberTexts[i]));
    if (++i == kNumberTexts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumber);

// Values as the converters format them: thousandths, plotter units in millimetres, rounded DXF
// values and their sums, and a few far from 1.
std::vector<Extended> FormatValues() {
  std::vector<Extended> values;
  for (int k = 0; k < 64; ++k) {
    values.push_back(static_cast<double>(12700 + 2540 * k) / 1000);
    values.push_back(PlotterToMillimetres(std::to_string(40896 - 977 * k)));
    values.push_back(StoreDouble(RoundToPowerOfTen(-3, 766.06743902183152L + k)));
    values.push_back(Extended{static_cast<double>(123.457 + k)} + 12.345);
  }
  values.push_back(1E-20);
  values.push_back(12345678901234567.0);
  return values;
}

void BM_FormatNumber(benchmark::State& state) {
  const std::vector<Extended> values = FormatValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatNumber(values[i]));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber);

// The LinuxCNC (6 decimals) and GRBL (4) profiles' numbers, over the same values.
void BM_FormatPlain(benchmark::State& state) {
  std::vector<Extended> values = FormatValues();
  std::erase_if(values, [](Extended v) { return !(std::fabs(v) < 1e15L); });
  const int decimals = static_cast<int>(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatPlain(values[i], decimals));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPlain)->Arg(6)->Arg(4);

void BM_RoundToPowerOfTen(benchmark::State& state) {
  std::vector<Extended> values;
  for (const auto& text : kNumberTexts) values.push_back(ParseNumber(text));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RoundToPowerOfTen(-3, values[i]));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundToPowerOfTen);

void BM_PlotterToMillimetres(benchmark::State& state) {
  const std::vector<std::string> texts = {"40896", "6619", "40846", "6632", "47000", "23000", "0"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlotterToMillimetres(texts[i]));
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlotterToMillimetres);

// The shortcut the plot conversions take for every coordinate, over scattered values as a
// sign's plot has them (1 to 6 digits, a few negative), so that lengths are not predictable.
void BM_FormatPlotterMillimetres(benchmark::State& state) {
  std::vector<std::string> texts;
  std::uint64_t seed = 12345;
  for (int k = 0; k < 4096; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto value = static_cast<long long>((seed >> 33) % 1'000'001) >> ((seed >> 20) % 16);
    texts.push_back(std::to_string((seed >> 12) % 50 == 0 ? -value / 10 : value));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatPlotterMillimetres(texts[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPlotterMillimetres);

// Generated sources, made once: a tenth of what bench/run converts.
struct Sources {
  std::string drill = MakeExcellon(100'000, 20, 1);
  std::string plot = MakeHpgl(100'000, 50, 2);
  std::string drawing = MakeDxf(30'000, 5'000, 5'000, 3);
  std::string pair_plot = MakeHpgl(50'000, 50, 4);
  std::string pair_drill = MakeExcellon(20'000, 20, 5);
};
const Sources& GetSources() {
  static const Sources sources;
  return sources;
}

// A file in the temporary folder, removed at exit.
class TempFile {
 public:
  explicit TempFile(std::string_view name)
      : path_((std::filesystem::temp_directory_path() /
               ("velkaro-bench-" + std::to_string(::getpid()) + "-" + std::string(name)))
                  .string()) {}
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_LineListFromBytes(benchmark::State& state) {
  const std::string& bytes = GetSources().drawing;
  for (auto _ : state) benchmark::DoNotOptimize(LineList::FromBytes(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LineListFromBytes)->Unit(benchmark::kMillisecond);

void BM_LoadLines(benchmark::State& state) {
  const std::string& bytes = GetSources().drawing;
  const TempFile file("load.dxf");
  SaveFileBytes(file.path(), bytes);
  for (auto _ : state) benchmark::DoNotOptimize(LoadLines(file.path()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadLines)->Unit(benchmark::kMillisecond);

// Saving a program as built by a conversion: written, flushed to disk and renamed into place.
void BM_SaveLines(benchmark::State& state) {
  LineList program;
  RunGcodeJob(SourceKind::Excellon, LineList::FromBytes(GetSources().drill), GcodeFields{},
              program);
  const TempFile file("save.tap");
  for (auto _ : state) SaveLines(file.path(), program);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.buffer().size()));
}
BENCHMARK(BM_SaveLines)->Unit(benchmark::kMillisecond);

void RunJob(benchmark::State& state, SourceKind kind, const std::string& bytes) {
  const LineList source = LineList::FromBytes(bytes);
  GcodeFields fields;
  fields.zdown = std::string(DefaultZdown(kind));
  // One output list for every run, as the window keeps its program while the user converts
  // again and again: the job empties it and its memory is used again. (A fresh list would
  // mostly measure the system handing out memory, which bench/run shows for whole runs.)
  LineList output;
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    RunGcodeJob(kind, source, fields, output);
    output_bytes = output.buffer().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["output_MB"] = static_cast<double>(output_bytes) / 1e6;
}

void BM_RunGcodeJob_Excellon(benchmark::State& state) {
  RunJob(state, SourceKind::Excellon, GetSources().drill);
}
BENCHMARK(BM_RunGcodeJob_Excellon)->Unit(benchmark::kMillisecond);

void BM_RunGcodeJob_Hpgl(benchmark::State& state) {
  RunJob(state, SourceKind::Hpgl, GetSources().plot);
}
BENCHMARK(BM_RunGcodeJob_Hpgl)->Unit(benchmark::kMillisecond);

void BM_RunGcodeJob_Dxf(benchmark::State& state) {
  RunJob(state, SourceKind::Dxf, GetSources().drawing);
}
BENCHMARK(BM_RunGcodeJob_Dxf)->Unit(benchmark::kMillisecond);

// The same conversions as velkaro-cli runs them: the source read from a file window by
// window, the output handed on after each window (here only counted) and emptied.
ConversionOptions CountingOptions(LineList& output, std::size_t& output_bytes) {
  ConversionOptions options;
  options.after_window = [&output, &output_bytes] {
    output_bytes += output.buffer().size();
    output.clear();
  };
  return options;
}

// What the benchmarks' drill file means and does not state: millimetres, 3:3, trailing zeros
// kept (the classic reading's own), as --excellon-format metric,3:3,tz tells the full reading.
ReadingOptions DrillFileFormat() {
  ReadingOptions options;
  options.excellon_format =
      ExcellonFormat{ExcellonFormat::Units::Metric, 3, 3, ExcellonFormat::Zeros::Trailing};
  return options;
}

void WriteProgramJob(benchmark::State& state, SourceKind kind, const std::string& bytes,
                     std::string_view name, std::string_view reading_name = "classic",
                     const ReadingOptions& reading_options = {}) {
  const TempFile file(name);
  SaveFileBytes(file.path(), bytes);
  GcodeFields fields;
  fields.zdown = std::string(DefaultZdown(kind));
  const Reading& reading = *ReadingNamed(kind, reading_name);
  LineList output;
  std::size_t output_bytes = 0;
  const ConversionOptions options = CountingOptions(output, output_bytes);
  NoFindings findings;
  for (auto _ : state) {
    LineReader source(file.path());
    output_bytes = 0;
    WriteProgram(kind, reading, source, fields, output, findings, options, Controller::Mach3,
                 reading_options);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["output_MB"] = static_cast<double>(output_bytes) / 1e6;
}

void BM_WriteProgram_Excellon(benchmark::State& state) {
  WriteProgramJob(state, SourceKind::Excellon, GetSources().drill, "stream.drl");
}
BENCHMARK(BM_WriteProgram_Excellon)->Unit(benchmark::kMillisecond);

void BM_WriteProgram_Hpgl(benchmark::State& state) {
  WriteProgramJob(state, SourceKind::Hpgl, GetSources().plot, "stream.plt");
}
BENCHMARK(BM_WriteProgram_Hpgl)->Unit(benchmark::kMillisecond);

void BM_WriteProgram_Dxf(benchmark::State& state) {
  WriteProgramJob(state, SourceKind::Dxf, GetSources().drawing, "stream.dxf");
}
BENCHMARK(BM_WriteProgram_Dxf)->Unit(benchmark::kMillisecond);

// The drawing, the drill file and the plot by their full readings. The drill file states no
// units, and its numbers are thousandths of a millimetre, as the classic reading takes them:
// the full reading is told so (--excellon-format metric,3:3,tz), as a user would tell it, for
// read as inches its drills would be 10 mm and more, where the reading stops.
void BM_WriteProgram_Dxf_Full(benchmark::State& state) {
  WriteProgramJob(state, SourceKind::Dxf, GetSources().drawing, "stream-full.dxf", "full");
}
BENCHMARK(BM_WriteProgram_Dxf_Full)->Unit(benchmark::kMillisecond);
void BM_WriteProgram_Excellon_Full(benchmark::State& state) {
  WriteProgramJob(state, SourceKind::Excellon, GetSources().drill, "stream-full.drl", "full",
                  DrillFileFormat());
}
BENCHMARK(BM_WriteProgram_Excellon_Full)->Unit(benchmark::kMillisecond);
void BM_WriteProgram_Hpgl_Full(benchmark::State& state) {
  WriteProgramJob(state, SourceKind::Hpgl, GetSources().plot, "stream-full.plt", "full");
}
BENCHMARK(BM_WriteProgram_Hpgl_Full)->Unit(benchmark::kMillisecond);

// A classic reading without the check beside it, as before the checks: what a check costs is
// its BM_WriteProgram_* less this. `make` makes the reader for a writer and the scans' cursor.
template <typename MakeClassic>
void WithoutCheckJob(benchmark::State& state, const std::string& bytes, const char* name,
                     MakeClassic make) {
  const TempFile file(name);
  SaveFileBytes(file.path(), bytes);
  const GcodeFields fields;
  LineList output;
  std::size_t output_bytes = 0;
  const ConversionOptions options = CountingOptions(output, output_bytes);
  for (auto _ : state) {
    LineReader source(file.path());
    output_bytes = 0;
    const std::unique_ptr<Writer> writer_made = MakeGcodeWriter(output, fields);
    Writer& writer = *writer_made;
    ClassicCursor cursor;
    auto reader = make(writer, cursor);
    const Pass passes[] = {{source, reader}};
    Convert(passes, writer, options);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["output_MB"] = static_cast<double>(output_bytes) / 1e6;
}
void BM_WriteProgram_Dxf_WithoutCheck(benchmark::State& state) {
  WithoutCheckJob(state, GetSources().drawing, "stream-unchecked.dxf",
                  [](Writer& writer, ClassicCursor&) { return ClassicDxfReader(writer); });
}
BENCHMARK(BM_WriteProgram_Dxf_WithoutCheck)->Unit(benchmark::kMillisecond);
void BM_WriteProgram_Excellon_WithoutCheck(benchmark::State& state) {
  WithoutCheckJob(state, GetSources().drill, "stream-unchecked.drl",
                  [](Writer& writer, ClassicCursor& cursor) {
                    return ClassicExcellonReader(writer, ClassicRules::Program, cursor);
                  });
}
BENCHMARK(BM_WriteProgram_Excellon_WithoutCheck)->Unit(benchmark::kMillisecond);
void BM_WriteProgram_Hpgl_WithoutCheck(benchmark::State& state) {
  WithoutCheckJob(state, GetSources().plot, "stream-unchecked.plt",
                  [](Writer& writer, ClassicCursor& cursor) {
                    return ClassicHpglReader(writer, ClassicRules::Program, cursor);
                  });
}
BENCHMARK(BM_WriteProgram_Hpgl_WithoutCheck)->Unit(benchmark::kMillisecond);

// A check alone over a source, with the reading options given.
void CheckJob(benchmark::State& state, SourceKind kind, const std::string& bytes, const char* name,
              const ReadingOptions& options = {}) {
  const TempFile file(name);
  SaveFileBytes(file.path(), bytes);
  std::size_t findings_count = 0;
  for (auto _ : state) {
    LineReader source(file.path());
    FindingList findings;
    CheckSource(kind, source, options, findings);
    findings_count = findings.findings().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["findings"] = static_cast<double>(findings_count);
}
void BM_DxfCheck(benchmark::State& state) {
  CheckJob(state, SourceKind::Dxf, GetSources().drawing, "check.dxf");
}
BENCHMARK(BM_DxfCheck)->Unit(benchmark::kMillisecond);
// Every line of bench's plot is judged by the quick pass.
void BM_HpglCheck(benchmark::State& state) {
  CheckJob(state, SourceKind::Hpgl, GetSources().plot, "check.plt");
}
BENCHMARK(BM_HpglCheck)->Unit(benchmark::kMillisecond);
// The drill file as it stands (no units stated, so it departs at once and the check looks on
// for other kinds) and with the format given as the classic reading takes it (nothing
// departs: every hole is compared).
void BM_ExcellonCheck(benchmark::State& state) {
  CheckJob(state, SourceKind::Excellon, GetSources().drill, "check.drl");
}
BENCHMARK(BM_ExcellonCheck)->Unit(benchmark::kMillisecond);
void BM_ExcellonCheck_NothingDeparts(benchmark::State& state) {
  ReadingOptions options;
  ExcellonFormat given;
  ParseExcellonFormat("metric,3:3,tz", given);
  options.excellon_format = given;
  CheckJob(state, SourceKind::Excellon, GetSources().drill, "check.drl", options);
}
BENCHMARK(BM_ExcellonCheck_NothingDeparts)->Unit(benchmark::kMillisecond);

void BM_WriteDrawing_Files(benchmark::State& state) {
  const Sources& sources = GetSources();
  const TempFile plot_file("stream-pair.plt");
  const TempFile drill_file("stream-pair.drl");
  SaveFileBytes(plot_file.path(), sources.pair_plot);
  SaveFileBytes(drill_file.path(), sources.pair_drill);
  LineList output;
  std::size_t output_bytes = 0;
  const ConversionOptions options = CountingOptions(output, output_bytes);
  NoFindings findings;
  for (auto _ : state) {
    LineReader plot(plot_file.path());
    LineReader drill(drill_file.path());
    output_bytes = 0;
    WriteDrawing(plot, &drill, output, findings, options);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      state.iterations() * (sources.pair_plot.size() + sources.pair_drill.size())));
  state.counters["output_MB"] = static_cast<double>(output_bytes) / 1e6;
}
BENCHMARK(BM_WriteDrawing_Files)->Unit(benchmark::kMillisecond);

// The drill file through the classic reading into a recording of its operations instead of a
// program: what keeping every operation costs beside writing it as text. The recording is
// made afresh each time, as a preview or a reordering would make it.
void BM_Convert_RecordingWriter_Excellon(benchmark::State& state) {
  const std::string& bytes = GetSources().drill;
  const TempFile file("record.drl");
  SaveFileBytes(file.path(), bytes);
  const Reading& reading = KindInfoOf(SourceKind::Excellon)->readings[0];
  NoFindings findings;
  std::size_t operations = 0;
  for (auto _ : state) {
    LineReader source(file.path());
    RecordingWriter writer;
    ReaderLink link;
    const std::unique_ptr<Reader> reader = reading.program(writer, findings, link);
    const Pass passes[] = {{source, *reader}};
    Convert(passes, writer, {});
    operations = writer.operations().size();
    benchmark::DoNotOptimize(writer.operations().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["operations"] = static_cast<double>(operations);
}
BENCHMARK(BM_Convert_RecordingWriter_Excellon)->Unit(benchmark::kMillisecond);

// A writer that keeps nothing: what a reading costs apart from any writing.
class NoWriter final : public Writer {
 public:
  std::size_t operations = 0;
  void Begin() override {}
  void End() override {}
  void Comment(std::string_view) override { ++operations; }
  void Announce(const DrillComment&) override { ++operations; }
  void ChangeTool(const ToolChange&) override { ++operations; }
  void Drill(const DrillHit& hit) override {
    benchmark::DoNotOptimize(&hit);
    ++operations;
  }
  void TravelTo(const Travel&) override { ++operations; }
  void Plunge() override { ++operations; }
  void Lift() override { ++operations; }
  void CutTo(const Cut&) override { ++operations; }
  void ArcTo(const Arc&) override { ++operations; }
  void CutCircle(const FullCircle&) override { ++operations; }
};

// The drill file read by each reading, its operations kept nowhere: the reading's own share of
// a conversion (BM_WriteProgram_Excellon and _Full add the program's writing).
void ReadExcellonJob(benchmark::State& state, std::string_view reading_name) {
  const std::string& bytes = GetSources().drill;
  const TempFile file("read-only.drl");
  SaveFileBytes(file.path(), bytes);
  const Reading& reading = *ReadingNamed(SourceKind::Excellon, reading_name);
  NoFindings findings;
  std::size_t operations = 0;
  for (auto _ : state) {
    LineReader source(file.path());
    NoWriter writer;
    ReaderLink link;
    if (reading_name == "full") link.options = DrillFileFormat();
    const std::unique_ptr<Reader> reader = reading.program(writer, findings, link);
    const Pass passes[] = {{source, *reader}};
    Convert(passes, writer, {});
    operations = writer.operations;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["operations"] = static_cast<double>(operations);
}
// A drill file of a million tools, each defined in the header and selected for one hole: a
// tool is found by its number in a search tree, not by a walk through the tools (bench/README,
// "Tools by number").
void ManyToolsJob(benchmark::State& state, std::string_view reading) {
  const auto tools = static_cast<int>(state.range(0));
  std::string bytes = "M48\nMETRIC\n";
  for (int t = 1; t <= tools; ++t)
    bytes += "T" + std::to_string(t) + "C0." + std::to_string(t % 900 + 100) + "\n";
  bytes += "%\n";
  for (int t = tools; t >= 1; --t)
    bytes += "T" + std::to_string(t) + "\nX" + std::to_string(t % 1000) + "Y" +
             std::to_string(t / 1000) + "\n";
  bytes += "M30\n";
  const LineList source = LineList::FromBytes(bytes);
  JobReading job;
  job.reading = ReadingNamed(SourceKind::Excellon, reading);
  LineList output;
  for (auto _ : state)
    RunGcodeJob(SourceKind::Excellon, source, GcodeFields{}, output, nullptr, Controller::Mach3,
                job);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
void BM_WriteProgram_Excellon_MillionTools(benchmark::State& state) {
  ManyToolsJob(state, "classic");
}
BENCHMARK(BM_WriteProgram_Excellon_MillionTools)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_WriteProgram_Excellon_Full_MillionTools(benchmark::State& state) {
  ManyToolsJob(state, "full");
}
BENCHMARK(BM_WriteProgram_Excellon_Full_MillionTools)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Read_Excellon_Classic(benchmark::State& state) {
  ReadExcellonJob(state, "classic");
}
BENCHMARK(BM_Read_Excellon_Classic)->Unit(benchmark::kMillisecond);
void BM_Read_Excellon_Full(benchmark::State& state) {
  ReadExcellonJob(state, "full");
}
BENCHMARK(BM_Read_Excellon_Full)->Unit(benchmark::kMillisecond);

void BM_WriteDrawing(benchmark::State& state) {
  const Sources& sources = GetSources();
  const LineList plot = LineList::FromBytes(sources.pair_plot);
  const LineList drill = LineList::FromBytes(sources.pair_drill);
  LineList output;  // used again, as for the job
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    WriteDrawing(plot, &drill, output, nullptr);
    output_bytes = output.buffer().size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(
      state.iterations() * (sources.pair_plot.size() + sources.pair_drill.size())));
  state.counters["output_MB"] = static_cast<double>(output_bytes) / 1e6;
}
BENCHMARK(BM_WriteDrawing)->Unit(benchmark::kMillisecond);

// --- G-code programs read back, and the preview's pictures ----------------------------------

// The program of a source as Create G-code writes it (Mach3), made once per source.
const std::string& ProgramOf(SourceKind kind, const std::string& source) {
  static std::map<const std::string*, std::string> programs;
  std::string& program = programs[&source];
  if (program.empty()) {
    GcodeFields fields;
    fields.zdown = std::string(DefaultZdown(kind));
    LineList output;
    RunGcodeJob(kind, LineList::FromBytes(source), fields, output);
    program = output.buffer();
  }
  return program;
}

// The program of the 1,000,000-hole drill file that bench/run converts: 4,000,000 lines.
const std::string& MillionHoleProgram() {
  static const std::string drill = MakeExcellon(1'000'000, 20, 1);
  return ProgramOf(SourceKind::Excellon, drill);
}

// Counts the moves, keeps nothing: the reading alone.
struct CountedMoves final : ToolpathSink {
  std::size_t moves = 0;
  void MoveTo(const Move&) override { ++moves; }
  void ChangeTool(std::size_t, int, std::optional<double>) override {}
  void Dwell(std::size_t, double) override {}
};

void ReadProgramFile(benchmark::State& state, const std::string& program, std::string_view name) {
  const TempFile file(name);
  SaveFileBytes(file.path(), program);
  std::size_t moves = 0;
  for (auto _ : state) {
    LineReader source(file.path());
    CountedMoves counted;
    NoFindings findings;
    ReadGcode(source, counted, findings);
    moves = counted.moves;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
  state.counters["moves"] = static_cast<double>(moves);
}

// The G-code reading of a file, window by window: the drill program (short lines of G0, G1) and
// the drawing's (arcs by radius, long numbers).
void BM_ReadGcode_DrillProgram(benchmark::State& state) {
  ReadProgramFile(state, ProgramOf(SourceKind::Excellon, GetSources().drill), "drill.tap");
}
BENCHMARK(BM_ReadGcode_DrillProgram)->Unit(benchmark::kMillisecond);

void BM_ReadGcode_DrawingProgram(benchmark::State& state) {
  ReadProgramFile(state, ProgramOf(SourceKind::Dxf, GetSources().drawing), "drawing.tap");
}
BENCHMARK(BM_ReadGcode_DrawingProgram)->Unit(benchmark::kMillisecond);

// The preview's first picture of the 4,000,000-line program, as the window makes it after a
// conversion: the text in memory read into moves, the view fitted, 1200 x 800 pixels drawn.
void BM_Preview_FirstDraw_MillionHoles(benchmark::State& state) {
  const LineList program = LineList::FromBytes(MillionHoleProgram());
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    RecordedToolpath toolpath;
    NoFindings findings;
    LineReader source(program);
    ReadGcode(source, toolpath, findings);
    DrawToolpath(toolpath, FitView(toolpath, 1200, 800), pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * MillionHoleProgram().size()));
}
BENCHMARK(BM_Preview_FirstDraw_MillionHoles)->Unit(benchmark::kMillisecond);

// One picture after a wheel step (a zoom by 1.25 about a point), the moves already read: what
// every step of a zoom or a pan costs. Range: how many steps in from the fit.
void BM_Preview_Zoom_MillionHoles(benchmark::State& state) {
  RecordedToolpath toolpath;
  NoFindings findings;
  LineReader source(LineList::FromBytes(MillionHoleProgram()));
  ReadGcode(source, toolpath, findings);
  View view = FitView(toolpath, 1200, 800);
  for (int step = 0; step < state.range(0); ++step) view = ZoomAbout(view, 1.25, 500, 300);
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    DrawToolpath(toolpath, ZoomAbout(view, 1.25, 500, 300), pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_Preview_Zoom_MillionHoles)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// The short order of holes (stages/tour.h): uniform random holes in a 100 mm square, from
// X0 Y0, by the number of holes and the effort (0: the local optimum alone).
void BM_ShortPath(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<TourPoint> points(n);
  std::uint64_t seed = 1;
  auto next = [&seed] {  // a fixed sequence, the same on every machine
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0 * 100;
  };
  for (TourPoint& p : points) p = {next(), next()};
  const TourSettings settings{TourMetric::Chebyshev, static_cast<std::uint32_t>(state.range(1))};
  for (auto _ : state) benchmark::DoNotOptimize(ShortPath(points, {0, 0}, settings).data());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_ShortPath)
    ->Args({100000, 0})
    ->Args({100000, 20000})
    ->Args({1000000, 0})
    ->Args({1000000, 20000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velkaro::bench

BENCHMARK_MAIN();
