// A plot sent as a print job, over arbitrary bytes read from a file with NULs as bytes (the full
// reading's rule): the reading completes or stops with one of its messages, and NUL padding
// before the job (the input's first byte tells how much, on the first line) changes nothing:
// the same operations, findings and error, the usual line read on its short path or not.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "contract.h"
#include "convert/conversion.h"
#include "core/line_reader.h"
#include "read/hpgl/hpgl_full.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

struct Outcome {
  std::vector<std::string> operations, findings;
  std::string error;
};

Outcome Read(const std::string& bytes) {
  static const std::string path = "/tmp/velkaro-fuzz-print-job-" + std::to_string(::getpid());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Outcome outcome;
  RecordingWriter recorder;
  FindingList findings;
  HpglFullReader reader(recorder, findings, 0.01L, false);
  LineReader lines(path, NulRule::kByte);
  const Pass passes[] = {{lines, reader}};
  try {
    Convert(passes, recorder, {});
  } catch (const Error& error) {
    outcome.error = error.what();
    if (error.source_line) outcome.error += "@" + std::to_string(*error.source_line);
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  outcome.operations = recorder.Described();
  for (const RecordedFinding& f : findings.findings())
    outcome.findings.push_back(f.id + "@" + std::to_string(f.line));
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string job(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome plain = Read(job);
  const Outcome padded = Read(std::string(data[0], '\0') + job);
  Check(plain.operations == padded.operations, "NUL padding changes the operations");
  Check(plain.findings == padded.findings, "NUL padding changes the findings");
  Check(plain.error == padded.error, "NUL padding changes the error", padded.error);
  return 0;
}
