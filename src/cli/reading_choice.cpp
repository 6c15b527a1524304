#include "cli/reading_choice.h"

namespace velkaro::cli {

bool TakeReadingWord(Arguments& args, ReadingChoice& choice) {
  const std::string word(args.Peek());
  if (word == "--reader") {
    choice.reader = args.TakeValue(word);
    if (choice.reader != "classic" && choice.reader != "full")
      throw UsageError{"unknown reader '" + choice.reader + "' (classic or full)"};
    return true;
  }
  if (word == "--excellon-format") {
    const std::string text = args.TakeValue(word);
    ExcellonFormat format;
    if (const auto problem = ParseExcellonFormat(text, format)) throw UsageError{*problem};
    choice.options.excellon_format = format;
    return true;
  }
  return false;
}

const Reading& ChosenReading(SourceKind kind, const ReadingChoice& choice) {
  if (const Reading* reading = ReadingNamed(kind, choice.reader)) return *reading;
  throw UsageError{"the " + std::string(KindInfoOf(kind)->name) + " kind has no " + choice.reader +
                   " reading (only excellon has a full one)"};
}

}  // namespace velkaro::cli
