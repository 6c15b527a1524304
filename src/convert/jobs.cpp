#include "convert/jobs.h"

#include <memory>

#include "write/drawing_writer.h"

namespace velkaro {

namespace {

void ReportTextAfterNul(const LineReader& source, FindingSink& findings) {
  if (source.text_after_nul())
    findings.Report(kTextAfterNul.At(source.lines_handed() == 0 ? 0 : source.lines_handed() - 1));
}

}  // namespace

void WriteProgram(SourceKind kind, const Reading& reading, LineReader& source,
                  const GcodeFields& fields, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, Controller controller,
                  const ReadingOptions& reading_options) {
  const KindInfo& info = *KindInfoOf(kind);
  GcodeWriter writer(output, fields, controller);
  ReaderLink link;
  link.options = reading_options;
  const std::unique_ptr<Reader> reader = reading.program(writer, findings, link);
  const Pass passes[] = {{source, *reader}};
  Convert(passes, writer, options, [&](Writer& w) {
    if (!info.returns_home) return;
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

// Takes operations and writes nothing: a check reports findings only.
class NoOutput final : public Writer {
 public:
  void Begin() override {}
  void End() override {}
  void Comment(std::string_view) override {}
  void Announce(const DrillComment&) override {}
  void ChangeTool(const ToolChange&) override {}
  void Drill(const DrillHit&) override {}
  void TravelTo(const Travel&) override {}
  void Plunge() override {}
  void Lift() override {}
  void CutTo(const Cut&) override {}
  void ArcTo(const Arc&) override {}
  void CutCircle(const FullCircle&) override {}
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
  const auto plot_reader =
      (plot_reading ? *plot_reading : KindInfoOf(SourceKind::Hpgl)->readings[0])
          .drawing(writer, findings, link);
  const Reading& excellon =
      drill_reading ? *drill_reading : KindInfoOf(SourceKind::Excellon)->readings[0];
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
  const KindInfo* info = KindInfoOf(kind);
  if (!info || !info->readings[0].check) {
    source.Drain();  // a source that cannot be read still says so
    return false;
  }
  NoOutput writer;
  ReaderLink link;
  link.options = reading_options;
  const std::unique_ptr<Reader> check = info->readings[0].check(writer, findings, link);
  const Pass passes[] = {{source, *check}};
  Convert(passes, writer, {});
  ReportTextAfterNul(source, findings);
  return true;
}

bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress, Controller controller,
                 const JobReading& job_reading) {
  const KindInfo* info = KindInfoOf(kind);
  if (!info) return false;
  output.clear();
  // Memory reserved is not yet taken: room for the usual program, so appending rarely moves it.
  const ReserveRatios& r = info->reserve;
  output.reserve(source.size() * r.lines_numerator / r.lines_denominator + 16,
                 source.buffer().size() * r.bytes_numerator / r.bytes_denominator + 256);
  LineReader reader(source);
  NoFindings no_findings;
  WriteProgram(kind, job_reading.reading ? *job_reading.reading : info->readings[0], reader, fields,
               output, job_reading.findings ? *job_reading.findings : no_findings,
               {progress, source.size(), {}}, controller, job_reading.options);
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
