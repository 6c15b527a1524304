#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/error.h"
#include "core/save_calls.h"

namespace velkaro {

namespace fs = std::filesystem;

namespace detail {
SaveCalls& SaveCallsInUse() {
  static SaveCalls calls{::mkostemp, ::write, ::fsync, ::close, ::rename};
  return calls;
}
}  // namespace detail

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string ReadFileBytes(const std::string& path) {
  auto fail = [&](int error) { throw Error(messages::CannotOpen(FullPath(path), std::strerror(error))); };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  struct stat info {};
  std::string bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  // Large blocks; the size from fstat is only a hint, since the file may still grow or shrink.
  constexpr std::size_t kBlock = 1 << 20;
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() < used + kBlock) bytes.resize(std::max(used + kBlock, bytes.capacity()));
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(error);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

LineList LoadLines(const std::string& path) { return LineList::FromBytes(ReadFileBytes(path)); }

void SaveFileBytes(const std::string& path, std::string_view bytes) {
  std::string target = path;
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved.string();
  }
  auto fail = [&](int error) {
    throw Error(messages::CannotCreate(FullPath(path), std::strerror(error)));
  };
  const fs::path target_path(target);
  const fs::path folder = target_path.has_parent_path() ? target_path.parent_path() : fs::path(".");
  std::string temp = (folder / ("." + target_path.filename().string() + ".velkaro-XXXXXX")).string();
  const detail::SaveCalls& calls = detail::SaveCallsInUse();
  const int fd = calls.make_temp(temp.data(), O_CLOEXEC);
  if (fd < 0) fail(errno);
  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail(error);
  };
  // The new file gets the old one's permissions, or the usual ones for a new file.
  struct stat old {};
  mode_t mode;
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) abandon(EISDIR);
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) abandon(errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left != 0) {
    const ssize_t put = calls.write(fd, p, std::min<std::size_t>(left, 1 << 24));
    if (put < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  if (calls.fsync(fd) != 0) abandon(errno);
  if (calls.close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(error);
  }
  if (calls.rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(error);
  }
}

void SaveLines(const std::string& path, const LineList& lines) {
  if (lines.IsCanonical()) {
    SaveFileBytes(path, lines.buffer());
  } else {
    SaveFileBytes(path, lines.ToBytes());
  }
}

}  // namespace velkaro
