// The full reading of an HPGL plot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "ops/findings.h"
#include "read/hpgl/hpgl_rules.h"
#include "read/hpgl/hpgl_tokens.h"
#include "read/reader.h"
#include "read/reading.h"

namespace velkaro {

// Reads an HP-GL or HP-GL/2 plot as the plotter would draw it, and reports the pen's path in
// millimetres (exactly 0.025 mm per plotter unit) in the classic reading's layout: a lift
// where the pen goes up and before a travel, a plunge where it goes down and before a cut.
// Every number it reports is a plain decimal (at most 6 decimals) it formats from the exact
// value.
//
// What it reads:
//  - instructions by their two letters (either case), whatever stands between them: ";",
//    blanks, line breaks, nothing; parameters as integers or decimals with signs, separated by
//    commas, blanks or their own signs;
//  - IN and DF; PU, PD, PA, PR with any number of pairs; SP (a finding when a second pen
//    draws: every pen is engraved by the one tool; SP0 draws nothing);
//  - IP (every form), IR with two values (the plot keeps its size), SC (off; anisotropic,
//    isotropic with its placement, point factor), RO (about the origin, with a finding: on
//    paper the plot would also move), IW (a finding: the plot is not clipped);
//  - arcs and circles CI, AA, AR, AT, RT as G2/G3 arcs of at most 90 degrees each (as chords
//    within the tolerance where `chords` asks for lines, and wherever the scaling draws them as
//    ellipses; turns beyond the first cut once, since they go over the same path; a piece whose
//    written ends are one point is left out, with the note of ops/arcs.h), Bezier curves BZ,
//    BR as chords; rectangles and wedges EA, ER, EW and, outlined,
//    RA, RR, WG; polygons PM with EP and FP (outlined);
//  - PE encoded polylines (base 64 and base 32, fractional, absolute, pen up, pen select);
//  - labels LB, PB with DT (the terminator), engraved where `engrave_labels` asks, with the
//    stroke font of text/hershey.h (hpgl_labels.cpp: SI, SR, DI, DR, SL, LO, ES, CP, CR, LF,
//    BS, SA, SS, CS, CA); otherwise a finding with the text and the pen stays where the text
//    starts; SM (symbols: a finding); quoted strings (CO, BP);
//  - what draws nothing (PW, VS, FS, character sizes, fill types, output requests, ...); LT,
//    whose dashes and dots are engraved as solid lines (a finding);
//  - ESC sequences (device control, PCL, the switches to and from HP-GL/2), PJL and PCL text;
//    PCL's data (after ESC * b <n> W, ESC & p <n> X, ...) skipped by its count, a line end
//    in it being the bytes it was.
// An instruction it does not know is left out with a finding naming it, as a plotter leaves it
// out. SC with an empty range, a number out
// of the plotter's range (2^30 units) or a tolerance finer than it can reach raise an Error
// naming it; everything else it cannot take as the plot means is a finding.
class HpglFullReader final : public DirectReader<HpglFullReader> {
 public:
  // `tolerance`: millimetres a chord may stray from its curve; `chords`: for writers that draw
  // neither arcs nor plunges (the drawing): every arc as chords, and every dot (the pen down
  // and up again without a move) as a cut of no length, as the classic drawing has it.
  HpglFullReader(Writer& writer, FindingSink& findings, Extended tolerance, bool chords,
                 Paper paper = Paper::kA4, bool engrave_labels = false);
  void Read(const SourceLine& line) override;
  void Finish() override;

  // Its findings, in the order of its table (hpgl_full.cpp).
  enum class Finding : unsigned char {
    kPens,
    kNoPen,
    kWindow,
    kRotation,
    kScalingAssumed,
    kFill,
    kLabel,
    kLabelUnended,
    kEncodedUnended,
    kSymbol,
    kOdd,
    kStray,
    kPclText,
    kNotDrawn,
    kExtra,
    kPlacement,
    kRelativeFrame,
    kLineType,
    kUnknown,
    kMoreLabels,
    kGlyphMissing,
    kFontMissing,
    kCharacterSet,
    kCount,
  };
  using Findings = FindingTable<Finding, static_cast<std::size_t>(Finding::kCount)>;
  static const Findings& Table();

