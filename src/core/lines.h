// Line lists: sources as read from files and outputs as built line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkaro {

// An ordered, 0-indexed list of 8-bit lines without line-end characters. The lines sit in one
// buffer, each followed by its line end, so that a file loads without copying each line and an
// output list is already its own file form (every line followed by CR LF).
//
// Appending writes into room kept at the end of the buffer, so a line costs a few copies and no
// call into the library; buffer() gives that room back first. Like the library's containers,
// a list is for one thread at a time; unlike them, that includes buffer() and ToBytes().
class LineList {
 public:
  LineList() = default;
  LineList(const LineList&) = default;
  LineList& operator=(const LineList&) = default;
  // A list moved from is empty.
  LineList(LineList&& other) noexcept { *this = std::move(other); }
  LineList& operator=(LineList&& other) noexcept {
    if (this == &other) return *this;
    buffer_ = std::move(other.buffer_);
    used_ = std::exchange(other.used_, 0);
    ends_ = std::move(other.ends_);
    text_after_nul_ = std::exchange(other.text_after_nul_, false);
    last_line_unended_ = std::exchange(other.last_line_unended_, false);
    other.buffer_.clear();
    other.ends_.clear();
    return *this;
  }

  // The lines of a file's bytes: a NUL ends the text; CR LF, a lone CR and a lone LF each end a
  // line (so LF CR is two line ends); a final line end opens no further line. No byte-order mark
  // is recognised and every other byte stays as read.
  static LineList FromBytes(std::string bytes);
  // Whether FromBytes cut the text at a NUL that text followed (TextAfterNul): what the file
  // goes on to say is not in the list.
  bool text_after_nul() const { return text_after_nul_; }
  // Whether the bytes' last line had no line end (FromBytes gave it one): a file cut short.
  bool last_line_unended() const { return last_line_unended_; }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

  // Line i, or the empty text for any index at or past the end.
  std::string_view operator[](std::size_t i) const {
    if (i >= ends_.size()) return {};
    const std::size_t begin = i == 0 ? 0 : NextLineStart(ends_[i - 1]);
    return std::string_view(buffer_.data() + begin, ends_[i] - begin);
  }

  // The bytes of the line end that follows `line`, a line of a list as operator[] gives it
  // (not the empty text past the end), while the list is unchanged: 2 for CR LF, 1 for a lone CR
  // or LF (a last line that had none is given CR LF). For readers of data counted in bytes,
  // which line ends cut into lines. It reads the bytes after the line, so that a reader's line
  // loop keeps nothing but the text for it, where asking by the line's index costs the full
  // HPGL reading's loop more (bench/README.md, "Figures behind the code").
  static std::size_t LineEndAfter(std::string_view line) {
    // A line end is in the buffer; after a lone CR come the string's closing NUL or another
    // line, never an LF, so end[1] is there to read.
    const char* const end = line.data() + line.size();
    return end[0] == '\r' && end[1] == '\n' ? 2 : 1;
  }

  // No lines; the memory stays for the next ones.
  void clear() {
    used_ = 0;
    ends_.clear();
    text_after_nul_ = false;
    last_line_unended_ = false;
  }

  void reserve(std::size_t lines, std::size_t bytes);

  // Appends one line made of the pieces joined without separators.
  template <typename... Pieces>
  void Append(const Pieces&... pieces) {
    const std::string_view views[] = {std::string_view(pieces)...};
    std::size_t size = 2;
    for (const std::string_view piece : views) size += piece.size();
    if (buffer_.size() - used_ < size) MakeRoom(size);
    char* p = buffer_.data() + used_;
    for (const std::string_view piece : views) p = CopyPiece(p, piece);
    p[0] = '\r';
    p[1] = '\n';
    used_ += size;
    ends_.push_back(used_ - 2);
  }

  // Appends each argument as a line of its own, as Append(a); Append(b); ... would, at once: for
  // writers of many short lines (a DXF entity is sixteen).
  template <typename... Lines>
  void AppendEach(const Lines&... lines) {
    const std::size_t size = 2 * sizeof...(Lines) + (TextOf(lines).size() + ...);
    if (buffer_.size() - used_ < size) MakeRoom(size);
    char* const base = buffer_.data();
    char* p = base + used_;
    // Unrolled, so that each literal line is copied by moves of its known length.
    ((p = CopyPiece(p, TextOf(lines)), ends_.push_back(static_cast<std::size_t>(p - base)),
      p[0] = '\r', p[1] = '\n', p += 2),
     ...);
    used_ = static_cast<std::size_t>(p - base);
  }

  // The file form: every line followed by CR LF, nothing else. For a list built by Append this
  // is the buffer itself.
  std::string ToBytes() const;
  // Whether the buffer already is the file form (no copy needed to save it).
  bool IsCanonical() const;
  // Every line followed by its line end (CR LF for appended lines).
  const std::string& buffer() const {
    if (buffer_.size() != used_) buffer_.resize(used_);  // gives back the room for appending
    return buffer_;
  }

  // For a reader that walks lines faster than by index: the bytes, every line followed by its
  // line end, and where each line ends (line i is [its start, line_ends()[i]), its start the
  // byte after line i-1's line end). Valid until the list changes.
  std::string_view bytes() const { return {buffer_.data(), used_}; }
  const std::size_t* line_ends() const { return ends_.data(); }

  friend bool operator==(const LineList& a, const LineList& b);

 private:
  friend class LineReader;  // fills a list in place, window after window

  // A literal's length is known where it is written, without looking for its end.
  template <std::size_t N>
  static constexpr std::string_view TextOf(const char (&literal)[N]) {
    return {literal, N - 1};
  }
  template <typename Text>
  static std::string_view TextOf(const Text& text) {
    return std::string_view(text);
  }

  // Copies a piece and returns the end of the copy. Pieces are mostly short, and the library's
  // copy, called for a length known only here, costs more than these few moves.
  static char* CopyPiece(char* to, std::string_view piece) {
    const char* from = piece.data();
    const std::size_t n = piece.size();
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {  // two moves of eight that overlap in the middle
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n != 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
    return to + n;
  }

  std::size_t NextLineStart(std::size_t end) const {
    return end + (buffer_[end] == '\r' && end + 1 < used_ && buffer_[end + 1] == '\n' ? 2 : 1);
  }
  // Makes room for `size` more bytes after the used ones, a little ahead of need: the room is
  // written (the library fills it), and memory written for nothing costs time.
  void MakeRoom(std::size_t size);

  mutable std::string buffer_;  // bytes [0, used_) hold the lines; the rest is room to append
  std::size_t used_ = 0;
  std::vector<std::size_t> ends_;  // end of each line's text; its line end follows
  bool text_after_nul_ = false;
  bool last_line_unended_ = false;
};

// Whether bytes after a NUL that ended a text hold more text: any byte but a NUL, a blank, a tab,
// a line end or ^Z (the end-of-file mark of old systems), with which files are padded.
inline bool TextAfterNul(const char* from, const char* to) {
  for (; from != to; ++from) {
    switch (*from) {
      case '\0':
      case ' ':
      case '\t':
      case '\r':
      case '\n':
      case '\x1A':
        break;
      default:
        return true;
    }
  }
  return false;
}

}  // namespace velkaro
