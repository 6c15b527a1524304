// Where the check beside the classic reading finds nothing and the classic reading completes,
// the full reading writes exactly the classic program and completes too. (A classic reading
// that stops says so itself, with its message; the check does not read every number ahead of
// it to tell where.) The first byte picks the
// layers chosen (bit 0: only layer 0), the rest is the drawing. Beyond that, the check alone
// finds what it finds beside the classic reading, where that reading completes; and the classic
// reading alone does what it does beside the check, which hands it only the lines it acts on.
#include <string>
#include <utility>
#include <vector>

#include "contract.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/error.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "read/checked_reader.h"
#include "read/dxf/classic_dxf.h"
#include "read/dxf/dxf_check.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

struct Ending {
  std::string output;
  std::string message;  // empty: completed
  FindingList findings;
};

void Run(const LineList& source, const Reading& reading, const ReadingOptions& options,
         Ending& ending) {
  LineList output;
  try {
    LineReader lines(source);
    WriteProgram(SourceKind::Dxf, reading, lines, GcodeFields{}, output, ending.findings, {},
                 Controller::Mach3, options);
  } catch (const Error& error) {
    ending.message = error.what();
    if (ending.message.empty()) ending.message = "(empty message)";
  }
  ending.output = output.ToBytes();
}

// The classic reading's operations over the whole list as one window, and where it stopped.
template <typename Reader>
std::pair<std::vector<RecordedOperation>, long long> Operations(const LineList& source,
                                                                Reader& reader,
                                                                RecordingWriter& writer) {
  long long stopped = -1;
  try {
    reader.ReadWindow({&source, 0, source.size(), nullptr});
    reader.Finish();
  } catch (const Error& error) {
    stopped = static_cast<long long>(error.source_line.value_or(0));
  }
  return {writer.operations(), stopped};
}

void ExpectClassicAloneAsBeside(const LineList& source, const ReadingOptions& options) {
  RecordingWriter alone_writer, beside_writer;
  ClassicDxfReader alone(alone_writer);
  FindingList findings;
  CheckedReader<DxfCheck, ClassicDxfReader> beside(
      [&] { return DxfCheck(findings, options.layers); },
      [&] { return ClassicDxfReader(beside_writer); });
  Check(Operations(source, alone, alone_writer) == Operations(source, beside, beside_writer),
        "the classic reading does otherwise beside the check than alone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ReadingOptions options;
  if (data[0] & 1) options.layers = {"0"};
  const LineList source =
      LineList::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const Reading& classic = *ReadingNamed(SourceKind::Dxf, "classic");
  const Reading& full = *ReadingNamed(SourceKind::Dxf, "full");
  ExpectClassicAloneAsBeside(source, options);

  Ending checked;
  Run(source, classic, options, checked);
  if (checked.message.empty()) {
    FindingList alone;
    LineReader lines(source);
    CheckSource(SourceKind::Dxf, lines, options, alone);
    Check(alone.findings() == fuzz::ReadingsOwn(checked.findings),
          "the check alone finds otherwise than beside the classic reading");
  }
  if (!fuzz::ReadingsOwn(checked.findings).empty() || !checked.message.empty()) return 0;

  Ending read_fully;
  Run(source, full, options, read_fully);
  if (read_fully.output != checked.output)
    fuzz::Fail("no finding, but the full reading writes another program",
               fuzz::Excerpt(read_fully.output, 600) + "\n--- classic:\n" +
                   fuzz::Excerpt(checked.output, 600));
  Check(read_fully.message == checked.message, "no finding, but the readings end differently",
        read_fully.message + " / " + checked.message);
  return 0;
}
