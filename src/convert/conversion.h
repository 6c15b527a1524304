// The one way every conversion runs: sources read window by window, each line handed to its
// reader, operations to one writer. The window, the command line and the tests all come here;
// a source held in memory is one window.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "core/line_reader.h"
#include "core/progress.h"
#include "ops/operations.h"
#include "read/reader.h"

namespace velkaro {

// One source of a conversion and the reader that reads it.
struct Pass {
  LineReader& source;
  Reader& reader;
};

struct ConversionOptions {
  // Shown as lines go by: the maximum set first, then each line's index within its source
  // before the line is read, and 0 when the conversion has completed. After a failure the
  // position stays at the failing line.
  Progress* progress = nullptr;
  std::size_t progress_maximum = 0;
  // Called after each window's lines and once more at the end, when the writer may hand on
  // what it has written so far (a file written as it grows holds one window's output).
  std::function<void()> after_window = nullptr;
  // Called after each window's lines with the source being read, before after_window: where a
  // long conversion stands.
  std::function<void(const LineReader& source)> window_read = nullptr;
  // Called where a conversion starts again from its first line (the auto reading, where the
  // check finds a departure): what after_window handed on is void. A caller whose after_window
  // hands the output on gives this too.
  std::function<void()> restart = nullptr;
};

// Runs a conversion: writer.Begin(); every line of each pass's source, in order, to its reader,
// then the reader's Finish; `closing(writer)`, when given; writer.End().
//
// A reader's Error stops it where it stands: the operations so far stay written, End is not
// called, and the error leaves with `source_line` set to the failing line's index (a Finish
// error: the last line's) and `*failed_pass` to the pass's index. Before it leaves, the rest of
// that source and every later source is read to its end, as if each had been read whole before
// converting: a source that cannot be read raises its own error instead. A source that cannot
// be read raises its error without a source line, at once.
void Convert(std::span<const Pass> passes, Writer& writer, const ConversionOptions& options,
             const std::function<void(Writer&)>& closing = {}, std::size_t* failed_pass = nullptr);

}  // namespace velkaro
