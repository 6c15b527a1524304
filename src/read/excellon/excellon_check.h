// The Excellon check: where the classic reading of a drill file departs from what the file
// means, and what that does to the program.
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
#include "read/sixteen_chars.h"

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
  bool diameters_differ_ = false;  // drawing: the next hole's diameter
  bool ready_ = false;             // lines may be judged quickly
  // What quickly judged coordinates depart by in the state as it stands: any line, a number
  // with a point, an integer; the digits of an LZ number that reads as the classic one (0: none).
  unsigned line_causes_ = 0, point_causes_ = 0, integer_causes_ = 0;
  int leading_width_ = 0;
  unsigned quick_open_ = 0;  // the causes of the three above not yet reported
  bool pristine_ = true;     // nothing reported yet: the programs must agree exactly
  std::size_t last_line_ = 0;
};

// --- Lines judged in one pass --------------------------------------------------------------

// An optional sign, digits, an optional point and digits, at least one digit; from `p` to at
// most `end`. False for anything else.
inline bool ExcellonCheck::ReadQuickNumber(const char* p, const char* end, QuickNumber& number) {
  number.begin = p;
  if (p != end && (*p == '-' || *p == '+')) ++p;
  const char* const digits = p;
  const char* first_nonzero = nullptr;
  bool point = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p - '0');
    if (digit < 10) {
      if (digit != 0 && !first_nonzero) first_nonzero = p;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  number.end = p;
  number.point = point;
  number.digits = static_cast<int>(p - digits) - point;
  // With a point among them the count is one more: it serves only "none" and "more than 15".
  number.significant = first_nonzero ? static_cast<int>(p - first_nonzero) : 0;
  return number.digits != 0 && p - number.begin <= 31;
}

// The usual hole of 8 to 16 characters, "X<digits>Y<digits>", "X<digits>" or "Y<digits>",
// judged sixteen characters at a time: false for anything else (signs, points, other
// lengths), which ReadQuickNumber takes one character at a time. The numbers' `significant`
// is left unset: FastLine finds it where it matters.
inline bool ExcellonCheck::QuickDigits(const char* p, std::size_t n, QuickNumber& a, QuickNumber& b,
                                       bool& both) {
  if (n < 8 || n > 16) return false;
  const SixteenChars line(p, n);
  const std::uint32_t digits = line.Mask(line.Digits());
  const std::uint32_t ys = line.Mask(line.Equal('Y'));
  const std::uint32_t all = (1u << n) - 1;
  // After the first character every one is a digit, or the one Y of an X line.
  if (((digits | ys) | 1u) != all) return false;
  const std::uint32_t rest = ys & ~1u;
  auto segment = [&](QuickNumber& number, std::size_t from, std::size_t to) {
    number.begin = p + from;
    number.end = p + to;
    number.digits = static_cast<int>(to - from);
    number.point = false;
  };
  if (rest == 0) {
    both = false;
    segment(a, 1, n);
    return true;
  }
  if (p[0] != 'X' || (rest & (rest - 1)) != 0) return false;
  const std::size_t y = static_cast<std::size_t>(__builtin_ctz(rest));
  if (y < 2 || y + 1 >= n) return false;
  both = true;
  segment(a, 1, y);
  segment(b, y + 1, n);
  return true;
}

// What a coordinate read quickly departs by, in the state as it stands.
inline unsigned ExcellonCheck::QuickCauses(const QuickNumber& number) const {
  if (number.significant == 0) return 0;  // zero, in every reading
  if (number.point) return point_causes_;
  unsigned causes = integer_causes_;
  if (leading_width_ != 0 && number.digits != leading_width_) causes |= Bit(kZeros);
  if (number.significant > 15) causes |= Bit(kUnreadable);
  return causes;
}

// "X<n>Y<n>", "X<n>", "Y<n>" and, for the program, "T<digits>": true when judged.
inline bool ExcellonCheck::FastLine(std::string_view text, std::size_t line) {
  const std::size_t n = text.size();
  if (n < 2) return false;
  const char* const p = text.data();
  const char* const end = p + n;
  const char first = p[0];
  unsigned causes = 0;
  if (first == 'T') {
    if (rules_ == ClassicRules::Drawing) return false;
    const char* q = p + 1;
    while (q != end && static_cast<unsigned char>(*q - '0') < 10) ++q;
    if (q != end) return false;
    // The classic tool text is cut to the width between the last X and Y.
    const long long width = y_position_ - x_position_ - 1;
    if (width >= 0 && width < static_cast<long long>(n - 1)) causes |= Bit(kCutShort);
    if (causes & ~reported()) ReportCauses(causes, line);
    return true;
  }
  if (first != 'X' && first != 'Y') return false;
  QuickNumber a, b;
  bool both = false;
  if (QuickDigits(p, n, a, b, both)) {
    // Whether a number is zero matters only while a cause of its kind is still to be reported:
    // once each has been, the usual hole needs no more (bench/micro, BM_WriteProgram_Excellon
    // against _WithoutCheck: the check's share of the conversion from 9-14 % to 5-9 %, its
    // instructions from 20 % to 15 % of the conversion's).
    if (quick_open_ != 0) {
      // Only "none" and "more than 15" count: sixteen characters hold no more than 15 digits.
      auto significance = [](QuickNumber& number) {
        const char* q = number.begin;
        while (q != number.end && *q == '0') ++q;
        number.significant = q != number.end;
      };
      significance(a);
      causes = line_causes_ | QuickCauses(a);
      if (both) {
        significance(b);
        causes |= QuickCauses(b);
      }
    }
  } else {
    if (!ReadQuickNumber(p + 1, end, a)) return false;
    both = a.end != end;
    if (both) {
      if (first != 'X' || *a.end != 'Y' || !ReadQuickNumber(a.end + 1, end, b) || b.end != end)
        return false;
    }
    causes = line_causes_ | QuickCauses(a);
    if (both) causes |= QuickCauses(b);
  }
  const bool has_x = first == 'X', has_y = first == 'Y' || both;
  if (has_x && !has_y) {
    // The X text is cut to the width left of the last Y.
    const long long width = y_position_ - 2;
    if (width == 0 || (width > 0 && width < a.end - a.begin)) causes |= Bit(kCutShort);
  }
  if (pristine_) {
    // A coordinate the line leaves out is the classic reading's carried text.
    auto desync = [&](unsigned cause, std::size_t at) {
      if (cause == 0) cause = Bit(kStops), at = line;
      if ((causes & cause) == 0) ReportCauses(cause, at);
    };
    if (!has_y && !y_synced_) desync(y_desync_, y_desync_line_);
    if (!has_x && !x_synced_) desync(x_desync_, x_desync_line_);
  }
  if (causes & ~reported()) ReportCauses(causes, line);

  // The texts stay where they are until the window ends (EndWindow) or a line is read by both
  // readings (SlowLine), which take them into the classic scans' state.
  if (has_x) {
    x_quick_ = {a.begin, static_cast<std::size_t>(a.end - a.begin)};
    x_synced_ = true;
    x_position_ = 1;
  }
  if (has_y) {
    const QuickNumber& y = both ? b : a;
    y_quick_ = {y.begin, static_cast<std::size_t>(y.end - y.begin)};
    y_synced_ = true;
    y_position_ = both ? (a.end - p) + 1 : 1;
  }
  return true;
}

inline void ExcellonCheck::Read(const SourceLine& line) {
  last_line_ = line.index;
  // An empty line is nothing to either reading.
  if (line.text.empty() && started_) return;
  if (ready_ && FastLine(line.text, line.index)) return;
  SlowLine(line);
}

}  // namespace velkaro
