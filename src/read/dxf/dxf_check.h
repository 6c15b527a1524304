// The DXF check: where the classic reading of a drawing departs from what the drawing means.
//
// How it relates to its readings: it follows the classic reading's keywords (the lines that
// ClassicDxfReader reacts to by their exact text, ENTITIES to ENDSEC, LINE, CIRCLE, ARC and its
// " dd" group codes, as classic_dxf.h states them: ClassicDxfWord) and compares what they make it
// cut with the drawing's entities as the full reading (DxfFullReader) reads them: group pairs by
// dxf_pairs.h, and sections, layers, units, planes, rounding and arc points by the rules both
// readings call (dxf_rules.h), so that the check states neither reading's rules again. It writes
// nothing.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/findings.h"
#include "read/dxf/classic_dxf.h"
#include "read/dxf/dxf_rules.h"
#include "read/reader.h"

namespace velkaro {

// The check's findings, in the order of its table (dxf_check.cpp).
enum class DxfCheckFinding : unsigned {
  Layout,
  Skipped,
  Blocks,
  Units,
  PaperSpace,
  Hidden,
  Layers,
  Extrusion,
  Elevation,
  ZeroRadius,
  NoPlunge,
  NotMilled,
  Other,
  ArcEnds,
  Relift,
  Unreadable,
  Count,  // not a finding: how many there are
};
inline constexpr std::size_t kDxfCheckFindings = static_cast<std::size_t>(DxfCheckFinding::Count);
// The check's finding ids (DxfFindingIds has every DXF reading's).
std::span<const std::string_view> DxfCheckFindingIds();

// A reader that reports findings only. It reads the drawing's group pairs as the full reading
// does (DxfFullReader) and the lines as the classic reading does (ClassicDxfReader), and says
// where the classic program departs from the full reading's: group codes in another layout than
// right-aligned in three characters; each entity kind it leaves out, with its count (polylines,
// ellipses, splines; block insertions apart); units other than millimetres; entities in paper
// space, invisible or on frozen, switched-off or unchosen layers; circles and arcs with an
// extrusion other than (0,0,1); a radius that rounds to nothing (R0); the first LINE starting at
// 0,0, which it cuts without a plunge; arc ends placed off by its pi of 3.14159; a circle or arc
// that goes on where the cut before it ended, where it lifts and plunges again; a name or value
// it takes for a keyword or a group code, and entity group codes out of the usual order; lines
// after EOF; a value the full reading reads as a number where it finds none, though the classic
// reading never reads it (a flag of an entity, of a block's insertion or of a layer, a height,
// an extrusion, the units), in blocks too. It notes heights it drops and the kinds neither
// reading mills (text, hatches, attributes standing alone, ...).
// Each kind is reported once, at its first line. A drawing on which it finds none of these is
// one on which the full reading writes the classic program, byte for byte.
//
// It runs beside the classic reading (CheckedReader) or alone (the check command); it never
// raises an error. Most lines are judged by their length and a few characters: a group code in
// the classic layout by its three, and what its value means by a table of the codes for the
// record being read, chosen when the record starts; the numbers of circles and arcs are read
// only until each kind they can raise has been reported. After a record's type, its pairs and the
// records after it are skimmed in the window's bytes while they are usual (Skim), and the line
// loop passes the lines skimmed (Resume); what the skim finds about a record is held until the
// reading has read that far (Flush). The skim is the quick path beside the line loop's general
// one, in a file of its own (dxf_check_skim.h).
class DxfCheck final : public DirectReader<DxfCheck> {
 public:
  // Quick: the usual pairs by their tables. Slow: every pair the general way, to the same
  // findings (tests hold the two paths to each other).
  enum class Path { Quick, Slow };
  // `layers`: the layers chosen to cut (the full reading's), every layer where empty.
  DxfCheck(FindingSink& findings, const std::vector<std::string>& layers, Path path = Path::Quick);
  void Read(const SourceLine& line) override;
  void Finish() override;
  void ReadWindow(const LineWindow& window) override;
  // The window read is about to go: the texts still pointing into it are copied.
  void EndWindow();
  // The source index of the first line not yet judged: the lines before it were judged at once.
  std::size_t Resume() const { return resume_; }
  // Where the last Read judged the lines from source line `first` to Resume() at once: those of
  // them the classic reading acts on (their indices in the window, ascending): the types of
  // LINE, CIRCLE and ARC records and its group codes " 10", " 20", " 11", " 21", " 40", " 50" and
  // " 51". Every other line of the run leaves the classic reading as it was (a value that is none
  // of its words, a code whose value it does not keep), so that a loop handing it only these
  // writes the same program (CheckedReader). Nullopt where the last Read judged no such run.
  std::optional<std::span<const std::size_t>> ClassicLines(std::size_t first) const {
    if (classic_from_ != first) return std::nullopt;
    return std::span<const std::size_t>(classic_lines_.data(), classic_count_);
  }
  // Reports the findings raised while judging ahead at lines up to `through` (the reading read
  // them, and stopped at `through`); the others are dropped.
  void Flush(std::size_t through);

