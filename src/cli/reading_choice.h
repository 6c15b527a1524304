// The command line's choice of a reading: --reader and --excellon-format, shared by the
// commands that read sources.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "convert/kinds.h"

namespace velkaro::cli {

struct ReadingChoice {
  std::optional<std::string> reader;  // --reader NAME; unset: each kind's default
  ReadingOptions options;             // --excellon-format, --tolerance, --layers
};

// The word at hand when it is --reader or --excellon-format: taken into `choice`, and true.
// A value it cannot take raises UsageError.
bool TakeReadingWord(Arguments& args, ReadingChoice& choice);

// The kind's reading the choice names; UsageError where the kind has no such reading.
const Reading& ChosenReading(SourceKind kind, const ReadingChoice& choice);

// The usage errors of a name the tables do not hold and of a source whose kind cannot be told,
// each listing what the tables do hold.
UsageError UnknownKind(const std::string& name);
UsageError UnknownController(const std::string& name);
UsageError KindNotTold(const std::string& source);

// A source file's kind: `given` (--kind) where set, else its extension where that is a kind's
// own, else its first bytes (KindOfContent) where it is a regular file; none where nothing
// tells ("-", standard input, needs --kind). Raises the source's "Cannot open file" error where
// its first bytes are needed and it cannot be read.
std::optional<SourceKind> KindOfSourceFile(const std::string& path,
                                           std::optional<SourceKind> given);

// The first kHeadBytes of a regular file (empty for any other: a pipe's bytes read here would
// be gone). Errors: the file cannot be opened.
std::string HeadOfFile(const std::string& path);

}  // namespace velkaro::cli
