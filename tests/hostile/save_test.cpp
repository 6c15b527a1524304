// Saving never leaves its target half-written or lost: a full disk, a read-only folder and a
// failure at any step of the replacement end in "Cannot create file "%s". %s" with the old file
// as it was and no temporary file left behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/error.h"
#include "core/file_io.h"
#include "core/save_calls.h"
#include "hostile_support.h"

namespace velkaro::hostile {
namespace {

namespace fs = std::filesystem;

std::string CannotCreate(const std::string& path, int error) {
  return "Cannot create file \"" + FullPath(path) + "\". " + std::strerror(error);
}

// The message of the Error that saving raises, or "(saved)".
std::string SaveError(const std::string& path, std::string_view bytes) {
  try {
    SaveFileBytes(path, bytes);
  } catch (const Error& error) {
    return error.what();
  }
  return "(saved)";
}

// A small tmpfs mounted on a folder, unmounted with the object. Mounting needs privileges that
// a test run may not have; the cases that need it skip then.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  std::string File(std::string_view name) const { return (at_ / name).string(); }

  // Fills every free block with a file of its own.
  void Fill() {
    const std::string filler = File("filler");
    FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
  }

  bool RemountReadOnly() {
    return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string reason_;
};

#define SKIP_UNLESS_MOUNTED(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << (disk).reason() << ")"

TEST(SaveOnAFullDisk, ContentLargerThanTheDiskKeepsTheOldFile) {
  TempFolder folder;
  SmallDisk disk(folder.path() / "disk");
  SKIP_UNLESS_MOUNTED(disk);
  const std::string target = disk.File("board.tap");
  WriteFile(target, "old\r\n");
  EXPECT_EQ(SaveError(target, std::string(1 << 20, 'x')), CannotCreate(target, ENOSPC));
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_EQ(FolderNames(folder.path() / "disk"), std::vector<std::string>{"board.tap"});
}

TEST(SaveOnAFullDisk, FullDiskKeepsTheOldFile) {
  TempFolder folder;
  SmallDisk disk(folder.path() / "disk");
  SKIP_UNLESS_MOUNTED(disk);
  const std::string target = disk.File("board.tap");
  WriteFile(target, "old\r\n");
  disk.Fill();
  EXPECT_EQ(SaveError(target, "%\r\nG90\r\n"), CannotCreate(target, ENOSPC));
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_EQ(FolderNames(folder.path() / "disk"), (std::vector<std::string>{"board.tap", "filler"}));
}

TEST(SaveOnAFullDisk, NewFileIsNotCreated) {
  TempFolder folder;
  SmallDisk disk(folder.path() / "disk");
  SKIP_UNLESS_MOUNTED(disk);
  disk.Fill();
  const std::string target = disk.File("new.tap");
  EXPECT_EQ(SaveError(target, "%\r\nG90\r\n"), CannotCreate(target, ENOSPC));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(FolderNames(folder.path() / "disk"), std::vector<std::string>{"filler"});
}

TEST(SaveOnAFullDisk, CommandLineReportsItAndKeepsTheOldFile) {
  TempFolder folder;
  SmallDisk disk(folder.path() / "disk");
  SKIP_UNLESS_MOUNTED(disk);
  const std::string source = folder.File("board.drl");
  WriteFile(source, "M48\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nM30\r\n");
  const std::string target = disk.File("board.tap");
  WriteFile(target, "old\r\n");
  disk.Fill();
  const CliResult cli = RunCli({"gcode", source, "-o", target});
  EXPECT_EQ(cli.exit_code, 1);
  EXPECT_EQ(cli.FirstErrorLine(), "velkaro-cli: " + CannotCreate(target, ENOSPC));
  EXPECT_TRUE(cli.out.empty());
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_EQ(FolderNames(folder.path() / "disk"), (std::vector<std::string>{"board.tap", "filler"}));
}

TEST(SaveInAReadOnlyFolder, KeepsTheOldFile) {
  TempFolder folder;
  std::string target;
  int reason = 0;
  // A read-only mount stops everyone; folder permissions stop all but root.
  SmallDisk disk(folder.path() / "disk");
  if (disk.mounted()) {
    target = disk.File("board.tap");
    WriteFile(target, "old\r\n");
    ASSERT_TRUE(disk.RemountReadOnly()) << std::strerror(errno);
    reason = EROFS;
  } else if (!ReadsUnreadableFiles()) {
    fs::create_directory(folder.path() / "locked");
    target = (folder.path() / "locked" / "board.tap").string();
    WriteFile(target, "old\r\n");
    fs::permissions(folder.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    reason = EACCES;
  } else {
    GTEST_SKIP() << "neither a read-only mount nor folder permissions can stop this user";
  }
  EXPECT_EQ(SaveError(target, "%\r\nG90\r\n"), CannotCreate(target, reason));
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_EQ(FolderNames(fs::path(target).parent_path()), std::vector<std::string>{"board.tap"});

  const CliResult cli = RunCli({"dxf", "--drill", "/dev/null", "-o", target});
  EXPECT_EQ(cli.exit_code, 1);
  EXPECT_EQ(cli.FirstErrorLine(), "velkaro-cli: " + CannotCreate(target, reason));
  EXPECT_EQ(ReadFile(target), "old\r\n");
}

// Targets that can never be a file: a folder stays a folder, a missing folder is not made.
TEST(SaveToAnImpossibleTarget, EndsInItsMessage) {
  TempFolder folder;
  fs::create_directory(folder.path() / "a folder");
  const std::string into_folder = folder.File("a folder");
  const std::string no_folder = (folder.path() / "no such folder" / "board.tap").string();
  EXPECT_EQ(SaveError(into_folder, "%\r\n"), CannotCreate(into_folder, EISDIR));
  EXPECT_TRUE(fs::is_directory(into_folder));
  EXPECT_TRUE(fs::is_empty(into_folder));
  EXPECT_EQ(SaveError(no_folder, "%\r\n"), CannotCreate(no_folder, ENOENT));
  EXPECT_FALSE(fs::exists(folder.path() / "no such folder"));
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"a folder"});
}

// ---- Failures injected at each step of the replacement ---------------------------------------

// The step that fails, and how; plain functions, so the state lives here.
struct Injected {
  int error = 0;
  std::size_t write_budget = 0;  // bytes written before a write fails
  static Injected& Now() {
    static Injected injected;
    return injected;
  }
};

int FailingMakeTemp(char*, int) {
  errno = Injected::Now().error;
  return -1;
}
ssize_t FailingWrite(int fd, const void* data, std::size_t size) {
  std::size_t& budget = Injected::Now().write_budget;
  if (budget == 0) {
    errno = Injected::Now().error;
    return -1;
  }
  const ssize_t put = ::write(fd, data, std::min(size, budget));  // a short write first
  if (put > 0) budget -= static_cast<std::size_t>(put);
  return put;
}
int FailingFsync(int) {
  errno = Injected::Now().error;
  return -1;
}
int FailingClose(int fd) {
  ::close(fd);  // the descriptor is gone either way, as with a real failing close
  errno = Injected::Now().error;
  return -1;
}
int FailingRename(const char*, const char*) {
  errno = Injected::Now().error;
  return -1;
}

struct InjectionCase {
  const char* name;
  int error;
  std::size_t write_budget;
  void (*inject)(detail::SaveCalls&);
};

std::ostream& operator<<(std::ostream& out, const InjectionCase& c) {
  return out << c.name;
}

class SaveWithInjectedFailure : public ::testing::TestWithParam<InjectionCase> {
 protected:
  void SetUp() override { saved_ = detail::SaveCallsInUse(); }
  void TearDown() override { detail::SaveCallsInUse() = saved_; }
  detail::SaveCalls saved_{};
};

TEST_P(SaveWithInjectedFailure, KeepsTheOldFileAndLeavesNoTemporaryFile) {
  const InjectionCase& c = GetParam();
  TempFolder folder;
  const std::string target = folder.File("board.tap");
  WriteFile(target, "old\r\n");
  Injected::Now() = {c.error, c.write_budget};
  c.inject(detail::SaveCallsInUse());
  EXPECT_EQ(SaveError(target, std::string(100000, 'n')), CannotCreate(target, c.error));
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"board.tap"});

  // A target that does not exist yet is not created.
  const std::string fresh = folder.File("fresh.tap");
  Injected::Now() = {c.error, c.write_budget};
  EXPECT_EQ(SaveError(fresh, std::string(100000, 'n')), CannotCreate(fresh, c.error));
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"board.tap"});

  // With the system's own calls back, the same save replaces the file whole.
  detail::SaveCallsInUse() = saved_;
  EXPECT_EQ(SaveError(target, std::string(100000, 'n')), "(saved)");
  EXPECT_EQ(ReadFile(target), std::string(100000, 'n'));
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"board.tap"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveWithInjectedFailure,
    ::testing::Values(
        InjectionCase{"TemporaryFileCannotBeMade", EROFS, 0,
                      [](detail::SaveCalls& c) { c.make_temp = FailingMakeTemp; }},
        InjectionCase{"DiskFullAtTheFirstWrite", ENOSPC, 0,
                      [](detail::SaveCalls& c) { c.write = FailingWrite; }},
        InjectionCase{"DiskFullPartWay", ENOSPC, 4096,
                      [](detail::SaveCalls& c) { c.write = FailingWrite; }},
        InjectionCase{"FlushFails", EIO, 0, [](detail::SaveCalls& c) { c.fsync = FailingFsync; }},
        InjectionCase{"CloseFails", EIO, 0, [](detail::SaveCalls& c) { c.close = FailingClose; }},
        InjectionCase{"RenameFails", EACCES, 0,
                      [](detail::SaveCalls& c) { c.rename = FailingRename; }}),
    [](const ::testing::TestParamInfo<InjectionCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace velkaro::hostile
