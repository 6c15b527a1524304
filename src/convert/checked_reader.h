// A reading and its check in one line loop.
#pragma once

#include <algorithm>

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
    if constexpr (requires { check_.Resume(); }) {
      ReadRuns(window);
    } else {
      DirectReader<CheckedReader<Check, Main>>::ReadWindow(window);
    }
    if constexpr (requires { check_.EndWindow(); }) check_.EndWindow();
  }
  void Finish() override {
    check_.Finish();
    main_.Finish();
  }

 private:
  // For a check that judges runs of lines at once (Resume: the first line it has not judged):
  // the check is given only the lines it has not judged, and the reading the lines between in
  // a loop of its own, as tight as the reading's loop without a check.
  [[gnu::flatten]] void ReadRuns(const LineWindow& window) {
    const auto read = [this](const SourceLine& line) { main_.Main::Read(line); };
    for (std::size_t i = 0; i < window.ready;) {
      if (window.first + i >= check_.Resume())
        check_.Check::Read(SourceLine{window.first + i, (*window.lines)[i], window.lines, i});
      // Line i, and the lines after it the check has judged already.
      LineWindow run = window;
      run.ready = i + 1;
      if (const std::size_t resume = check_.Resume(); resume > window.first + run.ready)
        run.ready = std::min(resume - window.first, window.ready);
      try {
        if (window.progress) {
          EachLine<true>(run, read, i);
        } else {
          EachLine<false>(run, read, i);
        }
      } catch (const Error& error) {
        check_.Flush(error.source_line.value_or(0));  // what the check found up to that line
        throw;
      }
      i = run.ready;
    }
  }

  Check check_;
  Main main_;
};

}  // namespace velkaro
