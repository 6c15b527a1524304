// The full reading of a plot over arbitrary bytes, for the program and, with arcs as chords, for
// the drawing. Beyond the contract: the program starts with the preamble and ends with the
// postamble exactly when it completes; every coordinate and radius it writes is a plain decimal
// that reads back; the drawing's reading ends where the program's does, or later (it draws no
// arcs, so it never fails on one). Its own messages are allowed with the stock ones.
#include <optional>
#include <string>

#include "contract.h"
#include "convert/conversion.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "read/hpgl/hpgl_full.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// The full reading's own messages.
bool FullReadingMessage(std::string_view m) {
  constexpr std::string_view kWhole[] = {
      "An HPGL number is longer than 40 characters",
      "A coordinate is beyond the plotter's range of 2^30 units",
      "SC with an empty range: its minimum and maximum are the same",
      "SC with a factor of 0",
      "SC scales to P1 and P2 that are the same",
      "SC of a type other than 0, 1 or 2",
      "RO with an angle other than 0, 90, 180 or 270",
      "An encoded number (PE) has more than 8 digits",
      "PE with more than 26 fraction bits",
      "A curve would need more than a million lines within the tolerance given",
  };
  for (const std::string_view whole : kWhole)
    if (m == whole) return true;
  if (m.starts_with("SC with ") && m.ends_with(" values: it takes 0, 4, 5 or 7")) return true;
  return m.starts_with("'") && (m.ends_with("' is not a number an HPGL plot can hold") ||
                                m.ends_with("' is beyond the plotter's range"));
}

// "G0 X.. Y..", "G1 X.. Y..", "G2|G3 X.. Y.. R..": plain decimals that read back.
void CheckNumbers(const LineList& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::string_view line = out[i];
    if (!(line.starts_with("G0 X") || line.starts_with("G1 X") || line.starts_with("G2 X") ||
          line.starts_with("G3 X")))
      continue;
    std::size_t at = 3;
    while (at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      const std::string_view number = line.substr(at + 1, end - at - 1);
      Check(!number.empty() && number.find_first_not_of("-0123456789.") == std::string_view::npos,
            "a number that is not a plain decimal", line);
      try {
        ParseNumber(number);
      } catch (const Error&) {
        fuzz::Fail("a written number does not read back", line);
      }
      at = end + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  JobReading reading;
  reading.reading = ReadingNamed(SourceKind::Hpgl, "full");
  const LineList source =
      LineList::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
  GcodeFields fields;
  LineList output;
  fuzz::CheckedProgress progress;
  FindingList findings;
  reading.findings = &findings;
  bool completed = false;
  std::optional<std::size_t> failed_line;
  try {
    completed = RunGcodeJob(SourceKind::Hpgl, source, fields, output, &progress, Controller::Mach3,
                            reading);
  } catch (const Error& error) {
    if (!FullReadingMessage(error.what()))
      fuzz::CheckConversionError(error, fuzz::kFloatText | fuzz::kArithmetic);
    Check(error.source_line.has_value() &&
              *error.source_line < std::max<std::size_t>(source.size(), 1),
          "error without its line", error.what());
    failed_line = error.source_line;
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  fuzz::CheckProgramFrame(output, completed);
  CheckNumbers(output);

  // The drawing's reading: arcs as chords.
  RecordingWriter recorder;
  NoFindings quiet;
  HpglFullReader reader(recorder, quiet, 0.01L, true);
  LineReader lines(source);
  const Pass passes[] = {{lines, reader}};
  std::optional<std::size_t> drawing_failure;
  try {
    Convert(passes, recorder, {});
  } catch (const Error& error) {
    if (!FullReadingMessage(error.what()))
      fuzz::CheckConversionError(error, fuzz::kFloatText | fuzz::kArithmetic);
    drawing_failure = error.source_line;
  }
  if (!failed_line) Check(!drawing_failure, "the drawing fails where the program does not");
  for (const RecordedOperation& op : recorder.operations())
    Check(op.kind != OperationKind::Arc, "an arc in the drawing's reading", op.Describe());
  return 0;
}
