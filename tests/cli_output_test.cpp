// How a command ends: the result published or not, the messages and findings on standard error,
// the exit status, for conversions that succeed, stop on a line or cannot read their source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/output.h"
#include "core/error.h"
#include "core/save_calls.h"
#include "test_support.h"

namespace velkaro::cli {
namespace {

using testing::ReadAll;
using testing::TempDir;

// A conversion of two windows that reports a finding on each source.
void TwoWindows(LineList& result, const ConversionOptions& options, FindingSink& findings) {
  // The warning for a.toy is reported between the two windows, so every test using this conversion
  // has a finding queued, and each can check whether the command prints it or drops it.
  result.Append("first");
  options.after_window();
  // Source lines count from zero inside a finding: the 2 here comes out as a.toy:3 in the expected
  // messages.
  findings.Report({"toy.one", Severity::Warning, 2, "line not understood"});
  result.Append("second");
  options.after_window();
}

struct Ending {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs RunConversion with both streams captured. The two source names are fixed, so source 0 is
// a.toy and source 1 is b.toy in every expected message. gtest allows one capture per stream at a
// time, so both must be ended before the next call.
template <typename Convert>
Ending RunCommand(const OutputOptions& output, FindingList& findings, Convert&& convert) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = RunConversion(output, {{"a.toy", "b.toy"}}, findings, convert);
  // Braced initialisers are evaluated left to right; fetching the text also ends each capture.
  Ending ending{status, ::testing::internal::GetCapturedStdout(),
                ::testing::internal::GetCapturedStderr()};
  return ending;
}

// A finding never changes the exit status here, not even one of severity Danger: the command still
// ends with 0 and replaces the old file.
TEST(CommandEnding, PublishesTheResultThenPrintsTheFindings) {
  TempDir dir;
  const std::string out = dir.Write("out.tap", "old");
  FindingList findings;
  const Ending ending =
      RunCommand({out, false}, findings,
                 [&](LineList& result, const ConversionOptions& options, std::size_t&) {
                   TwoWindows(result, options, findings);
                   // Findings reported from here on belong to b.toy; the earlier warning stays
                   // with a.toy.
                   findings.SetSource(1);
                   findings.Report({"toy.two", Severity::Danger, 0, "pen-up moves at depth"});
                 });
  EXPECT_EQ(ending.status, 0);
  EXPECT_EQ(ReadAll(out), "first\r\nsecond\r\n");
  EXPECT_EQ(ending.err,
            "velkaro-cli: warning: a.toy:3: line not understood\n"
            "velkaro-cli: danger: b.toy:1: pen-up moves at depth\n");
  // Without -o the same bytes go to standard output.
  FindingList again;
  const Ending to_stdout =
      RunCommand({}, again, [&](LineList& result, const ConversionOptions& options, std::size_t&) {
        TwoWindows(result, options, again);
      });
  EXPECT_EQ(to_stdout.out, "first\r\nsecond\r\n");
}

// Runs the same failing conversion twice, differing only in keep_partial. The status and the
// messages must be identical; only the content of the file may differ.
TEST(CommandEnding, AConversionErrorKeepsOutUnlessAskedForThePartialResult) {
  for (const bool keep_partial : {false, true}) {
    TempDir dir;
    const std::string out = dir.Write("out.tap", "old");
    FindingList findings;
    const Ending ending = RunCommand(
        {out, keep_partial}, findings,
        [&](LineList& result, const ConversionOptions& options, std::size_t& failed_pass) {
          TwoWindows(result, options, findings);
          // Added after the last after_window call, so the partial result must also include lines
          // of a window that was not finished.
          result.Append("third");
          failed_pass = 1;
          Error error("'x' is not a valid floating point value");
          error.source_line = 6;
          throw error;
        });
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(ReadAll(out), keep_partial ? "first\r\nsecond\r\nthird\r\n" : "old") << keep_partial;
    EXPECT_EQ(ending.err,
              "velkaro-cli: 'x' is not a valid floating point value\n"
              "velkaro-cli: at line 7 of b.toy\n"
              "velkaro-cli: warning: a.toy:3: line not understood\n");
    // The directory is new for each round, so out.tap must be its sole entry whichever way the
    // conversion ended.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
      ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
  }
}

// Unlike the previous test, the error carries no source_line. Then even keep_partial set to true
// leaves the old file alone, and the warning already reported is not printed: the message stands
// by itself.
TEST(CommandEnding, ASourceThatCannotBeReadWritesNothing) {
  TempDir dir;
  const std::string out = dir.Write("out.tap", "old");
  FindingList findings;
  const Ending ending = RunCommand(
      {out, true}, findings, [&](LineList& result, const ConversionOptions& options, std::size_t&) {
        TwoWindows(result, options, findings);
        throw Error("Cannot open file \"/x/a.toy\". Input/output error");
      });
  EXPECT_EQ(ending.status, 1);
  EXPECT_EQ(ReadAll(out), "old");
  EXPECT_EQ(ending.err, "velkaro-cli: Cannot open file \"/x/a.toy\". Input/output error\n");
}

// OUT that cannot be created is reported after the conversion, as the last step it is.
TEST(CommandEnding, AnOutputThatCannotBeCreatedIsReportedLast) {
  TempDir dir;
  // The folder "missing" is not created, so the failure comes from the output path while the
  // conversion itself succeeds. The expected text holds no warning either.
  const std::string out = dir.File("missing/out.tap");
  FindingList findings;
  const Ending ending = RunCommand({out, false}, findings,
                                   [&](LineList& result, const ConversionOptions& options,
                                       std::size_t&) { TwoWindows(result, options, findings); });
  EXPECT_EQ(ending.status, 1);
  EXPECT_EQ(ending.err,
            "velkaro-cli: Cannot create file \"" + out + "\". No such file or directory\n");
}

// After the rename the folder is synced: a real I/O error there is the command's error, a file
// system that cannot sync folders is none.
int folder_sync_error = 0;
// Stands in for fsync and fails for directories only. Regular files still reach the real call, so
// syncing the written data succeeds and the failure is confined to the folder step. The error
// comes from a global because the signature has room for the descriptor alone.
int FsyncFailingOnFolders(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && folder_sync_error != 0) {
    // Follows the convention of fsync, -1 with the reason in errno, which the caller needs to tell
    // EIO from EINVAL.
    errno = folder_sync_error;
    return -1;
  }
  return ::fsync(fd);
}

TEST(CommandEnding, TheFolderIsSyncedAfterTheRename) {
  // A copy, not a reference: it must keep the original calls while the shared table is changed.
  const detail::SaveCalls saved = detail::SaveCallsInUse();
  detail::SaveCallsInUse().fsync = FsyncFailingOnFolders;
  // EIO alone ends the command with 1. The last pair, with error 0, lets the real fsync run on the
  // folder. In the EIO round the new content is already in place, so status 1 does not imply that
  // the old file survived, and the error is printed in place of the warning.
  for (const auto& [error, status] :
       {std::pair{EIO, 1}, {EINVAL, 0}, {EROFS, 0}, {ENOTSUP, 0}, {0, 0}}) {
    folder_sync_error = error;
    TempDir dir;
    const std::string out = dir.Write("out.tap", "old");
    FindingList findings;
    const Ending ending = RunCommand({out, false}, findings,
                                     [&](LineList& result, const ConversionOptions& options,
                                         std::size_t&) { TwoWindows(result, options, findings); });
    EXPECT_EQ(ending.status, status) << error;
    EXPECT_EQ(ReadAll(out), "first\r\nsecond\r\n") << "the rename happened before the sync";
    EXPECT_EQ(ending.err,
              status ? "velkaro-cli: Cannot create file \"" + out + "\". Input/output error\n"
                     : "velkaro-cli: warning: a.toy:3: line not understood\n")
        << error;
  }
  // The table is shared with the other tests, so it has to be put back. The loop uses EXPECT,
  // since a failing ASSERT would return before this line.
  detail::SaveCallsInUse() = saved;
}

}  // namespace
}  // namespace velkaro::cli
