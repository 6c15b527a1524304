#include "convert/jobs.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/source_shape.h"
#include "core/error.h"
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

}  // namespace

namespace {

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

namespace {

// Where the check of an auto reading meets its first departure: the pass is given up there.
struct Departed {
  std::size_t source;  // the pass whose check found it
};

// The findings of a pass by an auto reading, held until the pass ends so that a pass given up
// leaves none; the first departure gives the pass up (Departed). A source read by another
// reading in the same conversion has its findings held too, to keep their order.
class HeldFindings final : public FindingSink {
 public:
  HeldFindings(FindingSink& next, std::size_t source, bool checked)
      : next_(next), source_(source), checked_(checked) {}

  void Report(const Finding& finding) override {
    if (checked_ && finding.sort == CheckSort::Departure) {
      departure_ = finding.id;
      departure_line_ = finding.line;
      throw Departed{source_};
    }
    held_.push_back({std::string(finding.id), finding.severity, finding.line,
                     std::string(finding.text), std::string(finding.detail), finding.sort});
  }
  // What the pass found, handed on: by an auto reading's classic pass, each assumption as a
  // note, and the note on the units and format after the first that was more.
  void Flush() {
    bool assumed = false;
    for (const Held& held : held_) {
      Finding finding{held.id, held.severity, held.line, held.text, held.detail, held.sort};
      const bool lowered =
          checked_ && held.sort == CheckSort::Assumption && held.severity != Severity::Note;
      if (lowered) finding.severity = Severity::Note;
      next_.Report(finding);
      if (lowered && !assumed) {
        assumed = true;
        next_.Report(kAutoFindings[AutoFinding::Assumed].At(held.line));
      }
    }
    held_.clear();
  }
  std::string_view departure() const { return departure_; }
  std::size_t departure_line() const { return departure_line_; }

 private:
  struct Held {
    std::string id;
    Severity severity;
    std::size_t line;
    std::string text, detail;
    CheckSort sort;
  };
  FindingSink& next_;
  std::size_t source_;
  bool checked_;
  std::vector<Held> held_;
  std::string_view departure_;
  std::size_t departure_line_ = 0;
};

// A source read by an auto reading, so that its conversion can start again from the first line:
// a regular file or a list read again; any other source (a pipe) from a copy of its bytes,
// kept as its windows are read and completed from the rest of it when the conversion starts
// again.
class Rereadable {
 public:
  explicit Rereadable(LineReader& source) : source_(source) {}

  // Before each window is read: a source that cannot be read again is copied.
  void Keep(const LineWindow& window) {
    if (source_.regular() || again_) return;
    const LineList& lines = *window.lines;
    for (std::size_t i = 0; i < window.ready; ++i) {
      const std::string_view text = lines[i];
      copy_.append(text.data(), text.size() + LineList::LineEndAfter(text));
    }
  }
  // The source from its first line; a source's own error where the rest cannot be read.
  LineReader& Again() {
    if (source_.regular() && !again_) {
      source_.Rewind();
      return source_;
    }
    if (!again_) {
      while (source_.Next()) Keep({&source_.window(), source_.first_index(), source_.ready()});
      again_.emplace(LineList::FromBytes(std::move(copy_)));
    }
    again_->Rewind();
    return *again_;
  }
  // What the text after a NUL says: of the source itself, read whole by now.
  const LineReader& original() const { return source_; }

 private:
  LineReader& source_;
  std::string copy_;
  std::optional<LineReader> again_;
};

// A reader whose windows a Rereadable sees first.
class KeptReader final : public Reader {
 public:
  KeptReader(Reader& reader, Rereadable& kept) : reader_(reader), kept_(kept) {}
  void Read(const SourceLine& line) override { reader_.Read(line); }
  void ReadWindow(const LineWindow& window) override {
    kept_.Keep(window);
    reader_.ReadWindow(window);
  }
  void Finish() override { reader_.Finish(); }

