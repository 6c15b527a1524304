// The progress bar as the conversions see it.
#pragma once

#include <QElapsedTimer>
#include <cstddef>

#include "core/progress.h"

class QProgressBar;

namespace velkaro::app {

// Passes the conversion's progress to the bar. A conversion runs on the window's thread, so the
// bar is brought up to date and repainted at most every kRepaintMs, with no user input let in
// meanwhile; Settle() shows the final position exactly. Positions beyond the maximum show a full
// bar.
class BarProgress final : public Progress {
 public:
  static constexpr qint64 kRepaintMs = 50;
  // Positions set between two readings of the clock: a line takes well under a microsecond,
  // reading the clock a good part of that.
  static constexpr unsigned kPositionsPerClockReading = 256;

  explicit BarProgress(QProgressBar* bar);
  void SetMaximum(std::size_t maximum) override;
  void SetPosition(std::size_t position) override;
  // Shows the last position set; called when the conversion has ended, either way.
  void Settle();

 private:
  void Show();

  QProgressBar* bar_;
  std::size_t position_;
  QElapsedTimer since_repaint_;
  unsigned until_clock_reading_ = kPositionsPerClockReading;
};

}  // namespace velkaro::app
