// The full reading of an Excellon drill file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "ops/findings.h"
#include "read/excellon/excellon_format.h"
#include "read/excellon/excellon_numbers.h"
#include "read/reader.h"

namespace velkaro {

// Reads a drill file as its maker means it, and reports it in millimetres in the classic
// reading's layout: a drill comment per tool definition (its diameter in millimetres), a tool
// change per tool selection, a drilling cycle per hole; slots and routes are cut (travel to one
// end, plunge, cut to the other, lift) with the tool of the holes. Every number it reports is
// a plain decimal it formats itself from the exact value.
//
// What it reads:
//  - the header from M48 to "%" or M95; lines before M48 are read as header statements too,
//    and a file without a header is all body; comments (";") anywhere, also after a command;
//  - units: METRIC and INCH (with ",LZ", ",TZ" and a format such as ",000.000"), M71 and M72
//    (and M70 after FMAT,1, whose inch mode it is), ";FILE_FORMAT=2:4", KiCad's
//    ";FORMAT={2:4/ absolute / inch / keep zeros}"; where no statement names the units, a
//    comment before they are first needed that names one kind of them (Allegro's
//    ";T01 Holesize ... PLATED MM", ";Units: INCH", a header naming METRIC or MILS); where the
//    file states neither zeros rule, the first integer shorter than the format that only one
//    rule can have written (a leading 0: LZ; a trailing 0: TZ) decides it; what the file does
//    not state is inches, 2:4 in inches and 3:3 in millimetres, leading zeros left out (TZ),
//    each with a finding where it matters; the format given replaces the file's own;
//  - where the units are assumed, a board more than 1 m across is no board: the reading stops
//    with the extents under each usual format, naming --excellon-format (not where
//    `stops_on_guess` is false, for the check);
//  - numbers with a point as they stand, integers by the zeros rule (see ReadExcellonNumber);
//  - tool definitions "Tn C.. [F.. S.. B.. H.. Z..]" in the header and in the body (where
//    they also select the tool), T0 as any tool; the diameters of the header's tools are
//    stated in the units in force at the first operation of the body, so that an M71 or M72
//    after the header still applies to them;
//  - G90 and G91, ICI and ICI,OFF; G93 X Y as an offset added to later absolute coordinates;
//    R<n> X Y repeating the last hole n times by the step; G05 and G81 (drilling);
//  - slots "X..Y..G85X..Y.."; routes G00 (travel), M15 (plunge), G01 (cut), M16 and M17 (lift);
//    G02 and G03 cut straight to their end, with a finding;
//  - M30 and M00 end the program: later lines are left out, with a finding where they state
//    holes.
// Everything else is left out, with a finding where it may make holes (patterns, canned text).
class ExcellonFullReader final : public DirectReader<ExcellonFullReader> {
 public:
  ExcellonFullReader(Writer& writer, FindingSink& findings,
                     const std::optional<ExcellonFormat>& given, bool stops_on_guess = true);
  void Read(const SourceLine& line) override;
  void Finish() override;

  // --- What the check beside the classic reading asks of the full reading -----------------

  enum class LineKind : std::uint8_t {
    Empty,
    Comment,
    HeaderStart,     // M48
    HeaderEnd,       // % or M95 ending the header
    Statement,       // a header statement: units, format, FMAT, ICI, VER, ...
    ToolDefinition,  // a tool with a diameter
    ToolSelect,      // a tool without one, in the body
    Holes,           // coordinates drilled (or moved to, in a route)
    Slot,            // G85
    Route,           // G00 G01 G02 G03 M15 M16 M17
    Offset,          // G93
    Repeat,          // R
    Mode,            // G90 G91 G05 G81 M71 M72 and other lines without coordinates
    End,             // M30 M00
    AfterEnd,        // any line after the end
    Other,           // anything else, left out
  };
  // What the last line was and how its numbers were read.
  struct LineFacts {
    LineKind kind = LineKind::Empty;
    bool point = false;           // a coordinate with a point
    bool integer = false;         // a coordinate without one
    bool short_of_width = false;  // an integer coordinate shorter than the format's digits
    bool incremental = false;     // coordinates added to the position
    bool offset = false;          // a nonzero offset added
  };
  const LineFacts& facts() const { return facts_; }

