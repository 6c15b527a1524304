// The full reading of a drawing over arbitrary bytes. The first byte picks the options (bit 0:
// only layer 0 chosen; bits 1 and 2: the tolerance, 0.01, 0.0001, 1 or 10 mm), the rest is the
// drawing. Beyond the contract: the program starts with the preamble and ends with the
// postamble exactly when it completes; every number it writes is a plain decimal that reads
// back, and no radius is zero; a second run gives the same program. Its own messages are allowed
// with the stock ones: a binary drawing, a line where a group code belongs, a coordinate beyond
// 10^9 mm, blocks expanding beyond 2,000,000 entities.
#include <optional>
#include <string>

#include "contract.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/lines.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

bool FullReadingMessage(std::string_view message) {
  return message.starts_with("This is a binary DXF drawing") ||
         message.ends_with(
             "' stands where a DXF group code belongs: the file is not an ASCII DXF "
             "drawing, or it is damaged here") ||
         message.starts_with("A coordinate beyond 10^9 mm") ||
         message.starts_with("The drawing's blocks expand to more than 2,000,000 entities");
}

// Every X, Y and R word: a plain decimal that reads back; R never zero.
void CheckNumbers(const LineList& out) {
  for (std::size_t i = 4; i < out.size(); ++i) {
    const std::string_view line = out[i];
    std::size_t at = 0;
    while ((at = line.find_first_of("XYR", at)) != std::string_view::npos) {
      const char word = line[at];
      std::size_t end = line.find(' ', at);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view number = line.substr(at + 1, end - at - 1);
      Check(!number.empty() && number.find_first_not_of("-0123456789.") == std::string_view::npos,
            "a number that is not a plain decimal", line);
      Extended value = 0;
      try {
        value = ParseNumber(number);
      } catch (const Error&) {
        fuzz::Fail("a written number does not read back", line);
      }
      if (word == 'R') Check(value > 0, "a radius of nothing or less", line);
      at = end;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  JobReading reading;
  reading.reading = ReadingNamed(SourceKind::Dxf, "full");
  if (data[0] & 1) reading.options.layers = {"0"};
  constexpr Extended kTolerances[] = {0.01L, 0.0001L, 1, 10};
  reading.options.tolerance = kTolerances[(data[0] >> 1) & 3];
  const LineList source =
      LineList::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  GcodeFields fields;
  LineList output;
  fuzz::CheckedProgress progress;
  FindingList findings;
  reading.findings = &findings;
  bool completed = false;
  try {
    completed =
        RunGcodeJob(SourceKind::Dxf, source, fields, output, &progress, Controller::Mach3, reading);
  } catch (const Error& error) {
    if (!FullReadingMessage(error.what())) fuzz::CheckConversionError(error, fuzz::kAllConversion);
    Check(error.source_line.has_value() && *error.source_line < source.size(),
          "error without its line", error.what());
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  fuzz::CheckProgramFrame(output, completed);
  CheckNumbers(output);
  for (const RecordedFinding& f : fuzz::ReadingsOwn(findings))  // the program's lines are its own
    Check(f.line < source.size() || source.size() == 0, "a finding beyond the last line", f.id);

  LineList second;
  try {
    RunGcodeJob(SourceKind::Dxf, source, fields, second, nullptr, Controller::Mach3, reading);
  } catch (const Error&) {
  }
  Check(second == output, "a second run gave another program");
  return 0;
}
