#include "convert/jobs.h"

#include <memory>

#include "ops/stage.h"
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

}  // namespace

void WriteProgram(SourceKind kind, const Reading& reading, LineReader& source,
                  const GcodeFields& fields, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, Controller controller,
                  const ReadingOptions& reading_options, const MachiningOptions& machining) {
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
  ReportTextAfterNul(source, findings);
}

namespace {

// The drill file's findings, recorded as the second source's.
class DrillFindings final : public FindingSink {
 public:
  explicit DrillFindings(FindingSink& findings)
      : findings_(findings), list_(dynamic_cast<FindingList*>(&findings)) {}
  void Report(const Finding& finding) override {
    if (list_) list_->SetSource(1);
    findings_.Report(finding);
    if (list_) list_->SetSource(0);
  }

 private:
  FindingSink& findings_;
  FindingList* list_;
};

}  // namespace

void WriteDrawing(LineReader& plot, LineReader* drill, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, DrawingPass* failed_pass,
                  const Reading* drill_reading, const ReadingOptions& reading_options,
                  const Reading* plot_reading) {
  DrawingWriter writer(output);
  ReaderLink link;
  link.classic.x_text = link.classic.y_text = "0";
  link.options = reading_options;
  DrillFindings drill_findings(findings);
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
