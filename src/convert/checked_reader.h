// A reading and its check, window by window.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "read/reader.h"

namespace velkaro {

// Hands each window to a check (a reader that reports findings only) and then to the reading.
// Each reads the window in its own line loop, without a call through the interface per line
// (a loop of its own keeps each one's registers: one loop for both cost more than the two).
// The check reads first, so that a line the reading fails on is checked too; its findings are
// held until the reading has read the window, and only those up to the failing line are passed
// on, as if the two had gone line by line.
class CheckedReader final : public Reader {
 public:
  CheckedReader(FindingSink& findings, std::unique_ptr<Reader> main)
      : findings_(findings), main_(std::move(main)) {}

  // Where the check reports: its findings wait here for the reading.
  FindingSink& held() { return held_; }
  void SetCheck(std::unique_ptr<Reader> check) { check_ = std::move(check); }

  void Read(const SourceLine& line) override {
    check_->Read(line);
    try {
      main_->Read(line);
    } catch (const Error&) {
      PassOn(std::nullopt);
      throw;
    }
    PassOn(std::nullopt);
  }

  void ReadWindow(const LineWindow& window) override {
    check_->ReadWindow({window.lines, window.first, window.ready, nullptr});
    try {
      main_->ReadWindow(window);
    } catch (const Error& error) {
      PassOn(error.source_line);
      throw;
    }
    PassOn(std::nullopt);
  }

  void Finish() override {
    check_->Finish();
    PassOn(std::nullopt);
    main_->Finish();
  }

 private:
  // The held findings, those after `last` left out.
  void PassOn(std::optional<std::size_t> last) {
    if (held_.empty()) return;
    for (const RecordedFinding& f : held_.findings())
      if (!last || f.line <= *last) findings_.Report({f.id, f.severity, f.line, f.text});
    held_ = FindingList();
  }

  FindingSink& findings_;
  FindingList held_;
  std::unique_ptr<Reader> main_;
  std::unique_ptr<Reader> check_;
};

}  // namespace velkaro
