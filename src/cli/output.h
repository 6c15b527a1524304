// Where a command's result goes, and how a command ends: the result published, messages and
// findings on standard error, the exit status.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "convert/conversion.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/lines.h"
#include "ops/findings.h"

namespace velkaro::cli {

// A result that grows window by window and is published only when the command has ended:
// OUT is replaced atomically (until then the result sits in a temporary file beside it), and
// standard output receives the whole result at once. A target that is a device or a pipe, where
// nothing written can be taken back, is held like standard output until then.
//
// Writing fails quietly: the first error is kept and raised by RaiseFailure, which the
// conversion asks after each window, and by Publish.
class Result {
 public:
  explicit Result(const OutputOptions& output);
  ~Result();
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  void Write(const LineList& lines);
  // Bytes as they are, cut anywhere (a document written piece by piece).
  void WriteBytes(std::string_view bytes);
  // Raises the first error of writing so far, if any: a conversion stops at once where its
  // output cannot be written (a full disk), rather than reading the rest of its source.
  void RaiseFailure();
  // The result in place; raises the kept error, or the error of publishing.
  void Publish();

 private:
  class Spool;
  std::unique_ptr<Spool> spool_;
};

// The sources of a command, by pass, as messages name them.
struct SourceNames {
  std::vector<std::string> names;
  // What the findings of the written program (kWrittenProgram) name: its file, or this.
  std::string program = "the program";
};

// Whether OUT of a single -o would replace one of `sources` ("-" is standard input): the same
// plain file by identity, or the same full path. Then says "OUT would be written over the
// source SOURCE: nothing written", as the conversion of several sources does.
bool RefusedOverSource(const OutputOptions& output, const std::vector<std::string>& sources);

// Runs a conversion into a Result and ends the command as it always has:
//  - a source that cannot be read: its message, nothing written, 1;
//  - a conversion error: with --keep-partial the lines so far published (a failure to do so
//    reported first), then the message and "at line N of SOURCE", 1;
//  - success: the result published (its error reported, 1), then every finding as
//    "velkaro-cli: <severity>: SOURCE:LINE: text" (the written program's as PROGRAM:LINE),
//    0; 3 where the written program's own findings hold a danger: it is written all the same.
// `convert` fills the list it is given, calling the options' after_window, and sets the index
// of the failing pass.
int RunConversion(const OutputOptions& output, const SourceNames& sources,
                  const FindingList& findings,
                  const std::function<void(LineList& result, const ConversionOptions& options,
                                           std::size_t& failed_pass)>& convert);

// A line for standard error, formatted as by printf. Where a command captures the messages of
// the thread (a conversion of several run side by side), they go there instead.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...);

// Captures this thread's messages into `into` for as long as it lives.
class CaptureMessages {
 public:
  explicit CaptureMessages(std::string& into);
  ~CaptureMessages();
  CaptureMessages(const CaptureMessages&) = delete;
  CaptureMessages& operator=(const CaptureMessages&) = delete;

 private:
  std::string* previous_;
};

// "velkaro-cli: " and the message, then where in `source` it stopped when the error has a line.
void ReportError(const Error& error, const std::string* source);

// Every finding as "velkaro-cli: <severity>: SOURCE:LINE: text", on standard error.
void PrintFindings(const FindingList& findings, const SourceNames& sources);

}  // namespace velkaro::cli