  // The units, digits and zeros in force, and the line that stated each (nullopt: assumed or
  // given).
  ExcellonFormat::Units units() const { return units_; }
  int decimals() const { return decimals_; }
  int integer_digits() const { return integer_; }
  ExcellonFormat::Zeros zeros() const { return zeros_; }
  std::optional<std::size_t> units_line() const { return units_line_; }
  std::optional<std::size_t> format_line() const { return format_line_; }
  std::optional<std::size_t> zeros_line() const { return zeros_line_; }
  std::optional<std::size_t> comment_units_line() const { return comment_units_line_; }
  std::optional<std::size_t> incremental_line() const { return incremental_line_; }
  bool units_stated() const { return units_stated_; }
  bool digits_stated() const { return digits_stated_; }  // by the file or given
  // Whether the zeros rule may still be decided by a number's shape: the quick judgements wait.
  bool zeros_open() const { return !zeros_stated_ && !zeros_decided_; }
  bool incremental() const { return incremental_; }
  bool in_body() const { return part_ == Part::Body; }
  bool ended() const { return ended_; }
  bool routing() const { return route_ || down_; }
  bool has_offset() const { return offset_x_.mantissa != 0 || offset_y_.mantissa != 0; }
  // Announcements waiting for the first operation of the body.
  bool announcements_pending() const { return !pending_.empty(); }
  ExactDecimal x() const { return x_; }
  ExactDecimal y() const { return y_; }
  // The selected tool's diameter in millimetres, as holes are reported with it; empty if none.
  std::string_view selected_diameter() const {
    return selected_known_ ? std::string_view(selected_) : std::string_view();
  }
  // Sets the position, in millimetres, as if the coordinates had been read.
  void SetPosition(ExactDecimal x, ExactDecimal y) {
    x_ = x;
    y_ = y;
  }

 private:
  enum class Part : std::uint8_t { Prologue, Header, Body };
  struct PendingTool {
    std::string number;    // as written
    std::string diameter;  // as written, in the file's units
    std::size_t line;
  };
  struct Coordinates {
    std::string_view x, y;
    bool has_x = false, has_y = false;
  };

  bool QuickReady() const;
  bool QuickHole(std::string_view text);
  void ReadLine(const SourceLine& line);
  void ReadComment(std::string_view text, std::size_t line);
  void ReadStatement(std::string_view text, std::size_t line);
  void ReadWords(std::string_view text, std::size_t line);
  void ReadTool(std::string_view text, std::size_t line);

  void StateUnits(ExcellonFormat::Units units, std::size_t line);
  // Units a comment names where nothing states them (Allegro's Holesize lines end in MM or
  // MILS, ";Units: INCH", a header naming METRIC): taken until a statement says otherwise, with
  // a note at that comment; comments that name both kinds name none.
  void CommentUnits(std::string_view comment, std::size_t line);
  // Where no zeros rule is stated: whether this integer's shape shows the rule (ShapeZeros).
  void ZerosFromShape(std::string_view text, std::size_t line);
  bool units_assumed() const { return !units_stated_ && !comment_units_line_; }

  // --- Where the units are assumed: the holes' extents under each usual format -----------
  // A coordinate's value by each family of rules, scale aside: TZ as the integer itself, LZ as
  // the integer times 10^-digits (a number with a point, by the rule in force).
  struct Raw {
    double tz = 0, lz = 0;
  };
  Raw RawOf(std::string_view text) const;
  void MoveRaw(const Coordinates& c);
  // The position visited (a hole, a travel, a cut): the extents grow, and a board more than
  // 1 m across under the format in force stops the reading.
  void Visit() {
    if (guessing_) VisitRaw();
  }
  void VisitRaw();
  [[gnu::noinline]] void Wider();
  // Stops where the units assumed make a drill of `number`, `diameter` in the file, `mm` wide
  // beyond any drill.
  [[gnu::cold]] void WideDrill(std::string_view number, std::string_view diameter,
                               std::string_view mm);
  [[noreturn]] void StopOnGuess(std::string what);
  std::string ExtentsUnderEachFormat() const;
  void StateDigits(int integer, int decimals, std::size_t line);
  void StateZeros(ExcellonFormat::Zeros zeros, std::size_t line);
  void StateIncremental(bool incremental, std::size_t line);
  void Conflict(std::size_t line);
  void Given(std::size_t line);

