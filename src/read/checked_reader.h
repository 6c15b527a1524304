// A reading and its check in one line loop.
#pragma once

#include <algorithm>

#include "read/reader.h"

namespace velkaro {

// Hands each line to a check (a reader that reports findings only) and then to the reading:
// the check sees the line before the reading acts on it, so that a line the reading fails on
// is checked too, and nothing after it. Both readers are held by value and called directly in
// one loop, without a call through the interface per line: `Check` and `Main` are final
// DirectReaders whose Read is defined in their headers, so that it is inlined here: loop fusion
// (bench/micro, BM_WriteProgram_Excellon against _WithoutCheck).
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
  // a loop of its own, as tight as the reading's loop without a check; or, where the check
  // lists the lines of its run that the reading acts on (ClassicLines), only those (bench/micro,
  // BM_WriteProgram_Dxf against _WithoutCheck).
  void ReadRuns(const LineWindow& window) {
    if (window.progress) {
      ReadRuns<true>(window);
    } else {
      ReadRuns<false>(window);
    }
  }
  template <bool kProgress>
  [[gnu::flatten]] void ReadRuns(const LineWindow& window) {
    const LineList& lines = *window.lines;
    const std::size_t first = window.first;
    std::size_t i = 0;
    try {
      while (i < window.ready) {
        if (first + i >= check_.Resume()) {
          if (kProgress) window.progress->SetPosition(first + i);
          check_.Check::Read(SourceLine{first + i, lines[i], &lines, i});
          if constexpr (requires { check_.ClassicLines(first); }) {
            // A run judged at once within the window: the reading is handed the lines it acts
            // on, and passes the others unchanged.
            const std::size_t resume = check_.Resume();
            if (resume - first <= window.ready) {
              if (const auto run = check_.ClassicLines(first + i + 1)) {
                main_.Main::Read(SourceLine{first + i, lines[i], &lines, i});
                for (const std::size_t line : *run) {
                  i = line;
                  if (kProgress) window.progress->SetPosition(first + i);
                  main_.Main::Read(SourceLine{first + i, lines[i], &lines, i});
                }
                i = resume - first;
                continue;
              }
            }
          }
        }
        // Line i, and the lines after it the check has judged already.
        std::size_t end = i + 1;
        if (const std::size_t resume = check_.Resume(); resume > first + end)
          end = std::min(resume - first, window.ready);
        for (; i < end; ++i) {
          if (kProgress) window.progress->SetPosition(first + i);
          main_.Main::Read(SourceLine{first + i, lines[i], &lines, i});
        }
      }
    } catch (Error& error) {
      error.source_line = first + i;
      check_.Flush(first + i);  // what the check found up to that line
      throw;
    }
  }

  Check check_;
  Main main_;
};

}  // namespace velkaro
