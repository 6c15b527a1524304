// Helpers of the hostile-input tests: temporary folders, whole files, running velkaro-cli.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/lines.h"

namespace velkaro::hostile {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// The lines of a list, for comparisons that print well.
std::vector<std::string> Lines(const LineList& list);

// Every line followed by CR LF: a result's file form.
std::string FileForm(const std::vector<std::string>& lines);

struct CliResult {
  int exit_code = -1;   // -1 when the program did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
  long max_rss_kb = 0;  // the largest resident size the run reached
  std::string FirstErrorLine() const;
  std::string SecondErrorLine() const;
};

// Runs velkaro-cli with the arguments, standard input empty, and waits for it.
CliResult RunCli(const std::vector<std::string>& args);

// Whether this process can read a file whose permissions forbid it (root can).
bool ReadsUnreadableFiles();

}  // namespace velkaro::hostile
