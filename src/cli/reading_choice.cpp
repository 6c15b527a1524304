#include "cli/reading_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "convert/tolerance.h"
#include "core/error.h"
#include "core/file_io.h"
#include "write/controller.h"

namespace velkaro::cli {

bool TakeReadingWord(Arguments& args, ReadingChoice& choice) {
  const std::string word(args.Peek());
  if (word == "--reader") {
    choice.reader = args.TakeValue(word);
    const std::vector<std::string_view> names = ReadingNames();
    if (std::find(names.begin(), names.end(), *choice.reader) == names.end())
      throw UsageError{"unknown reader '" + *choice.reader + "' (" +
                       JoinNames(names, ", ", " or ") + ")"};
    return true;
  }
  if (word == "--excellon-format") {
    const std::string text = args.TakeValue(word);
    ExcellonFormat format;
    if (const auto problem = ParseExcellonFormat(text, format)) throw UsageError{*problem};
    choice.options.excellon_format = format;
    return true;
  }
  if (word == "--tolerance") {
    const std::string text = args.TakeValue(word);
    const std::optional<Extended> value = ParseTolerance(text);
    if (!value)
      throw UsageError{"--tolerance takes a distance in millimetres from 0.0001 to 10, not '" +
                       text + "'"};
    choice.options.tolerance = *value;
    return true;
  }
  if (word == "--paper") {
    const std::string text = args.TakeValue(word);
    const auto named = std::find(std::begin(kPaperNames), std::end(kPaperNames), text);
    if (named == std::end(kPaperNames))
      throw UsageError{"--paper takes a4, a3, letter or tabloid, not '" + text + "'"};
    choice.options.paper = static_cast<Paper>(named - std::begin(kPaperNames));
    return true;
  }
  if (word == "--text") {
    const std::string text = args.TakeValue(word);
    if (text != "skip" && text != "engrave")
      throw UsageError{"--text takes skip or engrave, not '" + text + "'"};
    choice.options.text = text == "skip" ? TextChoice::kSkip : TextChoice::kEngrave;
    return true;
  }
  if (word == "--layers") {
    const std::string text = args.TakeValue(word);
    choice.options.layers.clear();
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = text.find(',', start);
      std::string layer = text.substr(start, comma - start);
      if (layer.empty())
        throw UsageError{"--layers takes layer names by commas, not '" + text + "'"};
      choice.options.layers.push_back(std::move(layer));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return true;
  }
  return false;
}

const Reading& ChosenReading(SourceKind kind, const ReadingChoice& choice) {
  if (!choice.reader) return DefaultReading(kind);
  if (const Reading* reading = ReadingNamed(kind, *choice.reader)) return *reading;
  throw UsageError{"the " + std::string(KindInfoOf(kind)->name) + " kind has no " + *choice.reader +
                   " reading"};
}

UsageError UnknownKind(const std::string& name) {
  return {"unknown kind '" + name + "' (" + JoinNames(KindNames(), ", ", " or ") + ")"};
}

UsageError UnknownController(const std::string& name) {
  return {"unknown controller '" + name + "' (" + JoinNames(ControllerNames(), ", ", " or ") + ")"};
}

UsageError KindNotTold(const std::string& source) {
  return {"cannot tell the kind of '" + source + "' from its extension (" +
          JoinNames(KindExtensions(), ", ", ", ") + ") or its first bytes: give --kind"};
}

std::optional<SourceKind> KindOfSourceFile(const std::string& path,
                                           std::optional<SourceKind> given) {
  if (given) return given;
  if (!ContentDecides(path)) return KindOfPath(path);
  if (path == "-") return std::nullopt;
  return KindOfContent(HeadOfFile(path));
}

std::string HeadOfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Error(messages::CannotOpen(FullPath(path), std::strerror(errno)));
  // Only a regular file is looked into: the bytes of a pipe read here would be gone.
  struct stat info {};
  std::string head;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.resize(kHeadBytes);
    std::size_t used = 0;
    while (used < head.size()) {
      const ssize_t got = ::read(fd, head.data() + used, head.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      used += static_cast<std::size_t>(got);
    }
    head.resize(used);
  }
  ::close(fd);
  return head;
}

}  // namespace velkaro::cli
