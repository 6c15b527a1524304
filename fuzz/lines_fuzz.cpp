// Loading a line list from bytes, in memory and from a file, against a plain reference reading
// of the file form.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "contract.h"
#include "core/file_io.h"
#include "core/lines.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

// The file form read one byte at a time: a NUL ends the text; CR LF, a lone CR and a lone LF
// each end a line; nothing after the last line end forms a line. Lines are views of the input.
std::vector<std::string_view> ReferenceLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(bytes.substr(begin, i - begin));
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < bytes.size()) lines.push_back(bytes.substr(begin));
  return lines;
}

void CheckLines(const LineList& list, const std::vector<std::string_view>& expected,
                std::string_view bytes) {
  Check(list.size() == expected.size(), "line count differs from the reference", bytes);
  Check(list.empty() == expected.empty(), "empty() disagrees with the line count", bytes);
  for (std::size_t i = 0; i < expected.size(); ++i)
    Check(list[i] == expected[i], "a line differs from the reference", bytes);
  Check(list[expected.size()].empty() && list[expected.size() + 7].empty(),
        "reading past the end is not the empty text", bytes);
}

// One file whose content each run replaces; its /proc path goes through the ordinary loader.
const std::string& FilePath(int& fd) {
  static int file = -1;
  static std::string path;
  if (file < 0) {
    file = memfd_create("velkaro-fuzz-lines", 0);
    Check(file >= 0, "memfd_create failed");
    path = "/proc/self/fd/" + std::to_string(file);
  }
  fd = file;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> expected = ReferenceLines(bytes);

  const LineList list = LineList::FromBytes(std::string(bytes));
  CheckLines(list, expected, bytes);

  // The saved form: every line followed by CR LF, and it loads back as the same lines.
  std::string joined;
  for (const auto& line : expected) joined.append(line).append("\r\n");
  Check(list.ToBytes() == joined, "file form differs from the lines joined with CR LF", bytes);
  const LineList again = LineList::FromBytes(list.ToBytes());
  Check(again == list && again.IsCanonical(), "file form does not load back", bytes);

  // A list built by appending is already its own file form and equals the loaded one.
  LineList built;
  for (const auto& line : expected) built.Append(line);
  Check(built == list && built.IsCanonical() && built.buffer() == joined, "appended list differs",
        bytes);
  built.clear();
  Check(built.size() == 0 && built[0].empty() && built.ToBytes().empty(), "clear left lines",
        bytes);

  // Through a real file: the same lines. Each load takes a fresh block of a megabyte, which is
  // slow under the sanitizers, so only one input length in eight goes this way.
  if (size % 8 != 0) return 0;
  int fd = -1;
  const std::string& path = FilePath(fd);
  Check(::ftruncate(fd, 0) == 0 && ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
        "could not write the input file");
  CheckLines(LoadLines(path), expected, bytes);
  return 0;
}
