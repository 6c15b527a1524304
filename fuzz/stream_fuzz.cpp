// The window-by-window conversions of velkaro-cli against the plain ones over the same bytes:
// LineReader against LineList::FromBytes, WriteProgram and WriteDrawing over files read in small
// windows (the output handed on and emptied after each window) against RunGcodeJob and
// WriteDrawing over the line lists must give the same lines, the same error at the same source
// line.
//
// Byte 0 picks what runs (lines, Excellon, HPGL, DXF, drawing), byte 1 the window size (small,
// so that lines, look-ahead lines and CR LF pairs fall across window edges); the rest is the
// source. For the drawing it is split at its first NUL into plot and drill file, as in the
// drawing target.
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "contract.h"
#include "convert/conversion.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "ops/findings.h"
#include "read/reader.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// A file whose content each run replaces, reached by path as the command line reaches files.
class ScratchFile {
 public:
  explicit ScratchFile(const char* name) : fd_(memfd_create(name, 0)) {
    Check(fd_ >= 0, "memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& Holding(std::string_view bytes) {
    Check(::ftruncate(fd_, 0) == 0 &&
              ::pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
          "could not write the scratch file");
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

struct Ending {
  LineList lines;  // everything written: handed on after each window, and what was left
  std::optional<std::string> message;
  std::optional<std::size_t> source_line;
  DrawingPass pass = DrawingPass::Plot;
};

void CheckSame(const Ending& plain, const Ending& streamed, std::string_view what) {
  Check(plain.message == streamed.message, what, streamed.message.value_or("(no error)"));
  Check(plain.source_line == streamed.source_line, what, "another failing line");
  Check(plain.pass == streamed.pass, what, "another failing pass");
  Check(plain.lines == streamed.lines, what, "other lines");
}

void CheckLineReader(std::string_view bytes, std::size_t window_bytes, const std::string& path) {
  const LineList plain = LineList::FromBytes(std::string(bytes));
  LineReader reader(path, window_bytes);
  std::size_t handed_out = 0;
  while (reader.Next()) {
    Check(reader.first_index() == handed_out, "a window starts at another line");
    Check(reader.ready() != 0, "a window hands out no line");
    for (std::size_t i = 0; i < reader.ready(); ++i)
      Check(reader.window()[i] == plain[handed_out + i], "a line differs from LoadLines'", bytes);
    // The look-ahead line is the next line of the file, or the empty text past the end.
    Check(reader.window()[reader.ready()] == plain[handed_out + reader.ready()],
          "the look-ahead line differs", bytes);
    handed_out += reader.ready();
  }
  Check(handed_out == plain.size(), "the windows hand out another number of lines", bytes);
  Check(!reader.Next(), "a window after the last one");
}

// Runs a conversion into an output list that is handed on and emptied after each window, as
// velkaro-cli writes its result, and keeps every line in the ending: those handed on, then
// those left when an error stopped it.
template <typename Run>
Ending Capture(Run&& run) {
  Ending ending;
  LineList part;
  ConversionOptions options;
  options.after_window = [&] {
    for (std::size_t i = 0; i < part.size(); ++i) ending.lines.Append(part[i]);
    part.clear();
  };
  try {
    run(part, options);
  } catch (const Error& error) {
    ending.message = error.what();
    ending.source_line = error.source_line;
  }
  for (std::size_t i = 0; i < part.size(); ++i) ending.lines.Append(part[i]);
  return ending;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned mode = data[0] % 5;
  const std::size_t window_bytes = 1 + std::size_t{data[1]} * 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  static ScratchFile first("velkaro-fuzz-plot"), second("velkaro-fuzz-drill");

  if (mode == 0) {
    CheckLineReader(bytes, window_bytes, first.Holding(bytes));
    return 0;
  }
  if (mode <= 3) {
    const SourceKind kind = mode == 1   ? SourceKind::Excellon
                            : mode == 2 ? SourceKind::Hpgl
                                        : SourceKind::Dxf;
    GcodeFields fields;
    fields.zdown = std::string(DefaultZdown(kind));
    const LineList source = LineList::FromBytes(std::string(bytes));
    const Ending plain = Capture(
        [&](LineList& out, const ConversionOptions&) { RunGcodeJob(kind, source, fields, out); });
    const std::string& path = first.Holding(bytes);
    const Ending streamed = Capture([&](LineList& out, const ConversionOptions& options) {
      LineReader reader(path, window_bytes);
      NoFindings findings;
      WriteProgram(kind, KindInfoOf(kind)->readings[0], reader, fields, out, findings, options);
    });
    CheckSame(plain, streamed, "WriteProgram over a file differs from RunGcodeJob");
    return 0;
  }
  const std::size_t split = bytes.find('\0');
  const std::string_view plot_bytes = bytes.substr(0, split);
  const bool has_drill = split != std::string_view::npos;
  const std::string_view drill_bytes = has_drill ? bytes.substr(split + 1) : std::string_view();
  const LineList plot = LineList::FromBytes(std::string(plot_bytes));
  const LineList drill = LineList::FromBytes(std::string(drill_bytes));
  DrawingPass plain_pass = DrawingPass::Plot, streamed_pass = DrawingPass::Plot;
  Ending plain = Capture([&](LineList& out, const ConversionOptions&) {
    WriteDrawing(plot, has_drill ? &drill : nullptr, out, nullptr, &plain_pass);
  });
  const std::string& plot_path = first.Holding(plot_bytes);
  const std::string& drill_path = second.Holding(drill_bytes);
  Ending streamed = Capture([&](LineList& out, const ConversionOptions& options) {
    LineReader plot_reader(plot_path, window_bytes), drill_reader(drill_path, window_bytes);
    NoFindings findings;
    WriteDrawing(plot_reader, has_drill ? &drill_reader : nullptr, out, findings, options,
                 &streamed_pass);
  });
  plain.pass = plain.message ? plain_pass : DrawingPass::Plot;
  streamed.pass = streamed.message ? streamed_pass : DrawingPass::Plot;
  CheckSame(plain, streamed, "WriteDrawing over files differs from WriteDrawing over lists");
  return 0;
}
