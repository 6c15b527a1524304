#include "gcode/job.h"

#include "core/error.h"
#include "core/line_reader.h"
#include "gcode/dxf_milling.h"
#include "gcode/excellon.h"
#include "gcode/hpgl.h"

namespace velkaro {

std::string_view DefaultZdown(SourceKind kind) {
  switch (kind) {
    case SourceKind::Hpgl:
      return "-0.35";
    case SourceKind::Dxf:
      return "-0.5";
    default:
      return "-2";
  }
}

namespace {

void AppendPreamble(const GcodeFields& fields, LineList& output) {
  output.Append("%");
  output.Append("G90");
  output.Append("M3 S8000");
  output.Append("G1 F", fields.feed);
}

void AppendPostamble(SourceKind kind, const GcodeFields& fields, LineList& output) {
  if (kind == SourceKind::Dxf) {
    output.Append("G0 Z", fields.zup);
    output.Append("G0 X0 Y0");
  }
  output.Append("M5");
  output.Append("M30");
}

// Start, then every line of every window. The converter's own type, not the interface: its
// ProcessLine is called directly, once per line.
template <typename ConcreteConverter>
void StreamWindows(ConcreteConverter&& converter, LineReader& source, LineList& output,
                   const OutputFlush& flush) {
  converter.Start();
  ForEachWindowLine(source, output, flush, [&](std::size_t index, std::string_view line) {
    converter.ProcessLine(index, line);
  });
}

}  // namespace

bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress) {
  if (kind == SourceKind::None) return false;
  const std::size_t count = source.size();
  if (progress) progress->SetMaximum(count);
  output.clear();
  // Room for the usual program, so appending rarely moves it: from a drill file about three
  // times the bytes in four times the lines, from a plot twice the bytes in as many lines, from
  // a drawing a third of the bytes in a tenth of the lines. Memory reserved is not yet taken.
  const std::size_t bytes = source.buffer().size();
  switch (kind) {
    case SourceKind::Excellon:
      output.reserve(count * 9 / 2 + 16, bytes * 7 / 2 + 256);
      break;
    case SourceKind::Hpgl:
      output.reserve(count * 3 / 2 + 16, bytes * 5 / 2 + 256);
      break;
    default:
      output.reserve(count / 4 + 16, bytes / 2 + 256);
      break;
  }
  AppendPreamble(fields, output);

  const JobContext context{source, output, fields};
  const auto converter = MakeConverter(kind, context);
  converter->Start();
  ForEachLine(source, progress,
              [&](std::size_t index, std::string_view line) { converter->ProcessLine(index, line); });

  AppendPostamble(kind, fields, output);
  if (progress) progress->SetPosition(0);
  return true;
}

bool StreamGcodeJob(SourceKind kind, LineReader& source, const GcodeFields& fields,
                    LineList& output, const OutputFlush& flush) {
  if (kind == SourceKind::None) return false;
  output.clear();
  AppendPreamble(fields, output);
  // The converter sees the window as its source: indices within it, one line to look ahead.
  const JobContext context{source.window(), output, fields};
  switch (kind) {
    case SourceKind::Excellon:
      StreamWindows(ExcellonDrillingConverter(context), source, output, flush);
      break;
    case SourceKind::Hpgl:
      StreamWindows(HpglEngravingConverter(context), source, output, flush);
      break;
    case SourceKind::Dxf:
      StreamWindows(DxfMillingConverter(context), source, output, flush);
      break;
    case SourceKind::None:
      break;
  }
  AppendPostamble(kind, fields, output);
  flush(output);
  output.clear();
  return true;
}

}  // namespace velkaro
