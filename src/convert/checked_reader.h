// A reading and its check in one line loop.
#pragma once

#include "read/reader.h"

namespace velkaro {

// Hands each line to a check (a reader that reports findings only) and then to the reading:
// the check sees the line before the reading acts on it, so that a line the reading fails on
// is checked too, and nothing after it. Both readers are held by value and called directly in
// one loop, without a call through the interface per line: `Check` and `Main` are final
// DirectReaders whose Read is defined in their headers, so that it is inlined here (bench/micro,
// BM_WriteProgram_Excellon against _WithoutCheck: the check adds about a tenth in one loop, a
// fifth as a loop of its own over each window).
template <typename Check, typename Main>
class CheckedReader final : public DirectReader<CheckedReader<Check, Main>> {
 public:
  // Each reader is made in place by its maker, a callable returning it by value.
  template <typename MakeCheck, typename MakeMain>
  CheckedReader(MakeCheck&& make_check, MakeMain&& make_main)
      : check_(make_check()), main_(make_main()) {}

  void Read(const SourceLine& line) override {
    check_.Check::Read(line);
    main_.Main::Read(line);
  }
  // The check may keep views into the window until it ends (EndWindow, where it has one).
  void ReadWindow(const LineWindow& window) override {
    DirectReader<CheckedReader<Check, Main>>::ReadWindow(window);
    if constexpr (requires { check_.EndWindow(); }) check_.EndWindow();
  }
  void Finish() override {
    check_.Finish();
    main_.Finish();
  }

 private:
  Check check_;
  Main main_;
};

}  // namespace velkaro