 private:
  using Cause = DxfCheckFinding;
  enum class Kind { None, Line, Circle, Arc, Layer, Insert, Other };
  // A line not skimmed, on its own: a group code, or a value by what its code means.
  [[gnu::noinline]] void Judge(const SourceLine& line);
  // A record's type (a code 0's value), then its pairs skimmed.
  [[gnu::noinline]] void Record(const SourceLine& line);
  void Skim(const SourceLine& type);
  template <unsigned kEol>
  void SkimPairs(const SourceLine& type);
  enum Value : unsigned { k10, k20, k11, k21, k40, k50, k51, kValueCount };

  // What the next line is: a value, with what to do with it (chosen by its group code from the
  // record's table), or a group code.
  enum Next : unsigned char {
    kIgnore,  // looked at only for the classic reading's words
    kStart,   // code 0: a record's type
    kSlot,    // kSlot + Value: a coordinate, radius or angle of the line, circle or arc
    kHeight = kSlot + unsigned{kValueCount},  // its 30, 31 or 38
    kLayer,                                   // its 8
    kSlow,                                    // anything else that matters: SlowValue
    kCode,                                    // a group code
    kCodeSlow,                                // a group code, read the general way
    kFirst,                                   // the first line
    kEnded,                                   // after EOF
    kDead,                                    // the pairs are lost
  };
  // The actions by group code for codes below kTableCodes (every code in the classic layout),
  // in a record of each context.
  static constexpr int kTableCodes = 1000;
  // kWatched: a layer, an INSERT, the header, a section's name. kSlowPath: every pair.
  enum Context : unsigned { kQuiet, kLineRecord, kCircleRecord, kArcRecord, kWatched, kSlowPath };
  static_assert(kLineRecord == unsigned(Kind::Line) && kCircleRecord == unsigned(Kind::Circle) &&
                kArcRecord == unsigned(Kind::Arc));
  struct Table {
    unsigned char next[kTableCodes] = {};
    unsigned char above = kIgnore;  // codes from kTableCodes up, and negative ones
  };
  static constexpr Table MakeTable(Context context);
  static constexpr unsigned char SlotNext(Value value) {
    return static_cast<unsigned char>(unsigned{kSlot} + value);
  }
  static const Table kTables[6];
  // A group code's tens by its middle character: " 10".." 99", "  0".."  9"; 100 and more
  // (so that the code is beyond 999) for any other character.
  static constexpr std::array<unsigned char, 256> kTens = [] {
    std::array<unsigned char, 256> tens{};
    tens.fill(100);
    tens[' '] = 0;
    for (int d = 0; d <= 9; ++d) tens['0' + d] = static_cast<unsigned char>(d * 10);
    return tens;
  }();
  Next NextFor(int code) const {
    return static_cast<unsigned>(code) < kTableCodes ? Next(table_->next[code])
                                                     : Next(table_->above);
  }

