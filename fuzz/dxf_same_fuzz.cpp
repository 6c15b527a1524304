// Where the check beside the classic reading finds nothing and the classic reading completes,
// the full reading writes exactly the classic program and completes too. (A classic reading
// that stops says so itself, with its message; the check does not read every number ahead of
// it to tell where.) The first byte picks the
// layers chosen (bit 0: only layer 0), the rest is the drawing. Beyond that, the check alone
// finds what it finds beside the classic reading, where that reading completes.
#include <string>

#include "contract.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/line_reader.h"
#include "core/lines.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ReadingOptions options;
  if (data[0] & 1) options.layers = {"0"};
  const LineList source =
      LineList::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const Reading& classic = *ReadingNamed(SourceKind::Dxf, "classic");
  const Reading& full = *ReadingNamed(SourceKind::Dxf, "full");

  Ending checked;
  Run(source, classic, options, checked);
  if (checked.message.empty()) {
    FindingList alone;
    LineReader lines(source);
    CheckSource(SourceKind::Dxf, lines, options, alone);
    Check(alone.findings() == checked.findings.findings(),
          "the check alone finds otherwise than beside the classic reading");
  }
  if (!checked.findings.empty() || !checked.message.empty()) return 0;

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
