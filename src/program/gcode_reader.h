// The G-code reading: what a controller would do with a program, move by move, and where it
// would stop or surprise the user.
//
// It takes the programs Velkaro writes (for Mach3, LinuxCNC and GRBL) and the usual hand edits
// of them:
//   comments "( ... )" and from ";" to the line's end; "%" lines; blanks anywhere between words;
//   letters in either case; N (line numbers, ignored);
//   G0 G1 G2 G3 (also G00 ... G03), G4 (dwell P seconds), G17 (the XY plane, the only one),
//   G20 G21 (inches, millimetres), G90 G91 (absolute, incremental), G90.1 G91.1 (arc centres
//   absolute, relative to the start: the default), G94 (feed per minute, the only mode);
//   G80 G81 G83 G98 G99 (drilling cycles: R the retract plane, Z the depth, Q the peck);
//   X Y Z I J R F S T P Q words; M0 M2 M3 M4 M5 M6 M30.
// Moves are reported in millimetres, absolute, from X0 Y0 Z0 for the first (a controller's
// position at the start is not in the program). An arc is stated by its centre (I J, from its
// start) or by its radius R (the short way round for R > 0, the long way for R < 0); an arc by
// its centre whose end is its start is a whole circle. Motion words take the last G0..G3 of the
// program. After M2 or M30 no line is read.
//
// Findings (ids "gcode.*"), each where a controller would stop or do what the program seems
// not to mean:
//   arc-off-circle    the end of an arc by its centre is off the circle through its start (the
//                     radii differ by more than 0.002 mm and 0.1 %)
//   arc-chord         an R arc whose ends lie more than 2R apart (by the same margins)
//   arc-radius-zero   R0, or an arc by its centre with no radius
//   arc-no-centre     G2 or G3 with neither R nor I, J
//   arc-full-by-radius  an R arc whose end is its start
//   arc-full-turn     a flat arc by its centre whose end is its start (a note): a whole
//                     circle, which Velkaro's programs never write in one move, where a
//                     converter may have rounded a dot or a short arc onto itself
//   exponent          a number with an exponent (1E3): controllers read no exponent
//   unknown-word      a word (or G or M code) outside the list above, a letter without a
//                     number, G4 without P, or I, J, R without G2 or G3: the controller
//                     refuses it or does what the preview cannot show
//   unclosed-comment  a "(" without its ")"
//   no-motion-mode    X, Y or Z before any G0..G3
//   no-feed           a feed move before any F (or after F0)
//   spindle-stopped   a move below Z 0 while the spindle stands (never started, M5, or M6 on
//                     a controller that stops it there)
//   rapid-at-depth    a rapid move across the work below Z 0, or down below Z 0
//   after-end         lines with words after M2 or M30, which the controller never reads
//   out-of-range      a number of 10^9 or more (the word is left out)
// A finding repeats on every line it concerns, up to 100 of each id; the 101st line raises
// "gcode.more" once for that id and the rest go unreported.
//
// Drill comments give the tool's diameter (Move::diameter, ToolpathSink::ChangeTool), in the
// program's units: a comment holding "#D" (Mach3's "( Сверло №1 #D0.8 )") or "diameter "
// (LinuxCNC's and GRBL's "(Drill 1: diameter 0.8)") followed by a number announces a drill,
// which the next M6 takes when it is the only one announced since the change before (none, or
// a list of drills up front, says nothing of which tool is which: the size is unknown); a comment
// that starts with "Tool change" (LinuxCNC's and GRBL's, where the tool changes) sets the size
// at once, unknown when it names none; the M0 after it, where no M6 comes first (the operator's
// pause of GRBL's programs), is the tool change, to the tool it names ("tool 2").
//
// Nothing raises an error: every line is read, and what cannot be read is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/line_reader.h"
#include "core/lines.h"
#include "ops/findings.h"
#include "program/toolpath.h"

namespace velkaro {

struct GcodeReadingOptions {
  // Whether M6 stops the spindle (LinuxCNC does; Mach3, as Velkaro's programs assume, does not).
  bool tool_change_stops_spindle = false;
};

class GcodeReader {
 public:
  GcodeReader(ToolpathSink& toolpath, FindingSink& findings,
              const GcodeReadingOptions& options = {});

  // One line, `index` its 0-based place in the program; lines come in order.
  void Read(std::size_t index, std::string_view text);

  // Every line of a window of a LineReader (or a list in memory).
  void ReadWindow(const LineList& lines, std::size_t first, std::size_t count);

