#include "core/lines.h"

#include <algorithm>
#include <cstring>

namespace velkaro {

LineList LineList::FromBytes(std::string bytes) {
  LineList list;
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size()))
    bytes.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
  const char* const data = bytes.data();
  const std::size_t n = bytes.size();
  auto find = [&](char c, std::size_t from) {
    const void* hit = std::memchr(data + from, c, n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
  };
  // The next CR and the next LF are each searched again only once passed, so a file without
  // one of them is still read in one sweep.
  std::size_t next_cr = find('\r', 0), next_lf = find('\n', 0);
  std::size_t i = 0;
  while (i < n) {
    if (next_cr < i) next_cr = find('\r', i);
    if (next_lf < i) next_lf = find('\n', i);
    const std::size_t end = std::min(next_cr, next_lf);
    list.ends_.push_back(end);
    if (end == n) {  // the last line has no line end: give it one in the buffer
      bytes.append("\r\n", 2);
      break;
    }
    i = end + (data[end] == '\r' && end + 1 < n && data[end + 1] == '\n' ? 2 : 1);
  }
  list.buffer_ = std::move(bytes);
  return list;
}

bool LineList::IsCanonical() const {
  std::size_t expected = 0;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1] + 2;
    if (begin != expected) return false;
    const std::size_t end = ends_[i];
    if (end + 2 > buffer_.size() || buffer_[end] != '\r' || buffer_[end + 1] != '\n') return false;
    expected = end + 2;
  }
  return expected == buffer_.size();
}

std::string LineList::ToBytes() const {
  if (IsCanonical()) return buffer_;
  std::string bytes;
  bytes.reserve(buffer_.size() + ends_.size() + 2);
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    bytes.append((*this)[i]);
    bytes.append("\r\n", 2);
  }
  return bytes;
}

bool operator==(const LineList& a, const LineList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace velkaro
