#include "core/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/file_io.h"
#include "core/line_ends.h"

namespace velkaro {

namespace {
constexpr std::size_t kSmallestBlock = 64 * 1024;
}  // namespace

LineReader::LineReader(const std::string& path, std::size_t window_bytes)
    : path_(path), window_bytes_(std::max<std::size_t>(window_bytes, 1)) {}

LineReader::LineReader(const std::string& path, NulRule nul, std::size_t window_bytes)
    : LineReader(path, window_bytes) {
  nul_ = nul;
}

LineReader::LineReader(LineList&& lines)
    : opened_(true), window_(std::move(lines)), in_memory_(true), at_end_(true) {}

LineReader::LineReader(const LineList& lines)
    : opened_(true), lines_(&lines), in_memory_(true), at_end_(true) {}

void LineReader::Open() {
  opened_ = true;
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) Fail(errno);
  struct stat info {};
  regular_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  if (regular_) size_ = static_cast<std::uint64_t>(info.st_size);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

void LineReader::Fail(int error) {
  throw Error(messages::CannotOpen(FullPath(path_), std::strerror(error)));
}

bool LineReader::Next() {
  if (last_) {
    ready_ = 0;
    return false;
  }
  if (in_memory_) {  // one window
    last_ = true;
    ready_ = handed_ = lines_->size();
    return ready_ != 0;
  }
  if (!opened_) Open();
  std::string& buffer = window_.buffer_;
  std::vector<std::size_t>& ends = window_.ends_;
  buffer.resize(window_.used_);  // the reader alone fills this list: no room is kept
  first_index_ += ready_;

  // Keep the look-ahead line, when there is one, and the bytes not yet cut into lines.
  const bool look_ahead = ready_ < ends.size();
  const std::size_t keep =
      !look_ahead   ? cut_
      : ready_ == 0 ? 0
                    : detail::AfterLineEnd(buffer.data(), ends[ready_ - 1], buffer.size());
  const std::size_t look_ahead_end = look_ahead ? ends.back() - keep : 0;
  buffer.erase(0, keep);
  ends.clear();
  if (look_ahead) ends.push_back(look_ahead_end);
  cut_ -= keep;
  scan_ -= keep;

  // Read until the window is full and hands out at least one line while the file goes on.
  while (!at_end_ && (buffer.size() < window_bytes_ || ends.size() < 2)) {
    if (!ReadBlock()) at_end_ = true;
    const char* const data = buffer.data();
    const std::size_t size = buffer.size();
    std::size_t limit = size;
    if (!at_end_ && limit > scan_ && data[limit - 1] == '\r') --limit;  // an LF may follow it
    const std::size_t found = ends.size();
    detail::ForEachLineEnd(data, scan_, limit, [&](std::size_t end) { ends.push_back(end); });
    if (ends.size() != found) cut_ = detail::AfterLineEnd(data, ends.back(), size);
    scan_ = limit;
  }
  if (at_end_ && cut_ < buffer.size()) {  // the last line has no line end: give it one
    last_line_unended_ = true;
    ends.push_back(buffer.size());
    buffer.append("\r\n", 2);
    cut_ = scan_ = buffer.size();
  }
  window_.used_ = buffer.size();
  last_ = at_end_;
  ready_ = last_ ? ends.size() : ends.size() - 1;
  handed_ = first_index_ + ready_;
  return ready_ != 0;
}

bool LineReader::ReadBlock() {
  std::string& buffer = window_.buffer_;
  const std::size_t old = buffer.size();
  // Up to a full window; beyond it (a line longer than a window) in blocks.
  const std::size_t want = std::max(window_bytes_ > old ? window_bytes_ - old : 0,
                                    std::min(kSmallestBlock, window_bytes_));
  buffer.resize(old + want);
  ssize_t got;
  do {
    got = ::read(fd_, buffer.data() + old, want);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    buffer.resize(old);
    Fail(error);
  }
  buffer.resize(old + static_cast<std::size_t>(got));
  bytes_read_ += static_cast<std::uint64_t>(got);
  if (got == 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // A NUL ends the text. A file is still read to its end, as LoadLines reads it, so that one
  // that cannot be read fails alike, and to tell whether text followed; a pipe or a device,
  // which may never end, is left there.
  if (nul_ == NulRule::kByte) return true;
  if (const void* nul = std::memchr(buffer.data() + old, '\0', static_cast<std::size_t>(got))) {
    const char* const at = static_cast<const char*>(nul);
    text_after_nul_ = TextAfterNul(at + 1, buffer.data() + buffer.size());
    buffer.resize(static_cast<std::size_t>(at - buffer.data()));
    if (regular_) DrainAfter(true);
    at_end_ = true;
    return false;
  }
  return true;
}

void LineReader::Rewind() {
  ready_ = first_index_ = handed_ = 0;
  last_ = false;
  if (in_memory_) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  opened_ = at_end_ = text_after_nul_ = last_line_unended_ = false;
  window_.clear();
  cut_ = scan_ = 0;
  bytes_read_ = size_ = 0;
}

bool LineReader::Rewind(NulRule nul) {
  if (in_memory_ || !regular_) return false;
  nul_ = nul;
  Rewind();
  return true;
}

void LineReader::Drain() {
  DrainAfter(false);
}

void LineReader::DrainAfter(bool nul) {
  if (!opened_) Open();
  if (fd_ >= 0 && !at_end_) {
    char block[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd_, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno);
      if (got == 0) break;
      if (nul && !text_after_nul_) text_after_nul_ = TextAfterNul(block, block + got);
      // A pipe or a device ends its text at a NUL, and may never end otherwise.
      if (!regular_ && nul_ == NulRule::kEndsText &&
          std::memchr(block, '\0', static_cast<std::size_t>(got)))
        break;
    }
    ::close(fd_);
    fd_ = -1;
  }
  at_end_ = true;
}

}  // namespace velkaro
