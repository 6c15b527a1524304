// Where the check beside the classic reading finds nothing, the full reading writes exactly
// the classic program (or drawing), and stops where it stops with the same message. The first
// byte picks the program or the drawing (bit 0) and the format given (bits 1 to 3, as in the
// excellon_full target); the rest is the drill file. Beyond that, the check alone finds what it
// finds beside the classic reading, where that reading completes.
#include <optional>
#include <string>

#include "contract.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "excellon_formats.h"
#include "read/excellon/excellon_numbers.h"

using namespace velkaro;
using velkaro::fuzz::Check;
using velkaro::fuzz::GivenFormat;

namespace {

struct Ending {
  std::string output;
  std::string message;  // empty: completed
  std::optional<std::size_t> line;
  FindingList findings;
};

void Run(const LineList& source, bool drawing, const Reading& reading,
         const ReadingOptions& options, Ending& ending) {
  LineList output;
  try {
    if (drawing) {
      LineReader plot(LineList::FromBytes("\r\n")), drill(source);
      WriteDrawing(plot, &drill, output, ending.findings, {}, nullptr, &reading, options);
    } else {
      LineReader lines(source);
      WriteProgram(SourceKind::Excellon, reading, lines, GcodeFields{}, output, ending.findings, {},
                   Controller::Mach3, options);
    }
  } catch (const Error& error) {
    ending.message = error.what();
    ending.line = error.source_line;
    if (ending.message.empty()) ending.message = "(empty message)";
  }
  ending.output = output.ToBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool drawing = data[0] & 1;
  ReadingOptions options;
  options.excellon_format = GivenFormat(data[0] >> 1);
  const LineList source =
      LineList::FromBytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const Reading& classic = *ReadingNamed(SourceKind::Excellon, "classic");
  const Reading& full = *ReadingNamed(SourceKind::Excellon, "full");

  Ending checked;
  Run(source, drawing, classic, options, checked);
  if (checked.message.empty() && !drawing) {
    FindingList alone;
    LineReader lines(source);
    CheckSource(SourceKind::Excellon, lines, options, alone);
    Check(alone.findings() == fuzz::ReadingsOwn(checked.findings),
          "the check alone finds otherwise than beside the classic reading");
  }
  const std::vector<RecordedFinding> own = fuzz::ReadingsOwn(checked.findings);
  for (const RecordedFinding& f : own)
    Check(f.source == (drawing ? 1u : 0u), "a finding of another source", f.id);
  if (!own.empty()) return 0;

  Ending read_fully;
  Run(source, drawing, full, options, read_fully);
  // The full reading's own refusal to guess: where no units are stated and the inches it would
  // assume make no board or no drill (a drill defined and never used is no departure of the
  // holes), it stops where the classic reading, which takes millimetres, writes on.
  if (read_fully.message.starts_with(messages::kGuessPrefix) &&
      read_fully.message.ends_with(messages::kGuessSuffix))
    return 0;
  if (read_fully.output != checked.output)
    fuzz::Fail("no finding, but the full reading writes another program",
               fuzz::Excerpt(read_fully.output, 600) + "\n--- classic:\n" +
                   fuzz::Excerpt(checked.output, 600));
  Check(read_fully.message == checked.message, "no finding, but the readings end differently",
        read_fully.message + " / " + checked.message);
  Check(read_fully.line == checked.line, "no finding, but the readings stop at different lines");
  return 0;
}
