#include "convert/jobs.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ops/stage.h"
#include "program/gcode_reader.h"
#include "write/drawing_writer.h"

namespace velkaro {

namespace {

void ReportTextAfterNul(const LineReader& source, FindingSink& findings) {
  if (source.text_after_nul())
    findings.Report(kSourceFindings[SourceFinding::TextAfterNul].At(
        source.lines_handed() == 0 ? 0 : source.lines_handed() - 1));
}

// The kind's return home (lift, travel to X0 Y0) after every other operation, stages' held
// ones too, before the writer's postamble: the last stage, so that no stage moves home.
class ReturnHome final : public ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;
  void End() override {
    next().Lift();
    next().TravelTo({{Number::Of(0), Number::Of(0)}});
    next().End();
  }
};

// Findings recorded as those of one source of a conversion, where the sink is a FindingList.
class FindingsOfSource final : public FindingSink {
 public:
  FindingsOfSource(FindingSink& findings, std::size_t source)
      : findings_(findings), list_(dynamic_cast<FindingList*>(&findings)), source_(source) {}
  void Report(const Finding& finding) override {
    if (list_) list_->SetSource(source_);
    findings_.Report(finding);
    if (list_) list_->SetSource(0);
  }

 private:
  FindingSink& findings_;
  FindingList* list_;
  std::size_t source_;
};

// The program read back as it is written: each window's new lines are copied (their bytes, in
// one piece) to a reader on a thread of its own, so that reading the program back overlaps the
// conversion (a pipeline) instead of adding to it. The reader's findings are held there and
// reported, in order, once the program is complete (Finish); a conversion that stops at an
// error reports none of them. Without a thread, it reads the lines where they are.
class WrittenProgramCheck {
 public:
  WrittenProgramCheck(FindingSink& findings, Controller controller)
      : sink_(findings, kWrittenProgram),
        reader_(ignored_, held_,
                {.tool_change_stops_spindle = controller == Controller::LinuxCnc}) {
    // Everything the reader keeps is made here, so that its thread allocates nothing: a thread
    // that allocates takes an arena of its own, which a tight address-space limit (ulimit -v)
    // cannot give. The G-code reading lists at most 101 lines of each of its findings.
    held_.findings.reserve(2048);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, 256u << 10);  // the reader keeps little on its stack
    started_ = pthread_create(
                   &worker_, &attributes,
                   [](void* self) -> void* {
                     static_cast<WrittenProgramCheck*>(self)->Work();
                     return nullptr;
                   },
                   this) == 0;
    pthread_attr_destroy(&attributes);  // no thread: the lines are read on this one
  }
  ~WrittenProgramCheck() { Stop(); }
  WrittenProgramCheck(const WrittenProgramCheck&) = delete;
  WrittenProgramCheck& operator=(const WrittenProgramCheck&) = delete;

  // Takes the lines of `output` not taken yet; `output` may have been emptied since (its lines
  // written out), and lines are counted on.
  void TakeNew(const LineList& output) {
    if (output.size() < taken_) taken_ = 0;
    if (output.size() == taken_) return;
    if (!started_) {
      for (; taken_ < output.size(); ++taken_) reader_.Read(line_++, output[taken_]);
      return;
    }
    const std::size_t from =
        taken_ == 0 ? 0
                    : output.line_ends()[taken_ - 1] + LineList::LineEndAfter(output[taken_ - 1]);
    LineList chunk = LineList::FromBytes(std::string(output.bytes().substr(from)));
    const std::size_t bytes = chunk.bytes().size();
    taken_ = output.size();
    std::unique_lock lock(mutex_);
    // A few windows at most wait, so that memory stays bounded when the reader is slower.
    room_.wait(lock, [&] { return pending_bytes_ < kMostPending || failed_; });
    pending_bytes_ += bytes;
    chunks_.push_back(std::move(chunk));
    ready_.notify_one();
  }
  void Emptied(const LineList& output) {
    if (output.size() < taken_) taken_ = output.size();
  }
  // The whole program has been taken: its findings go to the sink.
  void Finish() {
    Stop();
    if (error_) std::rethrow_exception(error_);
    for (const Finding& f : held_.findings) sink_.Report(f);
  }

 private:
  static constexpr std::size_t kMostPending = 8u << 20;

  // The G-code reading's findings are fixed texts without details: they are kept as they come.
  struct Held final : FindingSink {
    std::vector<Finding> findings;
    void Report(const Finding& finding) override { findings.push_back(finding); }
  };
  struct Ignored final : ToolpathSink {
    void MoveTo(const Move&) override {}
    void ChangeTool(std::size_t, int, std::optional<double>) override {}
    void Dwell(std::size_t, double) override {}
  };

  void Work() {
    try {
      for (;;) {
        LineList lines;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [&] { return !chunks_.empty() || done_; });
          if (chunks_.empty()) return;
          lines = std::move(chunks_.front());
          chunks_.pop_front();
          pending_bytes_ -= lines.bytes().size();
          room_.notify_one();
        }
        for (std::size_t i = 0; i < lines.size(); ++i) reader_.Read(line_++, lines[i]);
      }
    } catch (...) {  // memory: said by Finish
      const std::lock_guard lock(mutex_);
      error_ = std::current_exception();
      failed_ = true;
      room_.notify_all();
    }
  }
  void Stop() {
    if (!started_) return;
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_one();
    pthread_join(worker_, nullptr);
    started_ = false;
  }

  Ignored ignored_;
  Held held_;
  FindingsOfSource sink_;
  GcodeReader reader_;
  std::size_t taken_ = 0;  // lines of the output taken
  std::size_t line_ = 0;   // the program's next line (the reader's, on its thread)
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<LineList> chunks_;
  std::size_t pending_bytes_ = 0;
  bool done_ = false, failed_ = false;
  std::exception_ptr error_;
  pthread_t worker_{};
  bool started_ = false;
};

}  // namespace

