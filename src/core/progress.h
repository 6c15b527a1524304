// How a long pass reports where it stands.
#pragma once

#include <cstddef>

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

}  // namespace velkaro