 private:
  struct Block;
  enum class Finding : std::uint8_t {
    kOffCircle,
    kChord,
    kRadiusZero,
    kNoCentre,
    kFullByRadius,
    kFullTurn,
    kExponent,
    kUnknownWord,
    kUnclosedComment,
    kNoMotionMode,
    kNoFeed,
    kSpindleStopped,
    kRapidAtDepth,
    kAfterEnd,
    kOutOfRange,
    kMore,  // a finding past its limit of lines
  };
  static constexpr std::size_t kFindingCount = static_cast<std::size_t>(Finding::kMore) + 1;
  static const FindingTable<Finding, kFindingCount> kFindings;
  friend std::span<const std::string_view> GcodeFindingIds();

  // Reports a finding on every line it concerns, up to `kRepeats` lines of each kind; the next
  // raises kMore once for that kind, and the rest go unreported.
  class CountedFindings {
   public:
    explicit CountedFindings(FindingSink& sink) : sink_(sink) {}
    [[gnu::noinline]] void Report(Finding which, std::size_t line);
    // Lines reported so far of `which` (past the limit too).
    std::size_t count(Finding which) const { return counts_[static_cast<std::size_t>(which)]; }

   private:
    FindingSink& sink_;
    std::size_t counts_[kFindingCount] = {};
  };

  void Report(Finding which, std::size_t line) { findings_.Report(which, line); }
  void ReadComment(std::string_view comment);
  static bool ReadPlain(const char* p, const char* end, Block& b);
  void Execute(std::size_t line, const Block& b);
  void Modes(std::size_t line, const Block& b, double scale);
  void Arc(std::size_t line, const Block& b, double scale, Move& move);
  // A drilling cycle (G81, G83) at the block's position: to the hole at the clearance height,
  // down to R, a feed to Z, back up (pecks are taken as one feed: the time is a little short).
  void Cycle(std::size_t line, const Block& b, double scale);
  void Go(std::size_t line, MoveKind kind, const Position& to);
  bool IntoTheHoleCut(const Move& move) const;
  void Deepen(const Move& move);  // keeps deepest_here_

  ToolpathSink& toolpath_;
  CountedFindings findings_;
  GcodeReadingOptions options_;

  // The modal state.
  Position at_;
  int motion_ = -1;  // 0..3, -1 before any
  bool inches_ = false;
  bool incremental_ = false;
  bool absolute_centres_ = false;
  double feed_ = 0;  // mm/min
  bool spindle_ = false;
  bool ended_ = false;
  double diameter_ = 0;  // mm, the tool's; 0 unknown
  int announced_ = 0;    // drill comments with a diameter since the last tool change; -1 after
                         // a tool change's own comment
  double announced_diameter_ = 0;
  int tool_ = 0;
  unsigned char stated_ = 0;          // the axes stated so far (Move::stated)
  double cycle_r_ = 0, cycle_z_ = 0;  // a drilling cycle's R and Z, modal
  double deepest_here_ = 0;           // the deepest feed at the tool's X Y since it came there
  bool retract_to_start_ = false;     // G98: a cycle returns to the height it started at
  bool pause_pending_ = false;        // a "Tool change" comment waits for its M6 or M0
  int pause_tool_ = 0;                // the tool it names

  // The words of the block being read: a bit for each axis or value word given, its value in
  // `values`, read only where its bit is set, so that a block costs a few stores to start
  // (bench/README.md, the G-code reading).
  enum : unsigned {
    kX = 1,
    kY = 2,
    kZ = 4,
    kI = 8,
    kJ = 16,
    kR = 32,
    kF = 64,
    kP = 128,
    kT = 256,
    kModes = 512,  // a G or M code other than G0..G3: the fields below them may be set
    kQ = 1024,
  };
  struct Block {
    unsigned given = 0;
    double x, y, z, i, j, r, f, p, q;
    int t;
    signed char motion = -1;    // 0..3, 80 (cancel), 81 or 83 (drilling cycles)
    signed char retract = -1;   // 98 (to the start height), 99 (to R)
    signed char units = -1;     // 20, 21
    signed char distance = -1;  // 90, 91
    signed char centres = -1;   // 1 absolute (G90.1), 0 relative (G91.1)
    signed char spindle = -1;   // 3, 4, 5
    bool dwell = false, stop = false, end = false, change = false, any = false;
  };
};

// Reads a whole program: a file, a pipe or a list in memory, window by window. Errors: the
// source's own, when it cannot be read.
void ReadGcode(LineReader& source, ToolpathSink& toolpath, FindingSink& findings,
               const GcodeReadingOptions& options = {});

// The ids of every finding the reading may raise (the window has a text for each).
std::span<const std::string_view> GcodeFindingIds();

}  // namespace velkaro
