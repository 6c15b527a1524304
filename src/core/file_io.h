// Whole files by path: sources are read at once, results replace their target atomically.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/lines.h"

namespace velkaro {

// The full path that messages name.
std::string FullPath(const std::string& path);

// A file as the system knows it, whatever name reaches it: its device and inode.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool regular;  // a plain file, which a save replaces (a device or a pipe is written in place)
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The identity of the file `path` names, a symbolic link followed; none when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Whether saving to `target` would replace the plain file `source`: the same file by identity,
// or the same full path.
bool WouldReplace(const std::string& target, const std::string& source);

// Reads the whole file; a pipe or a device, which may never end, only up to its first NUL, where
// its text ends. Raises "Cannot open file "%s". %s" with the full path and the system's reason
// when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

// The file's lines (LineList::FromBytes); same error as ReadFileBytes.
LineList LoadLines(const std::string& path);

// Replaces the file's content with `bytes`: they go to a temporary file beside the target, which
// is flushed to disk, closed and renamed over the target, every step checked. On any failure the
// old file stays as it was, the temporary file is removed and "Cannot create file "%s". %s"
// names the full path and the system's reason. An existing file keeps its permissions, and its
// owner where the process may set it (root; elsewhere the new file is the user's), and the
// rename gives the name a new file, so that another hard link of the old one keeps the old
// content. A symbolic link keeps pointing at the file it names, which receives the content, unless
// the system's protected-symlinks rule would not follow it (a link in a sticky folder everyone
// writes to, owned by neither the user nor the folder's owner): then the save fails, naming the
// link, with messages::kLinkOfAnotherUser. After the
// rename the folder is synced too, so that the new entry is on disk: a real I/O error there is
// the save's error (the target then already holds the new content), while a file system that
// cannot sync folders (EINVAL, EROFS, ENOTSUP) is none. The temporary file is named
// ".NAME.velkaro-XXXXXX", NAME cut short where the whole would pass NAME_MAX, so that every
// target name the folder takes can be saved.
// Where the target is a pipe (a FIFO), `wait_for_reader` false makes a pipe that no program
// reads an error at once (messages::kPipeWithoutReader) rather than a wait for one: for the
// window, whose thread must not hang.
// Returns the old file's owner where the new file could not keep it (the process is not root):
// the save then says so (ReplacedAsCurrentUser), as the file is now the current user's.
std::optional<uid_t> SaveFileBytes(const std::string& path, std::string_view bytes,
                                   bool wait_for_reader = true);

// The warning for a file of `owner` replaced by a save as the current user: "the file "PATH"
// belonged to the user NAME: it is replaced as the current user (NAME), who may not keep
// another user's ownership"; the full path, a user without a name by number.
std::string ReplacedAsCurrentUser(const std::string& path, uid_t owner);

// The same replacement for content that comes in pieces: the pieces go to the temporary file as
// they come, and Commit flushes, closes and renames it over the target. Until then the target
// is untouched; a replacement dropped without Commit removes its temporary file. Each step
// raises SaveFileBytes' error, after which the temporary file is gone and the target as it was.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path, bool wait_for_reader = true);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void Write(std::string_view bytes);
  void Commit();
  // Whether the target is a device or a pipe, written in place as the bytes come: what goes
  // there cannot be taken back.
  bool direct() const { return direct_; }
  // The replaced file's owner where the new file could not be given it (the process is not
  // root), once committed; none where it kept its owner or was the user's.
  std::optional<uid_t> owner_not_kept() const { return owner_not_kept_; }

 private:
  [[noreturn]] void Fail(int error);
  [[noreturn]] void Abandon(int error);
  void SyncFolder();

  std::string path_;    // as given, for the message
  std::string target_;  // a symbolic link resolved
  std::string folder_;  // the target's, synced after the rename
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;        // where a signal's handler finds the temporary file (none: -1)
  bool direct_ = false;  // the target is a device or a pipe, written in place
  std::optional<uid_t> owner_not_kept_;
};

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored) first remove the temporary
// file of every save in progress, then end the process as the signal would. Every save also
// removes what a killed run (kill -9) left of its temporary files beside the same target: those
// of this program's name pattern for it, the user's own, last written before this process
// started and over a minute ago.
void RemoveTemporaryFilesOnSignals();

// An anonymous file for a result held on its way out (standard output): open for reading and
// writing in $TMPDIR (else /tmp), reached by no name, so that nothing is left of it however the
// process ends. Made with O_TMPFILE where the file system has it, else made and unlinked at once,
// with the signals that end the process held off in between. -1, errno set, where none can be
// made. `folder` receives the folder tried, for messages.
int OpenAnonymousTemporary(std::string& folder);

// Saves a line list: every line followed by CR LF.
void SaveLines(const std::string& path, const LineList& lines);

}  // namespace velkaro
