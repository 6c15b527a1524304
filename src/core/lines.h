// Line lists: sources as read from files and outputs as built line by line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

// An ordered, 0-indexed list of 8-bit lines without line-end characters. The lines sit in one
// buffer, each followed by its line end, so that a file loads without copying each line and an
// output list is already its own file form (every line followed by CR LF).
class LineList {
 public:
  LineList() = default;

  // The lines of a file's bytes: a NUL ends the text; CR LF, a lone CR and a lone LF each end a
  // line (so LF CR is two line ends); a final line end opens no further line. No byte-order mark
  // is recognised and every other byte stays as read.
  static LineList FromBytes(std::string bytes);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

  // Line i, or the empty text for any index at or past the end.
  std::string_view operator[](std::size_t i) const {
    if (i >= ends_.size()) return {};
    const std::size_t begin = i == 0 ? 0 : NextLineStart(ends_[i - 1]);
    return std::string_view(buffer_).substr(begin, ends_[i] - begin);
  }

  void clear() {
    buffer_.clear();
    ends_.clear();
  }

  void reserve(std::size_t lines, std::size_t bytes) {
    ends_.reserve(lines);
    buffer_.reserve(bytes);
  }

  // Appends one line made of the pieces joined without separators.
  template <typename... Pieces>
  void Append(const Pieces&... pieces) {
    const std::string_view views[] = {std::string_view(pieces)...};
    std::size_t size = 0;
    for (const std::string_view piece : views) size += piece.size();
    if (size > kJoinedOnStack) {
      for (const std::string_view piece : views) buffer_.append(piece);
      ends_.push_back(buffer_.size());
      buffer_.append("\r\n", 2);
      return;
    }
    // The usual short line is joined on the stack and added in one call: the library's append
    // is not inlined, and a call per piece costs more than copying the piece.
    char line[kJoinedOnStack + 2];
    char* p = line;
    for (const std::string_view piece : views) {
      std::memcpy(p, piece.data(), piece.size());
      p += piece.size();
    }
    p[0] = '\r';
    p[1] = '\n';
    ends_.push_back(buffer_.size() + size);
    buffer_.append(line, size + 2);
  }

  // The file form: every line followed by CR LF, nothing else. For a list built by Append this
  // is the buffer itself.
  std::string ToBytes() const;
  // Whether the buffer already is the file form (no copy needed to save it).
  bool IsCanonical() const;
  const std::string& buffer() const { return buffer_; }

  friend bool operator==(const LineList& a, const LineList& b);

 private:
  friend class LineReader;  // fills a list in place, window after window
  static constexpr std::size_t kJoinedOnStack = 126;

  std::size_t NextLineStart(std::size_t end) const {
    return end + (buffer_[end] == '\r' && end + 1 < buffer_.size() && buffer_[end + 1] == '\n' ? 2 : 1);
  }

  std::string buffer_;
  std::vector<std::size_t> ends_;  // end of each line's text; its line end follows
};

}  // namespace velkaro
