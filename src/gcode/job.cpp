#include "gcode/job.h"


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

bool RunGcodeJob(SourceKind kind, const LineList& source, const GcodeFields& fields,
                 LineList& output, Progress* progress) {
  if (kind == SourceKind::None) return false;
  const std::size_t count = source.size();
  if (progress) progress->SetMaximum(count);
  output.clear();
  // Room for the usual growth of a program over its source, so appending rarely reallocates.
  output.reserve(count * 2 + 16, source.buffer().size() * 2 + 256);
  output.Append("%");
  output.Append("G90");
  output.Append("M3 S8000");
  output.Append("G1 F", fields.feed);

  const JobContext context{source, output, fields};
  const auto converter = MakeConverter(kind, context);
  converter->Start();
  ForEachLine(source, progress,
              [&](std::size_t index, std::string_view line) { converter->ProcessLine(index, line); });

  if (kind == SourceKind::Dxf) {
    output.Append("G0 Z", fields.zup);
    output.Append("G0 X0 Y0");
  }
  output.Append("M5");
  output.Append("M30");
  if (progress) progress->SetPosition(0);
  return true;
}

}  // namespace velkaro
