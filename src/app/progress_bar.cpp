#include "progress_bar.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <algorithm>
#include <climits>

namespace velkaro::app {

BarProgress::BarProgress(QProgressBar* bar)
    : bar_(bar), position_(static_cast<std::size_t>(bar->value())) {
  since_repaint_.start();
}

void BarProgress::SetMaximum(std::size_t maximum) {
  // A bar whose range is 0..0 would turn into a busy indicator; an empty source shows an empty bar.
  bar_->setRange(0, static_cast<int>(std::clamp<std::size_t>(maximum, 1, INT_MAX)));
}

void BarProgress::SetPosition(std::size_t position) {
  position_ = position;
  if (--until_clock_reading_ != 0) return;
  until_clock_reading_ = kPositionsPerClockReading;
  if (since_repaint_.elapsed() < kRepaintMs) return;
  Show();
  // Paint events only: clicks and keys wait until the conversion has ended.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  since_repaint_.restart();
}

void BarProgress::Settle() {
  Show();
}

void BarProgress::Show() {
  bar_->setValue(static_cast<int>(
      std::min<std::size_t>(position_, static_cast<std::size_t>(bar_->maximum()))));
}

}  // namespace velkaro::app
