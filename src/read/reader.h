// Readers: a source's lines in, operations and findings out.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/lines.h"
#include "ops/findings.h"
#include "ops/operations.h"

namespace velkaro {

// One line of a source as a reader sees it: its 0-based index and its text without the line
// end; next() is the line after it (empty past the last), for readings that take a value from
// there, found only when asked for.
struct SourceLine {
  std::size_t index = 0;
  std::string_view text;
  const LineList* window = nullptr;  // the lines around it, this one at `in_window`
  std::size_t in_window = 0;
  std::string_view next() const { return window ? (*window)[in_window + 1] : std::string_view(); }
};

// A reading of one source format. It is given each line in order, reports operations to its
// writer as it goes, each as soon as it is complete, and findings to its sink. A number it
// cannot use raises velkaro::Error; the conversion stops there, the operations so far written.
// A reader knows nothing of the output: the same reading serves every writer.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual void Read(const SourceLine& line) = 0;
  // After the last line, when every line was read without an error.
  virtual void Finish() {}
};

// A sink that drops every finding, for conversions whose caller shows none.
class NoFindings final : public FindingSink {
 public:
  void Report(const Finding&) override {}
};

}  // namespace velkaro
