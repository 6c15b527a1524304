// The classic reading of a plot beside its check (hpgl::ClassicProgram and ClassicDrawing:
// CheckedReader<HpglCheck, ClassicHpglReader>) does exactly what the classic reading alone
// does: the same operations, and a stop at the same line with the same message. The check
// only looks. Byte 0 picks the rules (bit 0: the drawing's) and the windows (the other bits: 0
// one window of the whole plot, else 1 + 8 * n bytes a window, so that lines, look-ahead lines
// and CR LF pairs fall across window edges); the rest is the plot.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract.h"
#include "core/error.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "ops/findings.h"
#include "read/hpgl/classic_hpgl.h"
#include "read/hpgl/hpgl.h"
#include "write/recording_writer.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// A file whose content each run replaces, read in windows by path as the command line reads.
class ScratchFile {
 public:
  ScratchFile() : fd_(memfd_create("hpgl_same", 0)) {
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
  std::vector<RecordedOperation> operations;
  std::optional<std::string> message;
  std::optional<std::size_t> line;
};

Ending Read(Reader& reader, const RecordingWriter& writer, LineReader& lines) {
  Ending ending;
  try {
    while (lines.Next())
      reader.ReadWindow({&lines.window(), lines.first_index(), lines.ready(), nullptr});
    reader.Finish();
  } catch (const Error& error) {
    ending.message = error.what();
    ending.line = error.source_line;
  }
  ending.operations = writer.operations();
  return ending;
}

template <typename MakeLines>
void ExpectSame(ClassicRules rules, MakeLines&& make_lines) {
  RecordingWriter alone_writer, beside_writer;
  ClassicCursor cursor;
  ClassicHpglReader alone(alone_writer, rules, cursor);
  auto alone_lines = make_lines();
  const Ending classic = Read(alone, alone_writer, *alone_lines);

  FindingList findings;
  ReaderLink link;
  const std::unique_ptr<Reader> beside = rules == ClassicRules::Program
                                             ? hpgl::ClassicProgram(beside_writer, findings, link)
                                             : hpgl::ClassicDrawing(beside_writer, findings, link);
  auto beside_lines = make_lines();
  const Ending checked = Read(*beside, beside_writer, *beside_lines);

  Check(checked.operations == classic.operations,
        "the classic reading does otherwise beside the check than alone");
  Check(checked.message == classic.message, "the classic reading ends otherwise beside the check",
        checked.message.value_or("(completed)") + " / " + classic.message.value_or("(completed)"));
  Check(checked.line == classic.line, "the classic reading stops at another line beside the check");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static ScratchFile file;
  const ClassicRules rules = data[0] & 1 ? ClassicRules::Drawing : ClassicRules::Program;
  const std::size_t window_bytes = data[0] >> 1 == 0 ? 0 : 1 + 8 * (data[0] >> 1);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (window_bytes == 0) {
    const LineList source = LineList::FromBytes(bytes);
    ExpectSame(rules, [&] { return std::make_unique<LineReader>(source); });
  } else {
    const std::string& path = file.Holding(bytes);
    ExpectSame(rules, [&] { return std::make_unique<LineReader>(path, window_bytes); });
  }
  return 0;
}
