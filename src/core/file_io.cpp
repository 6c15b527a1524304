#include "core/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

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

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, S_ISREG(info.st_mode)};
}

bool WouldReplace(const std::string& target, const std::string& source) {
  const std::optional<FileIdentity> written = IdentityOf(target);
  // A device or a pipe is written in place, never replaced: reading and writing it is the
  // user's plan (/dev/stdin, /dev/stdout).
  if (written && !written->regular) return false;
  const std::optional<FileIdentity> read = IdentityOf(source);
  return (written && read && *written == *read) || FullPath(target) == FullPath(source);
}

std::string ReadFileBytes(const std::string& path) {
  auto fail = [&](int error) {
    throw Error(messages::CannotOpen(FullPath(path), std::strerror(error)));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  // Read straight into a string of the file's size, so its bytes are copied once. The size is
  // only a hint, since the file may still grow or shrink: what comes beyond it (and everything
  // from a pipe) goes through a block on the stack.
  std::string bytes;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && info.st_size > 0) bytes.resize(static_cast<std::size_t>(info.st_size));
  char block[64 * 1024];
  std::size_t used = 0;
  for (;;) {
    const bool into_bytes = used < bytes.size();
    const ssize_t got = into_bytes ? ::read(fd, bytes.data() + used, bytes.size() - used)
                                   : ::read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      fail(error);
    }
    if (got == 0) break;
    if (!into_bytes) bytes.append(block, static_cast<std::size_t>(got));
    used += static_cast<std::size_t>(got);
    // A pipe or a device may never end (/dev/zero); its text ends at the first NUL anyway.
    if (!regular && std::memchr(bytes.data() + (used - static_cast<std::size_t>(got)), '\0',
                                static_cast<std::size_t>(got)))
      break;
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

LineList LoadLines(const std::string& path) {
  return LineList::FromBytes(ReadFileBytes(path));
}

namespace {

// The kernel's protected-symlinks rule: in a sticky folder that everyone may write to (/tmp), a
// link is followed only for its owner or the folder's. Another user may plant one there, aimed at
// a file of the one who saves; resolving it by hand would bypass the rule.
bool FollowedByTheSystem(const std::string& link_path, const struct stat& link) {
  const fs::path path(link_path);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  struct stat shared {};
  if (::stat(folder.c_str(), &shared) != 0) return true;
  const bool sticky_for_all = (shared.st_mode & S_ISVTX) && (shared.st_mode & S_IWOTH);
  return !sticky_for_all || link.st_uid == ::geteuid() || link.st_uid == shared.st_uid;
}

}  // namespace

namespace {

// The temporary files of saves in progress, for a signal's handler to remove before the process
// ends: fixed slots, each claimed for a path once the file is made and freed once it is renamed
// or removed. The handler only reads the slots and calls unlink, both async-signal-safe.
struct TemporarySlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
  char path[PATH_MAX];
};
constexpr int kTemporarySlots = 64;
TemporarySlot temporary_slots[kTemporarySlots];

int HoldTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    int free = 0;
    if (!temporary_slots[i].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(temporary_slots[i].path, path.c_str(), path.size() + 1);
    temporary_slots[i].state.store(2);
    return i;
  }
  return -1;  // more saves at once than slots: that one is not removed on a signal
}

