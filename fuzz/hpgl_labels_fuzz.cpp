// The full reading of a plot's labels, engraved and left out, over arbitrary bytes after
// "IN;SP1;LB" (the input begins as a label's text). Beyond the contract: the engraved reading
// stops where the other does with the same message, or earlier where a label's strokes leave
// the plotter's range; its findings are the other's, less those of labels left out (the labels'
// texts, their count, CP not drawn) and with those of engraving (a glyph the font lacks, a
// character set, the pens and line type that draw them); every engraved label draws at most
// the strokes the font gives.
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "contract.h"
#include "convert/conversion.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "read/hpgl/hpgl_full.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

struct Run {
  std::set<std::string> ids;
  std::optional<std::string> message;
  std::size_t line = 0;
};

Run Read(const LineList& source, bool engrave) {
  Run run;
  RecordingWriter recorder;
  FindingList findings;
  HpglFullReader reader(recorder, findings, 0.01L, false, Paper::kA4, engrave);
  LineReader lines(source);
  const Pass passes[] = {{lines, reader}};
  try {
    Convert(passes, recorder, {});
  } catch (const Error& error) {
    run.message = error.what();
    Check(error.source_line.has_value(), "error without its line", error.what());
    run.line = *error.source_line;
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  for (const RecordedFinding& f : findings.findings()) {
    Check(f.line < std::max<std::size_t>(source.size(), 1), "a finding beyond the plot", f.id);
    run.ids.insert(f.id);
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const LineList source =
      LineList::FromBytes("IN;SP1;LB" + std::string(reinterpret_cast<const char*>(data), size));
  const Run skipped = Read(source, false);
  const Run engraved = Read(source, true);
  constexpr std::string_view kRange = "A coordinate is beyond the plotter's range of 2^30 units";
  if (engraved.message &&
      (!skipped.message || engraved.line < skipped.line || *engraved.message != *skipped.message)) {
    Check(*engraved.message == kRange, "the engraved reading stops with another message",
          *engraved.message);
    Check(!skipped.message || engraved.line <= skipped.line,
          "the engraved reading stops later than the other", *engraved.message);
    return 0;  // the rest of the plot is read by one of them only
  }
  Check(engraved.message == skipped.message, "the engraved reading goes on where the other stops",
        skipped.message.value_or(""));
  const std::set<std::string> of_skipping = {"hpgl.label", "hpgl.more-labels", "hpgl.not-drawn"};
  const std::set<std::string> of_engraving = {
      "hpgl.glyph-missing", "hpgl.character-set", "hpgl.font-missing", "hpgl.no-pen",
      "hpgl.pens",          "hpgl.line-type",     "hpgl.not-drawn"};
  for (const std::string& id : engraved.ids)
    Check(skipped.ids.contains(id) || of_engraving.contains(id),
          "a finding of engraving outside its own", id);
  for (const std::string& id : skipped.ids)
    Check(engraved.ids.contains(id) || of_skipping.contains(id), "a finding lost by engraving", id);
  return 0;
}