  // The value of a coordinate text in millimetres, noting its facts.
  ExactDecimal Millimetres(std::string_view text, std::size_t line);
  // Units in force, assuming inches (with a finding) where nothing is stated.
  ExcellonFormat::Units UnitsInForce(std::size_t line);
  // Where coordinates move the position: absolute (from the offset) or incremental.
  void Move(const Coordinates& c, ExactDecimal& x, ExactDecimal& y, std::size_t line);

  void Define(std::string_view number, std::string_view diameter, ExcellonFormat::Units units);
  void Select(std::string_view number);
  // Before the first operation of the body: the header's drill comments.
  void Flush();

  void Hole();
  void TravelHere();

  // The full reading's own findings: what it assumed, and what it left out; each once.
  enum class Finding : std::uint8_t {
    kUnitsAssumed,
    kFormatAssumed,
    kZerosAssumed,
    kConflict,
    kGiven,
    kUnknownFormat,
    kArc,
    kUnsupported,
    kAfterEnd,
    kUnknownLine,
    kUnitsFromComment,
    kZerosFromShape,
  };
  static constexpr std::size_t kFindingCount =
      static_cast<std::size_t>(Finding::kZerosFromShape) + 1;
  static const FindingTable<Finding, kFindingCount> kFindings;
  friend std::span<const std::string_view> ExcellonFullFindingIds();

  Writer& writer_;
  FindingsOnce<Finding, kFindingCount> findings_;
  ExcellonFormat given_;
  LineFacts facts_;

  Part part_ = Part::Prologue;
  bool ended_ = false;
  ExcellonFormat::Units units_ = ExcellonFormat::Units::Inch;
  int integer_ = 2, decimals_ = 4;
  ExcellonFormat::Zeros zeros_ = ExcellonFormat::Zeros::Trailing;
  bool units_stated_ = false, digits_stated_ = false, zeros_stated_ = false;
  std::optional<std::size_t> units_line_, format_line_, zeros_line_, incremental_line_;
  std::optional<std::size_t> comment_units_line_;  // a comment that named the units
  std::string comment_units_word_;                 // the word it named them by
  bool comment_units_conflict_ = false;            // comments named both kinds
  bool units_used_ = false;                        // UnitsInForce has been asked
  bool zeros_decided_ = false;                     // by a number's shape
  bool format1_ = false;                           // FMAT,1: M70 is inch
  bool incremental_ = false;

  // Where the units are assumed (guessing_): the raw positions by each family and their
  // extents, per axis; a number with a point is taken by the rule in force.
  bool stops_on_guess_ = true;
  bool guessing_ = false;
  bool integer_seen_ = false;
  Raw raw_x_, raw_y_, raw_offset_x_, raw_offset_y_;
  struct Extent {
    double tz_min = 0, tz_max = 0, lz_min = 0, lz_max = 0;
    bool any = false;
  };
  Extent extent_x_, extent_y_;
  std::size_t guess_line_ = 0;

  ExactDecimal x_, y_;                // the position, millimetres
  ExactDecimal offset_x_, offset_y_;  // G93
  bool route_ = false;                // G00..G03 in force, until G05 or G81
  int motion_ = 0;                    // 0 travel, 1 cut, 2 and 3 arcs
  bool down_ = false;                 // after M15

  // Each tool's diameter in millimetres, as announced, by its number without leading zeros: a
  // search tree, so that a file of a million tools is read in seconds.
  std::map<std::string, std::string, std::less<>> tools_;
  std::vector<PendingTool> pending_;
  std::string selected_;  // the selected tool's diameter, millimetres; empty if none
  bool selected_known_ = false;
  int ordinal_ = 1;
  long long repeated_ = 0;  // holes made by repeats so far
  bool quick_ = false;      // QuickReady, as of the last line read the long way

  NumberText x_text_, y_text_;
  std::string diameter_text_, tool_text_;
};

// The full reading's finding ids, from its table.
std::span<const std::string_view> ExcellonFullFindingIds();

}  // namespace velkaro