  // A group code in the classic layout, from its three characters: "  0".."  9", " 10".." 99"
  // (" 05" too) and "100".."999" ("021" is no classic " 21"); kTableCodes for any other.
  static unsigned ClassicCode(unsigned c0, unsigned c1, unsigned c2) {
    const unsigned ones = c2 - '0';
    const unsigned tens = kTens[c1 & 0xFFu];
    if (ones >= 10 || tens >= 100) return kTableCodes;
    if (c0 == ' ') return tens + ones;
    if (c0 - '1' < 9 && c1 != ' ') return (c0 - '0') * 100 + tens + ones;
    return kTableCodes;
  }
  [[gnu::noinline]] void SlowCode(std::string_view text, std::size_t line);
  [[gnu::noinline]] void Start(std::string_view type, std::size_t line);
  [[gnu::noinline]] void Word(std::string_view text, std::size_t line);
  [[gnu::noinline]] void SlowValue(int code, std::string_view text, std::size_t line);
  [[gnu::noinline]] void StartEntity(Kind kind, std::string_view text, std::size_t line);
  void Slot(unsigned bit, std::string_view text);
  void StartKind(std::string_view type, std::size_t line);
  bool Taken(std::string_view type);
  void Begin(Kind kind, std::size_t line);
  bool Extruded();
  void TakeValue(int code, std::string_view text, std::size_t line);
  void Complete();
  // Whether Complete would only keep a LINE's end: a usual LINE, read whole and in order, after
  // the first cut and the first finding (CompleteLine's quiet case).
  bool QuietLine() const {
    return kind_ == Kind::Line && seen_ == relevant_ && !disorder_ && !paper_ && !invisible_ &&
           once_.reported_mask() != 0 && cut_ && !dead_ && hidden_.empty() && chosen_.empty();
  }
  void CompleteLine();
  void CompleteCircle();
  void CompleteArc();
  bool Reported(Cause cause) const { return once_.reported(cause); }
  void Report(Cause cause, std::size_t line);
  Extended Number(std::string_view text);  // as both readings read it; sets dead_ where not
  // Where the last cut ended, read from a LINE's end texts once a circle or an arc asks for it.
  void SettleEnd();
  // A value the classic reading never reads, as the full reading reads it: where it stops on
  // it, Cause::Unreadable at `line` and nullopt (the check reads on, as the classic reading does).
  std::optional<Extended> FullNumber(std::string_view text, std::size_t line);
  std::optional<long long> FullInteger(std::string_view text, std::size_t line);

  // Each raised once, at its first line; those counted by kind at the end with their counts.
  FindingsOnce<Cause, kDxfCheckFindings> once_;
  std::vector<std::string> chosen_;  // upper case

  // Where the lines stand, and what a group code's line is read as on this path.
  // Not chars: a store to a char may change any object, so that the line loop inlined with the
  // classic reading reloaded after each (bench/micro row BM_WriteProgram_Dxf, bench/README.md).
  unsigned next_ = kFirst;
  unsigned code_next_ = kCode;
  const Table* table_ = &kTables[kQuiet];  // the record's
  bool dead_ = false;                      // the pairs are lost: nothing further can be judged
  bool ended_ = false;
  bool classic_entities_ = false;  // the classic reading's ENTITIES flag
  void Die() {
    dead_ = true;
    next_ = kDead;
  }
  void Watch();  // the table of the record and section being read
  int code_ = 0;
  std::size_t code_line_ = 0;

  DxfSections sections_;
  std::string header_variable_;
  DxfUnits units_;
  bool units_judged_ = false;
  // The full reading's entity records in blocks: from a BLOCK to its ENDBLK, across sections.
  bool in_block_ = false;
  // After an INSERT whose 66 is 1, the full reading passes over ATTRIBs and one SEQEND.
  DxfAttributes attributes_;

  // The entity being read.
  Kind kind_ = Kind::None;
  std::size_t entity_line_ = 0;
  unsigned seen_ = 0;      // Value bits
  unsigned relevant_ = 0;  // the kind's values (its table's slots)
  unsigned last_ = 0;      // the value that completes it in the classic reading
  bool disorder_ = false;
  std::string_view values_[kValueCount];
  std::string owned_[kValueCount];  // where the window went before the entity ended
  std::string_view layer_;
  std::string owned_layer_;
  bool paper_ = false, invisible_ = false;
  unsigned taken_ = 0;             // 60, 67 read (a layer's 70, 62; an INSERT's 66)
  std::string_view extrusion_[3];  // the first of each, where extruded_
  bool extruded_ = false;
  std::string owned_extrusion_[3];
  long long layer_flags_ = 0, layer_colour_ = 7;