 private:
  struct Xy {
    Extended x = 0, y = 0;
    friend bool operator==(const Xy&, const Xy&) = default;
  };
  // A piece of a polygon's outline, in millimetres.
  struct Piece {
    enum Kind : std::uint8_t { Move, Line, Arc } kind = Move;
    Xy to;
    Xy centre;
    Extended sweep = 0;  // degrees, counter-clockwise positive
  };
  enum class Tool : std::uint8_t { Unknown, Up, Down };

  bool QuickLine(std::string_view text);
  bool EnterQuick();
  void LeaveQuick();
  bool QuickToolAt(long long x, long long y);
  void QuickTravel(long long x, long long y);
  // The tokenizer's events (hpgl_tokens.h).
  template <hpgl::Dialect>
  friend class hpgl::Tokens;
  void InstructionStart(unsigned code);
  void InstructionNumber(std::string_view text);
  void InstructionEnd(hpgl::ValuesEnd) { Execute(); }
  void LabelByte(unsigned char c);
  void LabelEnd();
  void SymbolCharacter() { Once(Finding::kSymbol); }
  void EncodedByte(unsigned char c);
  void EncodedEnd();
  void StrayCharacter() { Once(Finding::kStray); }
  void PclTextCharacter() { Once(Finding::kPclText); }
  void EscapeMet() {}
  void Pair(Extended x, Extended y);
  void Execute();
  std::pair<Xy, Xy> RotatedFrame() const;
  void EncodedValue(std::int64_t value);

