// How a long pass reports where it stands.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/error.h"
#include "core/lines.h"

namespace velkaro {

// The progress bar of the window, or nothing. A pass sets the maximum before it starts, the
// position to each line's index as it goes and, when it completes, back to 0; after a failure
// the position stays at the failing line.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void SetMaximum(std::size_t maximum) = 0;
  virtual void SetPosition(std::size_t position) = 0;
};

// Hands each line of a list to `step` in order, setting the progress position to its index
// first. An Error leaves with `source_line` set to the failing index, the position standing there.
template <typename Step>
void ForEachLine(const LineList& lines, Progress* progress, Step&& step) {
  const std::size_t count = lines.size();  // taken once, before the first line
  std::size_t index = 0;
  try {
    for (; index < count; ++index) {
      const std::string_view line = lines[index];
      if (progress) progress->SetPosition(index);
      step(index, line);
    }
  } catch (Error& error) {
    error.source_line = index;
    throw;
  }
}

}  // namespace velkaro
