// The HPGL check: where the classic reading of a plot departs from what the plot means, and
// what that does to the program.
//
// How it relates to the readings: it follows the classic reading's scans line by line through
// the same steps (hpgl::ClassicScan, hpgl_rules.h), so that its texts, pen and tool are the
// classic program's, and compares each line's result with what the line means, read by the
// rules the full reading reads by where they concern a line (hpgl_rules.h: an instruction's
// letters, a number's characters, the label terminator, PCL's data counted in bytes). It
// tokenizes a line (Mean) with the full reading's tokenizer (hpgl::Tokens, hpgl_tokens.h) in
// the check's dialect (hpgl::kCheckDialect), which names each place the two part: a line read
// on its own, an ESC passing over one byte, labels and encoded polylines ended by their own
// characters only, other characters among the values passed over.
// The usual line is judged on a quick path of its own (hpgl_check_quick.h), which
// tests/hpgl_check_test.cpp holds to the general one (SlowLine).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/findings.h"
#include "read/classic_scan.h"
#include "read/hpgl/hpgl_rules.h"
#include "read/hpgl/hpgl_tokens.h"
#include "read/reader.h"

namespace velkaro {

// A reader that reports findings only. It follows the classic reading's scans line by line (its
// texts, its pen and the tool's height in the program it writes) and reads each line's
// instructions as the plot means them; where the two part, it says why, with the line and the
// effect: several instructions on a line, coordinate lists, pen moves with coordinates, a
// missing ";", an instruction without coordinates, relative moves, scaling and rotation, arcs
// and circles, rectangles, wedges and polygons, encoded polylines, labels, escape sequences,
// a number the classic reading cannot read, and - a danger - a pen-up move the classic program
// makes at cutting depth. Each kind is reported once, at its first line; the plotter unit
// (0.025 mm, the classic reading's 0.0249936 mm) is a note at the first move, and all a plot
// the classic reading reads right raises.
//
// Most lines of a plot are "PA<x>,<y>;", "PU;" and "PD;": those are judged by one pass over
// their characters. The check runs beside the classic reading (before it, line by line:
// CheckedReader) or alone (the check command, the window); it never raises an error. It reads
// by the program's rules: the drawing's differ only in when the pen is taken, not in what the
// findings say.
class HpglCheck final : public DirectReader<HpglCheck> {
 public:
  HpglCheck(FindingSink& findings, const ClassicCursor& start);
  void Read(const SourceLine& line) override;
  void ReadWindow(const LineWindow& window) override;
  // The window's lines are about to go: the last quickly judged move's texts are read into
  // numbers (CheckedReader calls this after each window).
  void EndWindow();

  // Its findings, in the order of its table (hpgl_check.cpp).
  enum Cause : unsigned {
    kUnit,
    kSeveral,
    kList,
    kPenCoordinates,
    kTerminator,
    kNoCoordinates,
    kRelative,
    kScaling,
    kArc,
    kShape,
    kEncoded,
    kLabel,
    kEscape,
    kDepth,
    kStops,
    kOther,
    kDashed,
    kCauseCount,
  };
  using Findings = FindingTable<Cause, kCauseCount>;
  static const Findings& Table();

 private:
  enum class Tool : unsigned char { Unknown, Up, Down };
  // An operation of a program, as the classic one or the meant one makes it.
  struct Op {
    char kind = 0;  // 'C' cut, 'T' travel, 'P' plunge, 'L' lift
    long double x = 0, y = 0;
    friend bool operator==(const Op&, const Op&) = default;
  };
  // What the classic reading writes for a line: a move, a plunge, a lift.
  struct Ops {
    Op ops[3];
    int count = 0;
  };
  // Operations as a program makes them, each against its tool: a plunge or a lift where the
  // tool already is dropped. The first four are kept, enough to tell a line's from the classic
  // program's three at most, and all are counted, so that a line of any length costs the same.
  struct Program {
    Op ops[4];
    std::size_t count = 0;
    bool operator==(const Program& other) const {
      return count == other.count &&
             std::equal(ops, ops + std::min<std::size_t>(count, 4), other.ops);
    }
  };
  // What a line means: its operations as the plot's own program makes them (a lift before each
  // travel, a plunge before each cut), and whether it moves at all.
  struct Meaning {
    Program program;
    bool moves = false;
    int instructions = 0;
    bool missing_terminator = false, no_coordinates = false;
  };

  bool FastMove(std::string_view text, std::size_t line);
  [[gnu::noinline]] void SlowLine(const SourceLine& line);
  unsigned Classic(std::string_view line, Ops& classic);
  unsigned Mean(const SourceLine& source, Meaning& meaning);
  unsigned Instruction(unsigned code, const long double* values, int count, Meaning& meaning);
  unsigned Compare(const Ops& classic, const Meaning& meaning, unsigned causes);
  void Meant(Meaning& meaning, const Op& op);
  static void Made(Program& program, Tool& tool, bool& danger, const Op& op);

  // The tokenizer's events (hpgl_tokens.h), into the line's meaning and causes.
  template <hpgl::Dialect>
  friend class hpgl::Tokens;
  void InstructionStart(unsigned code);
  void InstructionNumber(std::string_view text);
  void InstructionEnd(hpgl::ValuesEnd end);
  void LabelByte(unsigned char) {}
  void LabelEnd() {}
  void SymbolCharacter() { causes_ |= 1u << kLabel; }
  void EncodedByte(unsigned char) {}
  void EncodedEnd() {}
  void StrayCharacter() {}
  void PclTextCharacter() {}
  void EscapeMet() { causes_ |= 1u << kEscape; }

  FindingsOnce<Cause, kCauseCount> findings_;

  // The classic reading's state: its scans' texts and positions, the last ";" it took and its
  // pen (as the classic reading keeps them), and the tool's height in its program.
  ClassicCursor cursor_;
  hpgl::ClassicScan scan_;
  Tool tool_ = Tool::Unknown;
  bool classic_stopped_ = false;

  // The plot's meaning: the pen, the tool's height and place in the program it means.
  bool meant_pen_down_ = false;
  bool meant_relative_ = false;
  Tool meant_tool_ = Tool::Unknown;
  long double meant_x_ = 0, meant_y_ = 0;
  // The last quickly judged move (none since the last slow line where fast_size_ is 0): both
  // readings' coordinates, in place of the texts and the meant position until a line is read
  // slowly; as its line in the window being read until the window ends (EndWindow), then as
  // numbers.
  const char* fast_line_ = nullptr;
  unsigned fast_size_ = 0, fast_comma_ = 0;
  long long fast_x_ = 0, fast_y_ = 0;
  // The plot's instructions, and the line's being read: its meaning, its causes, the
  // instruction's code and values (the first 64 of count_).
  hpgl::Tokens<hpgl::kCheckDialect> tokens_;
  Meaning* meaning_ = nullptr;
  unsigned causes_ = 0;
  unsigned code_ = 0;
  int count_ = 0;
  long double values_[64];
  // Which lines may be judged quickly, in one test: none (a label, an encoded polyline or
  // relative moves go on), "PU;" and "PD;" only (the classic pen is up over a plunged tool),
  // or those and "PA<x>,<y>;". The pen lines read quickly leave no such pen.
  enum Quick : unsigned char { kNone, kPenLines, kAll };
  Quick quick_ = kAll;
};

}  // namespace velkaro

#include "read/hpgl/hpgl_check_quick.h"  // Read and its quick path, inline for CheckedReader