 private:
  Reader& reader_;
  Rereadable& kept_;
};

// The options with each window's output looked at, before it is handed on, for a hole or a cut.
ConversionOptions WatchingCuts(const ConversionOptions& options, const LineList& output,
                               bool& cuts) {
  ConversionOptions watching = options;
  cuts = false;
  watching.after_window = [&options, &output, &cuts] {
    if (!cuts) cuts = OutputCuts(output);
    if (options.after_window) options.after_window();
  };
  return watching;
}

// One pass of Create G-code by one reading.
void ProgramPass(SourceKind kind, const Reading& reading, LineReader& source,
                 const GcodeFields& fields, LineList& output, FindingSink& findings,
                 const ConversionOptions& options, Controller controller,
                 const ReadingOptions& reading_options, const MachiningOptions& machining,
                 SourceShape& shape, bool& cuts, Rereadable* kept = nullptr,
                 FindingSink* program_findings = nullptr) {
  const KindInfo& info = *KindInfoOf(kind);
  // The machining settings the writer renders (spindle, plunge feed, pecks), beside the fields.
  const GcodeFields written = WriterFieldsOf(fields, machining);
  const std::unique_ptr<Writer> gcode = MakeGcodeWriter(output, written, controller);
  // Where the reading tells each entity's source line, for the stages that name lines.
  std::size_t entity_line = 0;
  std::vector<MakeStage> stages = StagesOf(machining, &entity_line);
  // Without stages the reading writes to the writer itself and the return home is the
  // conversion's closing: no call more an operation than a conversion has always cost.
  const bool closing_home = info.returns_home && stages.empty();
  if (info.returns_home && !closing_home)
    stages.push_back([](Writer& next, FindingSink&) { return std::make_unique<ReturnHome>(next); });
  // A drawing's own order of contours is looked at where it is kept (stages/order.h).
  const bool look = kind == SourceKind::Dxf && machining.order.order == CutOrder::File;
  if (look) stages.insert(stages.begin(), FileOrderCheck(&entity_line));
  const StageChain chain(*gcode, stages, findings);
  ReaderLink link;
  link.options = reading_options;
  if (look || machining.offset) link.entity_line = &entity_line;
  const std::unique_ptr<Reader> reader = reading.program(chain.first(), findings, link);
  std::optional<KeptReader> keeping;
  if (kept) keeping.emplace(*reader, *kept);
  ShapedReader shaped(keeping ? static_cast<Reader&>(*keeping) : static_cast<Reader&>(*reader),
                      shape);
  const Pass passes[] = {{source, shaped}};
  // The program read back as it is written, where somebody takes its findings; a pass given
  // up reports none of them.
  std::optional<WrittenProgramCheck> check;
  ConversionOptions checking = options;
  if (program_findings && !dynamic_cast<NoFindings*>(program_findings)) {
    check.emplace(*program_findings, controller);
    checking.after_window = [&] {
      check->TakeNew(output);
      if (options.after_window) options.after_window();
      check->Emptied(output);
    };
  }
  Convert(passes, chain.first(), WatchingCuts(checking, output, cuts), [&](Writer& w) {
    if (!closing_home) return;
    w.Lift();
    w.TravelTo({{Number::Of(0), Number::Of(0)}});
  });
  if (check) check->Finish();
}

// Starts the output again: the lines not yet handed on dropped, and those handed on.
void Restart(LineList& output, const ConversionOptions& options) {
  output.clear();
  if (options.restart) options.restart();
}

// Where the number a reading cannot read is the file's last text, cut short by its end, the
// message says that the file ends there.
Error WhereItEnds(const Error& error, const LineReader& source) {
  const std::string_view what = error.what();
  if (!error.source_line || *error.source_line + 1 != source.lines_handed() ||
      !source.last_line_unended() || source.ready() == 0 ||
      (what != messages::NotAFloat("") && what != messages::NotAnInteger("")))
    return error;
  // The text stops on a number's character or on the letter before one, not after a ";".
  const std::string_view last = source.window()[source.ready() - 1];
  const char end = last.empty() ? ';' : last.back();
  const bool in_number = (end >= '0' && end <= '9') || (end >= 'A' && end <= 'Z') ||
                         (end >= 'a' && end <= 'z') || end == '-' || end == '+' || end == '.' ||
                         end == ',';
  if (!in_number) return error;
  Error ends(messages::kEndsInsideNumber);
  ends.source_line = error.source_line;
  return ends;
}

void WriteProgramOnce(SourceKind kind, const Reading& reading, LineReader& source,
                      const GcodeFields& fields, LineList& output, FindingSink& findings,
                      const ConversionOptions& options, Controller controller,
                      const ReadingOptions& reading_options, const MachiningOptions& machining) {
  SourceShape shape(kind);
  bool cuts = false;
  if (reading.on_departure.empty()) {
    ProgramPass(kind, reading, source, fields, output, findings, options, controller,
                reading_options, machining, shape, cuts, nullptr, &findings);
    ReportTextAfterNul(source, findings);
    shape.Report(source, cuts, findings);
    return;
  }
  // The auto reading: the classic one with its check, one pass, unless the check departs.
  Rereadable kept(source);
  HeldFindings held(findings, 0, true);
  const Reading& full = *ReadingNamed(kind, reading.on_departure);
  const auto write_again = [&](LineReader& again, std::size_t line, std::string_view departure) {
    Restart(output, options);
    findings.Report(kAutoFindings[AutoFinding::Departed].At(line, departure));
    SourceShape again_shape(kind);
    ProgramPass(kind, full, again, fields, output, findings, options, controller, reading_options,
                machining, again_shape, cuts, nullptr, &findings);
    ReportTextAfterNul(kept.original(), findings);
    again_shape.Report(kept.original(), cuts, findings);
  };
  try {
    ProgramPass(kind, reading, source, fields, output, held, options, controller, reading_options,
                machining, shape, cuts, &kept, &findings);
  } catch (const Departed&) {
    return write_again(kept.Again(), held.departure_line(), held.departure());
  } catch (const Error&) {
    held.Flush();
    throw;
  }
  // A print job's padding: the classic reading's NUL rule ended the text at the first NUL and
  // it cut nothing, where the full reading passes over NULs (its row's NulRule) to the plot.
  if (!cuts && source.text_after_nul() && full.nul == NulRule::kByte) {
    const std::size_t line = source.lines_handed() == 0 ? 0 : source.lines_handed() - 1;
    if (source.Rewind(NulRule::kByte))
      return write_again(source, line, kSourceFindings[SourceFinding::TextAfterNul].id);
  }
  held.Flush();
  ReportTextAfterNul(source, findings);
  shape.Report(source, cuts, findings);
}

}  // namespace

void WriteProgram(SourceKind kind, const Reading& reading, LineReader& source,
                  const GcodeFields& fields, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, Controller controller,
                  const ReadingOptions& reading_options, const MachiningOptions& machining) {
  try {
    WriteProgramOnce(kind, reading, source, fields, output, findings, options, controller,
                     reading_options, machining);
  } catch (const Error& error) {
    throw WhereItEnds(error, source);
  }
}

void WriteDrawing(LineReader& plot, LineReader* drill, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, DrawingPass* failed_pass,
                  const Reading* drill_reading, const ReadingOptions& reading_options,
                  const Reading* plot_reading) {
  FindingsOfSource drill_findings(findings, 1);  // the drill file is the second source
  constexpr SourceKind kKinds[] = {SourceKind::Hpgl, SourceKind::Excellon};
  const Reading* readings[] = {
      plot_reading ? plot_reading : &ClassicReading(SourceKind::Hpgl),
      drill_reading ? drill_reading : &ClassicReading(SourceKind::Excellon)};
  FindingSink* const sinks[] = {&findings, &drill_findings};
  const std::size_t count = drill ? 2 : 1;
  // The auto reading takes its rule per source: each source whose check departs is read again
  // by the reading its row names, and the drawing is made again from the first line.
  bool any_auto = false;
  for (std::size_t k = 0; k < count; ++k) any_auto |= !readings[k]->on_departure.empty();
  std::optional<Rereadable> kept[2];
  if (any_auto) {
    kept[0].emplace(plot);
    if (drill) kept[1].emplace(*drill);
  }
  LineReader* sources[] = {&plot, drill};
  bool departed[2] = {false, false};
  std::string_view departure[2];
  std::size_t departure_line[2] = {0, 0};
  std::optional<SourceShape> shapes[2];
  bool cuts = false;
  for (;;) {
    shapes[0].emplace(kKinds[0]);
    shapes[1].emplace(kKinds[1]);
    DrawingWriter writer(output);
    ReaderLink link;
    link.classic.x_text = link.classic.y_text = "0";
    link.options = reading_options;
    std::optional<HeldFindings> held[2];
    FindingSink* use[2] = {sinks[0], sinks[1]};
    const Reading* by[2] = {readings[0], readings[1]};
    for (std::size_t k = 0; k < count && any_auto; ++k) {
      const bool checked = !readings[k]->on_departure.empty() && !departed[k];
      if (departed[k]) by[k] = ReadingNamed(kKinds[k], readings[k]->on_departure);
      held[k].emplace(*sinks[k], k, checked);
      use[k] = &*held[k];
      if (departed[k])
        held[k]->Report(kAutoFindings[AutoFinding::Departed].At(departure_line[k], departure[k]));
    }
    const auto plot_reader = by[0]->drawing(writer, *use[0], link);
    const auto drill_reader = by[1]->drawing(writer, *use[1], link);
    std::optional<KeptReader> keeping[2];
    if (any_auto) {
      keeping[0].emplace(*plot_reader, *kept[0]);
      if (drill) keeping[1].emplace(*drill_reader, *kept[1]);
    }
    auto reader_of = [&](std::size_t k) -> Reader& {
      if (keeping[k]) return *keeping[k];
      return k == 0 ? *plot_reader : *drill_reader;
    };
    ShapedReader shaped[] = {{reader_of(0), *shapes[0]}, {reader_of(1), *shapes[1]}};
    const Pass passes[] = {{*sources[0], shaped[0]},
                           {drill ? *sources[1] : *sources[0], shaped[drill ? 1 : 0]}};
    std::size_t failed = 0;
    try {
      Convert(std::span(passes, count), writer, WatchingCuts(options, output, cuts), {}, &failed);
    } catch (const Departed& found) {
      const std::size_t k = found.source;
      departed[k] = true;
      departure[k] = held[k]->departure();
      departure_line[k] = held[k]->departure_line();
      Restart(output, options);
      for (std::size_t j = 0; j < count; ++j) sources[j] = &kept[j]->Again();
      continue;
    } catch (const Error& error) {
      for (std::optional<HeldFindings>& h : held)
        if (h) h->Flush();
      if (failed_pass) *failed_pass = failed == 0 ? DrawingPass::Plot : DrawingPass::Drill;
      throw WhereItEnds(error, failed == 0 || !drill ? plot : *drill);
    }
    for (std::optional<HeldFindings>& h : held)
      if (h) h->Flush();
    break;
  }
  const LineReader& plot_read = kept[0] ? kept[0]->original() : plot;
  ReportTextAfterNul(plot_read, findings);
  if (drill) ReportTextAfterNul(kept[1] ? kept[1]->original() : *drill, drill_findings);
  // A drill file drawn alone comes with a plot of one empty line, no source of its own: the
  // drawing's shape is the drill file's then.
  if (!drill || shapes[0]->any_text()) shapes[0]->Report(plot_read, cuts || drill, findings);
  if (drill) shapes[1]->Report(kept[1] ? kept[1]->original() : *drill, cuts, drill_findings);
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
  WriteProgram(kind, job_reading.reading ? *job_reading.reading : ClassicReading(kind), reader,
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
