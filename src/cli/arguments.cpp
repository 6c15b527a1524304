#include "cli/arguments.h"

namespace velkaro::cli {

Arguments::Arguments(int argc, char** argv, int first) {
  for (int i = first; i < argc; ++i) {
    const std::string_view word = argv[i];
    const std::size_t equals = word.find('=');
    if (word.starts_with("--") && equals != std::string_view::npos) {
      words_.emplace_back(word.substr(0, equals));
      joined_.push_back(false);
      words_.emplace_back(word.substr(equals + 1));
      joined_.push_back(true);
    } else {
      words_.emplace_back(word);
      joined_.push_back(false);
    }
  }
}

std::string Arguments::Take() {
  if (joined_[next_]) throw UsageError{"option " + words_[next_ - 1] + " takes no value"};
  return words_[next_++];
}

std::string Arguments::TakeValue(std::string_view option) {
  ++next_;
  // "--feed=" gives nothing, as "--feed" at the end does.
  if (Done() || (joined_[next_] && words_[next_].empty()))
    throw UsageError{"option " + std::string(option) + " needs a value"};
  return words_[next_++];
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
