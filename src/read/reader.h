// Readers: a source's lines in, operations and findings out.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/lines.h"
#include "core/progress.h"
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
  // The bytes of its line end (LineList::LineEndAfter), for data counted in bytes; one for a
  // line given without its list.
  std::size_t line_end_bytes() const { return window ? LineList::LineEndAfter(text) : 1; }
};

// A window of a source's lines as the conversion hands it to a reader.
struct LineWindow {
  const LineList* lines = nullptr;
  std::size_t first = 0;         // the source index of lines[0]
  std::size_t ready = 0;         // lines to read; lines[ready] is the next one, or empty text
  Progress* progress = nullptr;  // its position is set to each line's index before the line
};

// Hands each line of a window from `from` on to `step` in order. An Error leaves with
// `source_line` set to the failing line's index. `kProgress`: whether the window may have a
// progress to set.
template <bool kProgress = true, typename Step>
void EachLine(const LineWindow& window, Step&& step, std::size_t from = 0) {
  std::size_t i = from;
  try {
    for (; i < window.ready; ++i) {
      if (kProgress && window.progress) window.progress->SetPosition(window.first + i);
      step(SourceLine{window.first + i, (*window.lines)[i], window.lines, i});
    }
  } catch (Error& error) {
    error.source_line = window.first + i;
    throw;
  }
}

// A reading of one source format. It is given each line in order, reports operations to its
// writer as it goes, each as soon as it is complete, and findings to its sink. A number it
// cannot use raises velkaro::Error; the conversion stops there, the operations so far written.
// A reader knows nothing of the output: the same reading serves every writer.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual void Read(const SourceLine& line) = 0;
  // Every line of a window, by Read.
  virtual void ReadWindow(const LineWindow& window) {
    EachLine(window, [this](const SourceLine& line) { Read(line); });
  }
  // After the last line, when every line was read without an error.
  virtual void Finish() {}
};

// The base of a reader class `Final` that reads a window without a virtual call per line: its
// Read is called directly, and inlined where it is defined: static dispatch by the curiously
// recurring template (bench/run, DXF -> G-code).
template <typename Final>
class DirectReader : public Reader {
 public:
  // Flattened: the line loop and Read become one function, the line passed in registers.
  [[gnu::flatten]] void ReadWindow(const LineWindow& window) override {
    const auto read = [this](const SourceLine& line) {
      static_cast<Final*>(this)->Final::Read(line);
    };
    if (window.progress) {
      EachLine<true>(window, read);
    } else {
      EachLine<false>(window, read);
    }
  }
};

// A sink that drops every finding, for conversions whose caller shows none.
class NoFindings final : public FindingSink {
 public:
  void Report(const Finding&) override {}
};

}  // namespace velkaro
