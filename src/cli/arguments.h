// The command line's words: options with a value, flags and positional words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::cli {

// A command line that cannot be run: the message says what was wrong.
struct UsageError {
  std::string message;
};

// Where a command's result goes.
struct OutputOptions {
  std::optional<std::string> path;  // -o OUT; standard output without it
  bool keep_partial = false;        // --keep-partial
};

// Walks the arguments of one command. An option's value follows it as the next word or joined
// to it by "=" (--zdown=-1.5, which a value starting with "-" needs in other programs' habits);
// a value joined to an option that takes none is a usage error.
class Arguments {
 public:
  Arguments(int argc, char** argv, int first);
  bool Done() const { return next_ >= words_.size(); }
  std::string_view Peek() const { return words_[next_]; }
  // The word at hand; UsageError where it is a value joined to the option before it, which
  // took no value.
  std::string Take();
  // The value after the option at hand; UsageError when there is none.
  std::string TakeValue(std::string_view option);
  // The word at hand when it is one every command shares (-o, --keep-partial), an unknown
  // option (UsageError), or the command's one positional word, named `name` in the message
  // when a second one comes.
  void TakeCommonWord(OutputOptions& output, std::optional<std::string>& positional,
                      std::string_view name);

 private:
  std::vector<std::string> words_;
  std::vector<bool> joined_;  // whether words_[i] came after "=" in the word before it
  std::size_t next_ = 0;
};

}  // namespace velkaro::cli