void ReleaseTemporary(int slot) {
  if (slot >= 0) temporary_slots[slot].state.store(0);
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
  for (TemporarySlot& slot : temporary_slots)
    if (slot.state.load() == 2) ::unlink(slot.path);
  // Ended as the signal would have ended it, with its status.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// When this process started, as the clock has it: a temporary file of ours last written before
// then is a killed run's.
const std::time_t kStarted = std::time(nullptr);

// Removes what killed runs (kill -9, a power cut) left of their saves of `name` in `folder`:
// files named as this program names its temporaries for that name, that the user owns and that
// were last written before this process started and over a minute ago, so that a save still
// running beside this one keeps its file.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // prefix + six characters that mkostemp chose
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    if (info.st_mtime < kStarted && now - info.st_mtime > 60) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

int OpenAnonymousTemporary(std::string& folder) {
  const char* tmpdir = std::getenv("TMPDIR");
  folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE: a named file, unlinked as soon as it is made, with the
  // signals that end the process held off in between.
  std::string name = folder;
  name.append("/.velkaro-XXXXXX");
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (made >= 0) ::unlink(name.c_str());
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return made;
}

FileReplacement::FileReplacement(const std::string& path, bool wait_for_reader)
    : path_(path), target_(path) {
  std::error_code ec;
  struct stat link {};
  const bool named = ::lstat(target_.c_str(), &link) == 0;
  if (named && S_ISLNK(link.st_mode)) {
    if (!FollowedByTheSystem(target_, link)) {
      throw Error(messages::CannotCreate(FullPath(path_), messages::kLinkOfAnotherUser));
    }
    const fs::path resolved = fs::weakly_canonical(target_, ec);
    if (!ec) target_ = resolved.string();
  }
  // What the name leads to, asked once: a name that is no link is its own answer (a batch of
  // many small files pays a few calls a target: bench/README.md, "Batch of 16,000 files").
  struct stat existing = link;
  const bool exists = named && (!S_ISLNK(link.st_mode) || ::stat(target_.c_str(), &existing) == 0);
  // A device or a pipe (/dev/null, a FIFO) receives the bytes itself: a file renamed over it
  // would replace the device node.
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    const bool pipe = S_ISFIFO(existing.st_mode);
    fd_ = ::open(target_.c_str(),
                 O_WRONLY | O_CLOEXEC | O_NOCTTY | (pipe && !wait_for_reader ? O_NONBLOCK : 0));
    if (fd_ < 0 && errno == ENXIO && pipe && !wait_for_reader)
      throw Error(messages::CannotCreate(FullPath(path_), messages::kPipeWithoutReader));
    if (fd_ < 0) Fail(errno);
    // Opened without waiting, the pipe is then written as any: each write waits for room.
    if (pipe && !wait_for_reader) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    direct_ = true;
    return;
  }
  const fs::path target_path(target_);
  const fs::path folder = target_path.has_parent_path() ? target_path.parent_path() : fs::path(".");
  // ".NAME.velkaro-XXXXXX" while it fits in a folder entry (NAME_MAX bytes); for a longer NAME
  // a prefix of it, so that every name the folder takes can be saved.
  const std::string target_name = target_path.filename().string();
  constexpr std::size_t kAdded = std::char_traits<char>::length("..velkaro-XXXXXX");
  std::string name = ".";  // appended: GCC 12 at -O3 warns falsely about "." + string
  name.append(target_name, 0, std::min<std::size_t>(target_name.size(), NAME_MAX - kAdded))
      .append(".velkaro-XXXXXX");
  folder_ = folder.string();
  temp_ = (folder / name).string();
  RemoveStaleTemporaries(folder_, name.substr(0, name.size() - 6));
  fd_ = detail::SaveCallsInUse().make_temp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) Fail(errno);
  slot_ = HoldTemporary(temp_);
  // The new file gets the old one's permissions, or the usual ones for a new file.
  const struct stat& old = existing;
  mode_t mode;
  if (exists) {
    if (S_ISDIR(old.st_mode)) Abandon(EISDIR);
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // A file of another user replaced by root stays that user's. Elsewhere the change of owner
  // is refused, and the new file is the current user's, as a file the user writes anew is.
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd_, old.st_uid, old.st_gid) != 0 && old.st_uid != ::geteuid())
    owner_not_kept_ = old.st_uid;
  if (::fchmod(fd_, mode) != 0) Abandon(errno);  // after the owner: a chown clears set-id bits
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (!direct_) ::unlink(temp_.c_str());
  }
  ReleaseTemporary(slot_);
}

void FileReplacement::Fail(int error) {
  throw Error(messages::CannotCreate(FullPath(path_), std::strerror(error)));
}

void FileReplacement::Abandon(int error) {
  ::close(fd_);
  fd_ = -1;
  if (!direct_) ::unlink(temp_.c_str());
  ReleaseTemporary(std::exchange(slot_, -1));
  Fail(error);
}

void FileReplacement::Write(std::string_view bytes) {
  const detail::SaveCalls& calls = detail::SaveCallsInUse();
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left != 0) {
    const ssize_t put = calls.write(fd_, p, std::min<std::size_t>(left, 1 << 24));
    if (put < 0) {
      if (errno == EINTR) continue;
      Abandon(errno);
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
}

void FileReplacement::Commit() {
  const detail::SaveCalls& calls = detail::SaveCallsInUse();
  if (direct_) {  // nothing to flush to disk or rename
    const int fd = fd_;
    fd_ = -1;
    if (calls.close(fd) != 0) Fail(errno);
    return;
  }
  if (calls.fsync(fd_) != 0) Abandon(errno);
  const int fd = fd_;
  fd_ = -1;
  if (calls.close(fd) != 0) {
    const int error = errno;
    ::unlink(temp_.c_str());
    ReleaseTemporary(std::exchange(slot_, -1));
    Fail(error);
  }
  if (calls.rename(temp_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp_.c_str());
    ReleaseTemporary(std::exchange(slot_, -1));
    Fail(error);
  }
  ReleaseTemporary(std::exchange(slot_, -1));
  SyncFolder();
}

void FileReplacement::SyncFolder() {
  // The rename is an entry of the folder: synced, it survives a power cut as the content does.
  // A folder that cannot be opened, or a file system that does not sync folders, is no failure.
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int synced = detail::SaveCallsInUse().fsync(fd);
  const int error = errno;
  ::close(fd);
  if (synced != 0 && error != EINVAL && error != EROFS && error != ENOTSUP && error != EOPNOTSUPP &&
      error != EBADF && error != EINTR)
    Fail(error);
}

std::optional<uid_t> SaveFileBytes(const std::string& path, std::string_view bytes,
                                   bool wait_for_reader) {
  FileReplacement file(path, wait_for_reader);
  file.Write(bytes);
  file.Commit();
  return file.owner_not_kept();
}

std::string ReplacedAsCurrentUser(const std::string& path, uid_t owner) {
  auto name = [](uid_t user) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
      return std::string(found->pw_name);
    return std::to_string(user);
  };
  return "the file \"" + FullPath(path) + "\" belonged to the user " + name(owner) +
         ": it is replaced as the current user (" + name(::geteuid()) +
         "), who may not keep another user's ownership";
}

void SaveLines(const std::string& path, const LineList& lines) {
  if (lines.IsCanonical()) {
    SaveFileBytes(path, lines.buffer());
  } else {
    SaveFileBytes(path, lines.ToBytes());
  }
}

}  // namespace velkaro
