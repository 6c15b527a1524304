// Create G-code over arbitrary source bytes, for the kind this target is built for
// (VELKARO_FUZZ_KIND: Excellon, Hpgl or Dxf).
#include <string>

#include "contract.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/lines.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

constexpr SourceKind kKind = SourceKind::VELKARO_FUZZ_KIND;

bool StartsWithPreamble(const LineList& out, const GcodeFields& fields) {
  return out.size() >= 4 && out[0] == "%" && out[1] == "G90" && out[2] == "M3 S8000" &&
         out[3] == "G1 F" + fields.feed;
}

bool EndsWithPostamble(const LineList& out, const GcodeFields& fields) {
  const std::size_t n = out.size();
  if (n < 6 || out[n - 2] != "M5" || out[n - 1] != "M30") return false;
  if (kKind != SourceKind::Dxf) return true;
  return n >= 8 && out[n - 4] == "G0 Z" + fields.zup && out[n - 3] == "G0 X0 Y0";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const LineList source = LineList::FromBytes(std::string(bytes));
  GcodeFields fields;
  fields.zdown = std::string(DefaultZdown(kKind));

  LineList output;
  output.Append("text the user typed");  // a run replaces whatever the output held
  fuzz::CheckedProgress progress;
  bool completed = false;
  try {
    completed = RunGcodeJob(kKind, source, fields, output, &progress);
    Check(completed, "a run of a real kind reported nothing done");
  } catch (const Error& error) {
    fuzz::CheckConversionError(error, fuzz::kFloatText | fuzz::kArithmetic);
    Check(error.source_line.has_value() && *error.source_line < source.size(),
          "error without its source line", error.what());
    Check(progress.position == *error.source_line, "progress does not stand at the failing line");
    Check(output[output.size() - 1] != "M30", "a stopped run wrote the postamble");
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  Check(progress.maximum_set && progress.maximum == source.size(),
        "progress maximum is not the line count");
  Check(StartsWithPreamble(output, fields), "output does not start with the preamble");
  if (completed) {
    Check(EndsWithPostamble(output, fields), "a completed run lacks the postamble");
    Check(progress.position == 0, "progress not back at 0 after the run");
  }
  fuzz::CheckFileForm(output);

  // A second run over the same source gives the same program: no state leaks between runs.
  LineList second;
  try {
    RunGcodeJob(kKind, source, fields, second, nullptr);
  } catch (const Error&) {
  }
  Check(second == output, "a second run gave another output");
  return 0;
}
