// velkaro-cli check SOURCE...: where the classic reading departs from what each file means.
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/reading_choice.h"
#include "convert/jobs.h"
#include "convert/kinds.h"

namespace velkaro::cli {

int RunCheck(Arguments args) {
  std::vector<std::string> paths;
  std::optional<SourceKind> kind;
  ReadingChoice reading;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--kind") {
      const std::string name = args.TakeValue(word);
      kind = KindNamed(name);
      if (!kind) throw UnknownKind(name);
    } else if (word == "--reader") {
      throw UsageError{
          "check tells where the classic reading departs from a file: it takes no --reader"};
    } else if (TakeReadingWord(args, reading)) {
    } else if (word.size() > 1 && word[0] == '-') {
      throw UsageError{"unknown option " + word};
    } else {
      paths.push_back(args.Take());
    }
  }
  if (paths.empty()) throw UsageError{"check needs a SOURCE file"};
  bool failed = false, found = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    FindingList findings;
    try {
      // Each file's kind on its own: one that cannot be told is that file's failure.
      const std::optional<SourceKind> k = KindOfSourceFile(paths[i], kind);
      if (!k) {
        Say("velkaro-cli: %s\n", KindNotTold(paths[i]).message.c_str());
        failed = true;
        continue;
      }
      LineReader source(paths[i]);
      CheckSource(*k, source, reading.options, findings);
    } catch (const Error& error) {
      ReportError(error, nullptr);
      failed = true;
      continue;
    }
    findings.SortByLine();  // a file's findings as its lines go, whichever was found first
    PrintFindings(findings, {{paths[i]}});
    found = found || !findings.empty();
  }
  return failed ? 1 : found ? 3 : 0;
}

}  // namespace velkaro::cli