  std::vector<std::string> hidden_;  // frozen or switched-off layers, upper case (the last word)
  std::map<std::string, std::size_t> skipped_, not_milled_, blocks_;
  std::size_t skipped_line_ = 0, not_milled_line_ = 0, blocks_line_ = 0;

  // The classic program so far: whether it has cut, and where its last cut ended.
  bool cut_ = false;
  double end_x_ = 0, end_y_ = 0;
  std::string_view end_texts_[2];  // a LINE's end, read when a circle or arc asks for it
  std::string owned_end_[2];
  bool end_pending_ = false;

  // By the quick records' tables, what the pair at each place of a record was last time: its
  // code line with the line ends around it (zero: none yet), its code and its action.
  struct Known {
    std::uint64_t word = 0;
    unsigned short code = 0;
    unsigned char next = kIgnore;
    unsigned char classic = 0;  // 1: the classic reading acts on the code (ClassicLines)
  };
  static constexpr unsigned kKnownPairs = 16;
  // One row of places for each quick table, each row followed by a place whose word no pair has
  // (set by the constructor: its last byte is no zero); one place before the first row, so that
  // the place before any row's first is in the array.
  Known known_[1 + kWatched * (kKnownPairs + 1)] = {};
  Known* KnownRow(unsigned context) { return known_ + 1 + context * (kKnownPairs + 1); }
  // The source index of the first line not skimmed: the lines before it were judged at once.
  std::size_t resume_ = 0;
  // The last skim's lines that the classic reading acts on (ClassicLines): from source line
  // `classic_from_`, the first `classic_count_` of `classic_lines_`, which has room for a run's
  // and one more, so that the skim stores each pair's without a test. A run is at most
  // kRunPairs pairs long: the list stays in the nearest cache, whatever the window.
  static constexpr std::size_t kRunPairs = 4096;
  std::size_t classic_from_ = ~std::size_t{0};
  std::vector<std::size_t> classic_lines_;
  std::size_t classic_count_ = 0;
  // Findings raised while skimming, at the line the line loop would have raised them: reported
  // once the reading has read past it, so that a reading that stops reports nothing after.
  struct Pending {
    Cause cause;
    std::size_t line;
    std::size_t at;
  };
  std::vector<Pending> pending_;
  static constexpr std::size_t kNotSkimming = ~std::size_t{0};
  std::size_t skimming_at_ = kNotSkimming;
};

constexpr DxfCheck::Table DxfCheck::MakeTable(Context context) {
  Table table;
  if (context == kWatched || context == kSlowPath) {
    for (unsigned char& next : table.next) next = kSlow;
    table.above = kSlow;
  }
  if (context == kSlowPath) return table;
  table.next[0] = kStart;
  if (context == kQuiet || context == kWatched) return table;
  table.next[10] = SlotNext(k10);
  table.next[20] = SlotNext(k20);
  if (context == kLineRecord) {
    table.next[11] = SlotNext(k11);
    table.next[21] = SlotNext(k21);
  } else {
    table.next[40] = SlotNext(k40);
  }
  if (context == kArcRecord) {
    table.next[50] = SlotNext(k50);
    table.next[51] = SlotNext(k51);
  }
  table.next[30] = table.next[31] = table.next[38] = kHeight;
  table.next[8] = kLayer;
  table.next[60] = table.next[67] = kSlow;
  table.next[210] = table.next[220] = table.next[230] = kSlow;
  return table;
}

inline void DxfCheck::Slot(unsigned bit, std::string_view text) {
  const unsigned mask = 1u << bit;
  // Each once, the completing one last: otherwise the classic reading takes a stale text.
  if (seen_ & (mask | last_)) disorder_ = true;
  seen_ |= mask;
  values_[bit] = text;
}

// Lines skimmed are passed at the cost of one comparison.
inline void DxfCheck::Read(const SourceLine& line) {
  if (line.index >= resume_) {
    const SourceLine copy = line;  // built only here, not for the lines passed
    Judge(copy);
  }
}

}  // namespace velkaro
