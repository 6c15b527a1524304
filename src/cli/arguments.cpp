#include "cli/arguments.h"

namespace velkaro::cli {

Arguments::Arguments(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) words_.emplace_back(argv[i]);
}

std::string Arguments::TakeValue(std::string_view option) {
  ++next_;
  if (Done()) throw UsageError{"option " + std::string(option) + " needs a value"};
  return Take();
}

void Arguments::TakeCommonWord(OutputOptions& output, std::optional<std::string>& positional,
                               std::string_view name) {
  const std::string word(Peek());
  if (word == "-o") {
    output.path = TakeValue(word);
  } else if (word == "--keep-partial") {
    Take();
    output.keep_partial = true;
  } else if (word.size() > 1 && word[0] == '-') {
    throw UsageError{"unknown option " + word};
  } else if (!positional) {
    positional = Take();
  } else {
    throw UsageError{"more than one " + std::string(name) + " given"};
  }
}

}  // namespace velkaro::cli
