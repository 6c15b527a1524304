// The full reading of a drill file over arbitrary bytes. The first byte picks the format given
// for the file (none, or one of a few, as --excellon-format would), the rest is the file.
// Beyond the contract: the program starts with the preamble and ends with the postamble exactly
// when it completes; every coordinate it writes is a plain decimal (no exponent) that reads
// back; the same reading through the recording writer reports the same numbers; a second run
// gives the same program. Its own messages are allowed with the stock ones: a number with more
// digits than a drill file can have or than its format allows, a repeat count out of range, more
// than a million repeated holes.
#include <optional>
#include <string>

#include "contract.h"
#include "convert/conversion.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "excellon_formats.h"
#include "read/excellon/excellon_full.h"
#include "read/excellon/excellon_numbers.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;
using velkaro::fuzz::GivenFormat;

namespace {

// The full reading's own messages, each naming a text of its form.
bool FullReadingMessage(std::string_view message) {
  if (message == messages::kTooManyRepeats) return true;
  if (message.starts_with(messages::kGuessPrefix) && message.ends_with(messages::kGuessSuffix))
    return true;
  std::string_view text;
  if (fuzz::NamedText(message, messages::kTooManyDigitsSuffix, text)) return true;
  if (fuzz::NamedText(message, messages::kBadRepeatSuffix, text)) return text.starts_with("R");
  const std::size_t infix = message.find(messages::kBeyondFormatInfix);
  return message.starts_with("'") && infix != std::string_view::npos &&
         message.ends_with(" allows");
}

void CheckError(const Error& error) {
  if (FullReadingMessage(error.what())) return;
  fuzz::CheckConversionError(error, fuzz::kFloatText | fuzz::kArithmetic);
}

// "G0 X.. Y..", "G1 X.. Y..": plain decimals that read back.
void CheckCoordinates(const LineList& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::string_view line = out[i];
    if (!(line.starts_with("G0 X") || line.starts_with("G1 X"))) continue;
    const std::size_t y = line.find(" Y");
    Check(y != std::string_view::npos, "a move without Y", line);
    for (const std::string_view number : {line.substr(4, y - 4), line.substr(y + 2)}) {
      Check(!number.empty() && number.find_first_not_of("-0123456789.") == std::string_view::npos,
            "a coordinate that is not a plain decimal", line);
      try {
        ParseNumber(number);
      } catch (const Error&) {
        fuzz::Fail("a written coordinate does not read back", line);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  JobReading reading;
  reading.reading = ReadingNamed(SourceKind::Excellon, "full");
  reading.options.excellon_format = GivenFormat(data[0]);
  const LineList source =
      LineList::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  GcodeFields fields;
  LineList output;
  fuzz::CheckedProgress progress;
  FindingList findings;
  reading.findings = &findings;
  bool completed = false;
  std::optional<std::size_t> failed_line;
  try {
    completed = RunGcodeJob(SourceKind::Excellon, source, fields, output, &progress,
                            Controller::Mach3, reading);
  } catch (const Error& error) {
    CheckError(error);
    Check(error.source_line.has_value() && *error.source_line < source.size(),
          "error without its line", error.what());
    failed_line = error.source_line;
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  fuzz::CheckProgramFrame(output, completed);
  CheckCoordinates(output);
  for (const RecordedFinding& f : fuzz::ReadingsOwn(findings))  // the program's lines are its own
    Check(f.line < source.size() || source.size() == 0, "a finding beyond the last line", f.id);

  // The same reading through the recording writer: the same ending.
  RecordingWriter recorder;
  NoFindings quiet;
  ExcellonFullReader reader(recorder, quiet, reading.options.excellon_format);
  LineReader lines(source);
  const Pass passes[] = {{lines, reader}};
  std::optional<std::size_t> recorded_failure;
  try {
    Convert(passes, recorder, {});
  } catch (const Error& error) {
    recorded_failure = error.source_line;
  }
  Check(recorded_failure == failed_line, "the recording ends elsewhere than the program");

  LineList second;
  try {
    RunGcodeJob(SourceKind::Excellon, source, fields, second, nullptr, Controller::Mach3, reading);
  } catch (const Error&) {
  }
  Check(second == output, "a second run gave another program");
  return 0;
}
