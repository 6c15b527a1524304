// The Excellon check: where the classic reading of a drill file departs from what the file
// means, and what that does to the program.
//
// How it stands to the two readings: it holds a ClassicExcellonReader and an ExcellonFullReader
// of its own, reads each line as the classic reading and as the full one would, each writing
// into a queue of the texts it would write (Recorder), and compares the queues; where they part,
// the full reading's facts of the line (its kind, its numbers' form, the units, format and
// zeros in force) name the cause. The readings' rules have their homes there: numbers in
// ReadExcellonNumber, the classic texts' widths in ClassicExcellonReader::CutWidth and
// CutsShort, units and format in the full reading's state. The usual lines are judged by one
// pass (excellon_check_quick.h) against the state the two readings leave, without them; what
// that pass restates of a number (its digits, whether it is zero, more than 15 significant
// digits, which the classic program cannot state) the excellon_same fuzz target holds to the
// readings.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ops/findings.h"
#include "read/classic_scan.h"
#include "read/excellon/classic_excellon.h"
#include "read/excellon/excellon_format.h"
#include "read/excellon/excellon_full.h"
#include "read/reader.h"

namespace velkaro {

// A reader that reports findings only. It reads each line as the classic reading does and as
// the full reading does (ExcellonFullReader) and compares what the two would write; where they
// part, it says why, with the line that causes it and the effect on the program: inch units,
// a format other than 3:3, trailing zeros left out, decimal points, comment and header lines
// read as drill comments or tool changes, tool definitions read as tool changes, numbers cut
// short, slots and routes, G93 offsets, incremental coordinates, repeats, holes after the end
// or before the first "%", numbers the controller cannot read. Each kind is reported once, at
// its first line; a file the classic reading reads as the full reading does raises none, and
// then the full reading's program is the classic program, byte for byte.
//
// Most lines of a drill file are holes ("X..Y..") and tool selections: those are judged by one
// pass over their characters, without either reading. The check runs beside the classic
// reading (before it, line by line: CheckedReader) or alone (the check command, the window's
// notice on opening a file); it never raises an error. `start` is the classic scans' state at
// the first line (a drawing's drill file is read on from where its plot left them); `rules`
// are the classic reading's (the drawing draws no comments or tool changes, and gives holes
// the diameter of the tool in the order tools were defined).
class ExcellonCheck final : public DirectReader<ExcellonCheck> {
 public:
  ExcellonCheck(FindingSink& findings, ClassicRules rules, const ClassicCursor& start,
                const std::optional<ExcellonFormat>& given);
  ~ExcellonCheck() override;
  void Read(const SourceLine& line) override;
  void Finish() override;
  void ReadWindow(const LineWindow& window) override;
  // The window read is about to go: the texts still pointing into it are copied.
  void EndWindow();

  // A coordinate's text as the quick judgement sees it.
  struct QuickNumber {
    const char* begin = nullptr;
    const char* end = nullptr;
    int digits = 0;       // every digit
    int significant = 0;  // from the first nonzero one
    bool point = false;
  };

  // An operation as one of the readings would write it, for comparing them.
  struct Op {
    char kind =
        0;  // A announce, T tool change, D drill, V travel, P plunge, L lift, C cut, O other
    std::string a, b, c;
    friend bool operator==(const Op&, const Op&) = default;
  };

 private:
  class Recorder;
  enum Cause : unsigned {
    kInch,
    kNoUnits,
    kFormat,
    kZeros,
    kDecimal,
    kCommentRead,
    kHeaderRead,
    kToolCWord,
    kCutShort,
    kSlot,
    kOffset,
    kIncremental,
    kRepeat,
    kAfterEnd,
    kNoPercent,
    kUnreadable,
    kStops,
    kOther,
    kToolOrder,
    kCauseCount,
  };
  // A finding a cause: the table of their kinds, each reported once.
  static const FindingTable<Cause, kCauseCount> kFindings;
  friend std::span<const std::string_view> ExcellonFindingIds();
  static constexpr unsigned Bit(unsigned cause) { return 1u << cause; }
  static bool ReadQuickNumber(const char* p, const char* end, QuickNumber& number);
  static bool QuickDigits(const char* p, std::size_t n, QuickNumber& a, QuickNumber& b, bool& both);

