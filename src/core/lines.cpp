#include "core/lines.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/line_ends.h"

namespace velkaro {

LineList LineList::FromBytes(std::string bytes) {
  LineList list;
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    const char* const at = static_cast<const char*>(nul);
    list.text_after_nul_ = TextAfterNul(at + 1, bytes.data() + bytes.size());
    bytes.resize(static_cast<std::size_t>(at - bytes.data()));
  }
  const char* const data = bytes.data();
  const std::size_t n = bytes.size();
  // Counted first, so the ends are stored once, without growing.
  std::size_t count = 0;
  detail::ForEachLineEnd(data, 0, n, [&](std::size_t) { ++count; });
  const bool open_last_line = n != 0 && data[n - 1] != '\r' && data[n - 1] != '\n';
  list.ends_.reserve(count + open_last_line);
  detail::ForEachLineEnd(data, 0, n, [&](std::size_t end) { list.ends_.push_back(end); });
  if (open_last_line) {  // the last line has no line end: give it one in the buffer
    list.last_line_unended_ = true;
    list.ends_.push_back(n);
    bytes.append("\r\n", 2);
  }
  list.buffer_ = std::move(bytes);
  list.used_ = list.buffer_.size();
  return list;
}

namespace {

// Asks for 2 MB pages over the whole 2 MB blocks of a large buffer (madvise MADV_HUGEPAGE), so
// that filling it faults once per block rather than once per 4 KB page (velkaro-bench-window,
// first press).
void AdviseLargePages(const void* data, std::size_t size) {
  constexpr std::uintptr_t kLarge = 2 << 20;
  if (size < 2 * kLarge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

void LineList::reserve(std::size_t lines, std::size_t bytes) {
  ends_.reserve(lines);
  AdviseLargePages(ends_.data(), ends_.capacity() * sizeof(std::size_t));
  buffer_.reserve(bytes);
  AdviseLargePages(buffer_.data(), buffer_.capacity());
}

void LineList::MakeRoom(std::size_t size) {
  constexpr std::size_t kAhead = 64 * 1024;
  const std::size_t wanted = used_ + std::max(size, kAhead);
  if (buffer_.capacity() < wanted) {
    buffer_.resize(used_);  // only the lines move to the new memory
    buffer_.reserve(std::max(wanted, buffer_.capacity() * 2));
    AdviseLargePages(buffer_.data(), buffer_.capacity());
  }
  buffer_.resize(wanted);
}

bool LineList::IsCanonical() const {
  std::size_t expected = 0;
  for (std::size_t i = 0; i < ends_.size(); ++i) {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1] + 2;
    if (begin != expected) return false;
    const std::size_t end = ends_[i];
    if (end + 2 > used_ || buffer_[end] != '\r' || buffer_[end + 1] != '\n') return false;
    expected = end + 2;
  }
  return expected == used_;
}

std::string LineList::ToBytes() const {
  if (IsCanonical()) return buffer();
  std::string bytes;
  bytes.reserve(used_ + ends_.size() + 2);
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
