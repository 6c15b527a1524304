#include "convert/jobs.h"

#include <memory>

#include "write/drawing_writer.h"

namespace velkaro {

void WriteProgram(SourceKind kind, const Reading& reading, LineReader& source,
                  const GcodeFields& fields, LineList& output, FindingSink& findings,
                  const ConversionOptions& options) {
  const KindInfo& info = *KindInfoOf(kind);
  GcodeWriter writer(output, fields);
  ReaderLink link;
  const std::unique_ptr<Reader> reader = reading.program(writer, findings, link);
  const Pass passes[] = {{source, *reader}};
  Convert(passes, writer, options, [&](Writer& w) {
    if (!info.returns_home) return;
    w.Lift();
    w.TravelTo({{Number::Of(0), Number::Of(0)}});
  });
}

void WriteDrawing(LineReader& plot, LineReader* drill, LineList& output, FindingSink& findings,
                  const ConversionOptions& options, DrawingPass* failed_pass) {
  DrawingWriter writer(output);
  ReaderLink link;
  link.classic.x_text = link.classic.y_text = "0";
  const auto plot_reader = KindInfoOf(SourceKind::Hpgl)->readings[0].drawing(writer, findings, link);
  const auto drill_reader =
      KindInfoOf(SourceKind::Excellon)->readings[0].drawing(writer, findings, link);
  const Pass passes[] = {{plot, *plot_reader}, {drill ? *drill : plot, *drill_reader}};
  std::size_t failed = 0;
  try {
    Convert(std::span(passes, drill ? 2 : 1), writer, options, {}, &failed);
  } catch (const Error&) {
    if (failed_pass) *failed_pass = failed == 0 ? DrawingPass::Plot : DrawingPass::Drill;
    throw;
  }
}

bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress) {
  const KindInfo* info = KindInfoOf(kind);
  if (!info) return false;
  output.clear();
  // Memory reserved is not yet taken: room for the usual program, so appending rarely moves it.
  const ReserveRatios& r = info->reserve;
  output.reserve(source.size() * r.lines_numerator / r.lines_denominator + 16,
                 source.buffer().size() * r.bytes_numerator / r.bytes_denominator + 256);
  LineReader reader(source);
  NoFindings findings;
  WriteProgram(kind, info->readings[0], reader, fields, output, findings,
               {progress, source.size(), {}});
  return true;
}

void WriteDrawing(const LineList& plot, const LineList* drill, LineList& output,
                  Progress* progress, DrawingPass* failed_pass) {
  output.clear();
  LineReader plot_reader(plot);
  std::unique_ptr<LineReader> drill_reader;
  if (drill) drill_reader = std::make_unique<LineReader>(*drill);
  NoFindings findings;
  WriteDrawing(plot_reader, drill_reader.get(), output, findings, {progress, plot.size(), {}},
               failed_pass);
}

}  // namespace velkaro