  bool FastLine(std::string_view text, std::size_t line);
  unsigned QuickCauses(const QuickNumber& number) const;
  bool OpensZeros(const QuickNumber& number) const;
  // Out of the line loop: its registers stay the quick judgement's.
  [[gnu::noinline]] void SlowLine(const SourceLine& line);
  void Report(Cause cause, std::size_t line);
  [[gnu::noinline]] void ReportCauses(unsigned causes, std::size_t line);
  // The line a cause found at `line` is reported at: the statement behind it where there is one.
  std::size_t CauseLine(Cause cause, std::size_t line) const;
  unsigned UnitsCause() const;
  unsigned ValueCauses() const;
  void UpdateReady();
  // The causes reported so far, as cause bits.
  unsigned reported() const { return static_cast<unsigned>(findings_.reported_mask()); }
  void Compare(std::size_t line, unsigned causes, bool classic_failed, bool full_failed,
               const std::string& classic_message, const std::string& full_message);

  FindingsOnce<Cause, kCauseCount> findings_;
  ClassicRules rules_;
  const ClassicCursor& start_;
  bool started_ = false;
  NoFindings quiet_;

  // The two readings, each writing what it would write into a queue.
  std::deque<Op> classic_ops_, full_ops_;
  // How many of classic_ops_'s first ops are known to be drill comments ('A'), so that a header
  // of a million tools, whose comments wait for the full reading's, is looked through once.
  std::size_t classic_announcements_ = 0;
  std::unique_ptr<Recorder> classic_recorder_, full_recorder_;
  ClassicCursor cursor_;
  ClassicExcellonReader classic_;
  ExcellonFullReader full_;

  // The classic reading's state as the quick judgement keeps it: the scans' positions, the
  // last coordinate texts of quickly judged lines (not yet in `cursor_`), whether each text
  // reads as the full reading's position, whether a "%" line was read.
  long long x_position_ = 0, y_position_ = 0;
  std::string_view x_quick_, y_quick_;      // in the window being read
  bool x_taken_ = false, y_taken_ = false;  // in `cursor_`, not yet in the full reading
  bool x_synced_ = false, y_synced_ = false;
  unsigned x_desync_ = 0, y_desync_ = 0;  // the cause of each text's departure, as a cause bit
  std::size_t x_desync_line_ = 0, y_desync_line_ = 0;
  bool classic_body_ = false;
  bool diameters_differ_ = false;           // drawing: the next hole's diameter
  bool diameters_differ_by_units_ = false;  // by the assumed inches alone
  bool ready_ = false;                      // lines may be judged quickly
  // What quickly judged coordinates depart by in the state as it stands: any line, a number
  // with a point, an integer; the digits of an LZ number that reads as the classic one (0: none).
  unsigned line_causes_ = 0, point_causes_ = 0, integer_causes_ = 0;
  int leading_width_ = 0;
  // While a number's shape may still decide the zeros rule (ExcellonFullReader::zeros_open),
  // the format's width: a shorter integer that starts with 0 is read by both readings.
  int open_width_ = 0;
  unsigned quick_open_ = 0;  // the causes of the three above not yet reported
  bool pristine_ = true;     // nothing reported yet: the programs must agree exactly
  std::size_t last_line_ = 0;
};

}  // namespace velkaro

// The usual lines' one pass (FastLine), inline in the line loop.
#include "read/excellon/excellon_check_quick.h"

namespace velkaro {

inline void ExcellonCheck::Read(const SourceLine& line) {
  last_line_ = line.index;
  // An empty line is nothing to either reading.
  if (line.text.empty() && started_) return;
  if (ready_ && FastLine(line.text, line.index)) return;
  SlowLine(line);
}

}  // namespace velkaro
