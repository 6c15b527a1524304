// A source's lines in consecutive windows, for conversions of files of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/lines.h"

namespace velkaro {

// Reads a file, a pipe or a device through one reused buffer and hands its lines out a window
// at a time: the lines are exactly those LoadLines gives (same line ends, the same NUL rule,
// the same errors; a pipe or a device, which may never end, is read only up to a NUL), but only
// about `window_bytes` of them are held at once, and no memory is taken afresh once the first
// window is read. A list in memory is one window.
//
//   LineReader reader(path);
//   while (reader.Next())
//     for (std::size_t i = 0; i < reader.ready(); ++i) use(reader.first_index() + i,
//     reader.window()[i]);
//
// A window holds one line more than it hands out while the file goes on: the next line, for
// converters that look one line ahead. It comes again, first, in the next window. In the last
// window every line is handed out, and reading past it gives the empty text as in a LineList.
// Whether a NUL ends a source's text (the rule of every reading of old) or is a byte of its line
// like any other (a reading that passes over a print job's padding itself).
enum class NulRule : unsigned char { kEndsText, kByte };

class LineReader {
 public:
  static constexpr std::size_t kWindowBytes = 64 * 1024;

  // The file at `path`, opened by the first Next() or Drain(), so that sources read one after
  // the other report their errors in that order.
  explicit LineReader(const std::string& path, std::size_t window_bytes = kWindowBytes);
  // The same, a NUL read by `nul`: as a byte, the whole file (or pipe) is read and
  // text_after_nul() is false.
  LineReader(const std::string& path, NulRule nul, std::size_t window_bytes = kWindowBytes);
  // The lines of a list already in memory, all in one window: a list handed over, or one
  // borrowed, which must outlive the reader.
  explicit LineReader(LineList&& lines);
  explicit LineReader(const LineList& lines);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Moves to the next window; false once every line has been handed out. Raises "Cannot open
  // file "%s". %s" with the full path and the reason when the file cannot be opened or read.
  bool Next();

  const LineList& window() const { return *lines_; }
  std::size_t ready() const { return ready_; }              // lines handed out in this window
  std::size_t first_index() const { return first_index_; }  // file index of the window's first
  // Whether the source is a regular file (or a list): one that ends and can be read again.
  bool regular() const { return regular_; }
  // How far the reading has come: bytes read from the file so far, of `size()` (a regular
  // file's size when opened; 0 for a pipe, a device or a list).
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::uint64_t size() const { return size_; }

  // Hands the lines out again from the first, for a conversion that starts again: a list as it
  // is, a regular file read again from its start (regular()); nothing else can be read again.
  void Rewind();
  // The same, a NUL read by `nul` from now on; false (nothing done) where the source cannot be
  // read again by another rule: a list, whose lines are cut already, or a pipe or a device.
  bool Rewind(NulRule nul);

  // Reads the rest of the text and drops it (a pipe or a device up to a NUL), so that a file
  // that cannot be read to its end fails here, as LoadLines fails on it. Lines already read
  // still come.
  void Drain();

  // Once every line is handed out: whether a NUL ended the text with text after it
  // (TextAfterNul; of a pipe or a device, in the block that held the NUL), which no reading saw;
  // and how many lines were handed out.
  bool text_after_nul() const { return in_memory_ ? lines_->text_after_nul() : text_after_nul_; }
  std::size_t lines_handed() const { return handed_; }
  // Once every line is handed out: whether the last one had no line end (a file cut short).
  bool last_line_unended() const {
    return in_memory_ ? lines_->last_line_unended() : last_line_unended_;
  }

 private:
  void Open();
  bool ReadBlock();           // false at the end of the file
  void DrainAfter(bool nul);  // Drain; after a NUL, telling whether text follows it
  [[noreturn]] void Fail(int error);

  std::string path_;
  int fd_ = -1;
  bool opened_ = false;
  bool regular_ = true;
  std::size_t window_bytes_ = kWindowBytes;
  LineList window_;
  const LineList* lines_ = &window_;  // the window, or the borrowed list
  bool in_memory_ = false;
  std::size_t ready_ = 0;
  std::size_t first_index_ = 0;
  std::size_t cut_ = 0;   // buffer offset where the bytes not yet cut into lines begin
  std::size_t scan_ = 0;  // buffer offset up to which line ends have been looked for
  bool at_end_ = false;   // nothing more to read: end of file, or a NUL ended the text
  bool last_ = false;     // the current window is the last one
  std::uint64_t bytes_read_ = 0;
  std::uint64_t size_ = 0;
  bool text_after_nul_ = false;
  NulRule nul_ = NulRule::kEndsText;
  bool last_line_unended_ = false;
  std::size_t handed_ = 0;  // lines handed out, in every window so far
};

}  // namespace velkaro