void WriteProgram(SourceKind kind, const Reading& reading, LineReader& source,
                  const GcodeFields& fields, LineList& output, FindingSink& findings,
                  const ConversionOptions& given_options, Controller controller,
                  const ReadingOptions& reading_options, const MachiningOptions& machining) {
  ConversionOptions options = given_options;
  // Where nobody takes the findings, nothing is read back.
  std::optional<WrittenProgramCheck> check;
  if (!dynamic_cast<NoFindings*>(&findings)) {
    check.emplace(findings, controller);
    options.after_window = [&] {
      check->TakeNew(output);
      if (given_options.after_window) given_options.after_window();
      check->Emptied(output);
    };
  }
  const KindInfo& info = *KindInfoOf(kind);
  const GcodeFields written = WriterFieldsOf(fields, machining);
  const std::unique_ptr<Writer> gcode = MakeGcodeWriter(output, written, controller);
  std::vector<MakeStage> stages = StagesOf(machining);
  // Without stages the reading writes to the writer itself and the return home is the
  // conversion's closing: no call more an operation than a conversion has always cost.
  const bool closing_home = info.returns_home && stages.empty();
  if (info.returns_home && !closing_home)
    stages.push_back([](Writer& next, FindingSink&) { return std::make_unique<ReturnHome>(next); });
  const StageChain chain(*gcode, stages, findings);
  ReaderLink link;
  link.options = reading_options;
  const std::unique_ptr<Reader> reader = reading.program(chain.first(), findings, link);
  const Pass passes[] = {{source, *reader}};
  Convert(passes, chain.first(), options, [&](Writer& w) {
    if (!closing_home) return;
    w.Lift();
    w.TravelTo({{Number::Of(0), Number::Of(0)}});
  });
  if (check) check->Finish();
  ReportTextAfterNul(source, findings);
}

void WriteDrawing(LineReader& plot, LineReader* drill, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, DrawingPass* failed_pass,
                  const Reading* drill_reading, const ReadingOptions& reading_options,
                  const Reading* plot_reading) {
  DrawingWriter writer(output);
  ReaderLink link;
  link.classic.x_text = link.classic.y_text = "0";
  link.options = reading_options;
  FindingsOfSource drill_findings(findings, 1);
  const auto plot_reader = (plot_reading ? *plot_reading : DefaultReading(SourceKind::Hpgl))
                               .drawing(writer, findings, link);
  const Reading& excellon = drill_reading ? *drill_reading : DefaultReading(SourceKind::Excellon);
  const auto drill_reader = excellon.drawing(writer, drill_findings, link);
  const Pass passes[] = {{plot, *plot_reader}, {drill ? *drill : plot, *drill_reader}};
  std::size_t failed = 0;
  try {
    Convert(std::span(passes, drill ? 2 : 1), writer, options, {}, &failed);
  } catch (const Error&) {
    if (failed_pass) *failed_pass = failed == 0 ? DrawingPass::Plot : DrawingPass::Drill;
    throw;
  }
  ReportTextAfterNul(plot, findings);
  if (drill) ReportTextAfterNul(*drill, drill_findings);
}

bool CheckSource(SourceKind kind, LineReader& source, const ReadingOptions& reading_options,
                 FindingSink& findings) {
  const Reading* checked = CheckedReading(kind);
  if (!checked) {
    source.Drain();  // a source that cannot be read still says so
    return false;
  }
  NullWriter writer;
  ReaderLink link;
  link.options = reading_options;
  const std::unique_ptr<Reader> check = checked->check(writer, findings, link);
  const Pass passes[] = {{source, *check}};
  Convert(passes, writer, {});
  ReportTextAfterNul(source, findings);
  return true;
}

bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress, Controller controller,
                 const JobReading& job_reading, const MachiningOptions& machining) {
  const KindInfo* info = KindInfoOf(kind);
  if (!info) return false;
  output.clear();
  // Memory reserved is not yet taken: room for the usual program, so appending rarely moves it.
  const ReserveRatios& r = info->reserve;
  output.reserve(source.size() * r.lines_numerator / r.lines_denominator + 16,
                 source.buffer().size() * r.bytes_numerator / r.bytes_denominator + 256);
  LineReader reader(source);
  NoFindings no_findings;
  WriteProgram(kind, job_reading.reading ? *job_reading.reading : DefaultReading(kind), reader,
               fields, output, job_reading.findings ? *job_reading.findings : no_findings,
               {progress, source.size(), {}}, controller, job_reading.options, machining);
  return true;
}

void WriteDrawing(const LineList& plot, const LineList* drill, LineList& output, Progress* progress,
                  DrawingPass* failed_pass, const JobReading& drill_reading,
                  const Reading* plot_reading) {
  output.clear();
  LineReader plot_reader(plot);
  std::unique_ptr<LineReader> drill_reader;
  if (drill) drill_reader = std::make_unique<LineReader>(*drill);
  NoFindings no_findings;
  WriteDrawing(plot_reader, drill_reader.get(), output,
               drill_reading.findings ? *drill_reading.findings : no_findings,
               {progress, plot.size(), {}}, failed_pass, drill_reading.reading,
               drill_reading.options, plot_reading);
}

}  // namespace velkaro