  // Drawing, in plotter units (user units through the scaling) and millimetres.
  Xy ToPlotter(Extended x, Extended y) const;
  Xy ToUser(const Xy& plotter) const;
  Xy ToMm(const Xy& plotter) const;
  bool Isotropic() const;
  void SetPen(bool down);
  void MoveTo(const Xy& plotter, bool draw);
  void TravelMm(const Xy& to);
  void CutMm(const Xy& from, const Xy& to);
  void ArcMm(const Xy& from, const Xy& centre, Extended sweep, const Xy& to);
  void NoteDrawingPen();
  void Record(Piece::Kind kind, const Xy& to, const Xy& centre, Extended sweep);
  void Record(Piece::Kind kind, const Xy& to) { Record(kind, to, to, 0); }
  void DrawPiece(const Piece& piece);
  void EnsureDownAt(const Xy& at);
  void Lift();
  void DrawDot();
  // An arc about a user-space centre from the pen's place by `sweep` degrees, drawn or moved.
  void UserArc(Extended cx, Extended cy, Extended sweep, bool draw, const Xy* exact_end = nullptr);
  void ThreePointArc(Extended x1, Extended y1, Extended x2, Extended y2, bool draw);
  void Bezier(const Xy& c1, const Xy& c2, const Xy& end, bool draw);
  void Circle(Extended radius);
  void Rectangle(Extended x, Extended y, bool fill);
  void Wedge(Extended radius, Extended start, Extended sweep, bool fill);
  void ClosePolygonPart();
  void EdgePolygon();
  void Defaults();
  void Scale();
  // Labels (hpgl_labels.cpp).
  void LabelDefaults();
  bool LabelInstruction();  // SI, SR, DI, DR, SL, LO, ES, CP, SA, SS, CS, CA: true if taken
  void EngraveLabel(std::string_view bytes);
  Xy CharacterSize() const;  // width and cap height, plotter units
  Xy Direction() const;      // unit vector along the baseline
  void LabelMove(const Xy& to);
  static bool LabelKeepsCarriage(unsigned code);  // an instruction that leaves CR's point
  int ChordCount(Extended radius_mm, Extended sweep_degrees) const;
  std::string_view Text(const Extended& value, int room);
  // Reports a finding at the line being read, once.
  void Once(Finding finding) { findings_.Report(finding, line_); }
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn, gnu::noinline, gnu::cold]] void FailNumber(std::string_view text,
                                                         const char* why) const;

  static constexpr Extended kRange = 1073741824.0L;  // 2^30 plotter units

  Writer& writer_;
  FindingsOnce<Finding, Findings::kSize> findings_;
  Extended tolerance_;
  bool chords_;
  bool arc_left_out_ = false;  // an arc cutting nothing was noted (ops/arcs.h)
  std::size_t line_ = 0;

  // The parser.
  hpgl::Tokens<hpgl::kFullDialect> tokens_;
  unsigned code_ = 0;  // the instruction's two letters, first * 256 + second
  std::size_t instruction_line_ = 0;
  Extended values_[16] = {};
  int count_ = 0;          // values of the instruction
  int dropped_ = 0;        // values beyond what it takes
  bool has_pair_ = false;  // a pen instruction took a pair
  std::string label_;
  std::size_t label_line_ = 0;
  std::size_t labels_ = 0;
  bool label_buffered_ = false;  // BL: kept for PB
  std::string buffered_label_;
  bool label_skip_ = false;  // WD: nothing on paper

  // Engraved labels: the whole text, the character size (SI in centimetres or SR in percent
  // of P2 - P1), the direction (DI as run and rise, DR in percent of P2 - P1), slant, origin,
  // extra space, where CR returns, and the character sets (CS standard, CA alternate).
  bool engrave_labels_ = false;
  std::string label_bytes_;
  std::string buffered_bytes_;
  bool font_noted_ = false;
  bool size_relative_ = true;
  Extended size_w_ = 0.75L, size_h_ = 1.5L;
  bool direction_relative_ = false;
  Extended run_ = 1, rise_ = 0;
  Extended slant_ = 0;
  int origin_ = 1;
  Extended extra_space_ = 0, extra_line_ = 0;
  Xy carriage_;
  bool label_continues_ = false;  // the pen stands where the last label or CP left it
  int standard_set_ = 0, alternate_set_ = 0;
  bool alternate_ = false;  // SA (or SO in a label) in force
  bool glyph_reported_[256] = {};

  // PE.
  std::int64_t encoded_value_ = 0;
  std::int64_t encoded_scale_ = 1;
  int encoded_digits_ = 0;
  bool encoded_base32_ = false;
  char encoded_flag_ = 0;  // ':' '>' awaiting a value
  bool encoded_absolute_ = false, encoded_up_ = false, encoded_have_x_ = false;
  Extended encoded_x_ = 0;
  int encoded_fraction_ = 0;
  bool encoded_drew_ = false;

  // The plotter.
  Xy frame_p1_, frame_p2_;  // the paper's frame (kPaperFrames)
  std::string frame_text_;  // its name and points, for the findings
  Xy p1_, p2_;
  bool ip_given_ = false;
  bool scaled_ = false;
  int sc_type_ = 0;
  Extended sc_[6] = {};
  int sc_count_ = 0;
  Extended sx_ = 1, sy_ = 1, ox_ = 0, oy_ = 0;
  int rotation_ = 0;
  bool relative_ = false;
  bool pen_down_ = false;
  int pen_ = -1;          // -1: none selected yet (draws)
  int drawing_pen_ = -2;  // the pen that drew first; -2: none yet
  Xy pos_;                // plotter units

  // The tool.
  Tool tool_ = Tool::Unknown;
  Xy tool_at_;  // millimetres, where the tool stands when not Unknown
  bool cut_since_plunge_ = false;
  // LT: a line type other than solid in force, and the one LT99 restores.
  bool dashed_ = false;
  bool dashed_before_ = false;
  bool tool_placed_ = false;

  // Polygons.
  bool polygon_ = false;
  bool polygon_pen_down_ = false;
  std::vector<Piece> polygon_pieces_;
  std::size_t part_start_ = 0;
  bool polygon_edged_ = false;

  // The quick path (QuickLine): while `quick_`, the pen's place is held here in whole plotter
  // units in place of pos_, and the tool's (when `tool_whole_`) in place of tool_at_, which
  // LeaveQuick brings up to date before a line is read byte by byte.
  bool quick_ = false;
  long long quick_x_ = 0, quick_y_ = 0;
  bool tool_whole_ = false;
  long long tool_x_ = 0, tool_y_ = 0;

  bool unknown_reported_[26 * 26] = {};
  NumberText rooms_[8];
};

}  // namespace velkaro
