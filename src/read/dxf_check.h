// The DXF check: where the classic reading of a drawing departs from what the drawing means.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/reader.h"

namespace velkaro {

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
// raises an error. Most lines are judged by their length and a few characters; the numbers of
// circles and arcs are read only until each kind they can raise has been reported.
class DxfCheck final : public DirectReader<DxfCheck> {
 public:
  // `layers`: the layers chosen to cut (the full reading's), every layer where empty.
  DxfCheck(FindingSink& findings, const std::vector<std::string>& layers);
  void Read(const SourceLine& line) override;
  void Finish() override;
  void ReadWindow(const LineWindow& window) override;
  // The window read is about to go: the texts still pointing into it are copied.
  void EndWindow();

 private:
  enum Cause : unsigned {
    kLayout,
    kSkipped,
    kBlocks,
    kUnits,
    kPaperSpace,
    kHidden,
    kLayers,
    kExtrusion,
    kElevation,
    kZeroRadius,
    kNoPlunge,
    kNotMilled,
    kOther,
    kArcEnds,
    kRelift,
    kUnreadable,
    kCauseCount,
  };
  enum class Kind { None, Line, Circle, Arc, Layer, Insert, Other };
  enum Value : unsigned { k10, k20, k11, k21, k40, k50, k51, kValueCount };

  static bool ClassicWord(std::string_view text);
  [[gnu::noinline]] void SlowCode(const SourceLine& line);
  [[gnu::noinline]] void Start(std::string_view type, std::size_t line);
  [[gnu::noinline]] void Word(std::string_view text, std::size_t line);
  [[gnu::noinline]] void SlowValue(int code, std::string_view text, std::size_t line);
  void StartKind(std::string_view type, std::size_t line);
  bool Taken(std::string_view type);
  void Begin(Kind kind, std::size_t line);
  bool Extruded();
  void TakeValue(int code, std::string_view text, std::size_t line);
  void Complete();
  void CompleteLine();
  void CompleteCircle();
  void CompleteArc();
  bool Reported(Cause cause) const { return (reported_ >> cause) & 1u; }
  void Report(Cause cause, std::size_t line);
  Extended Number(std::string_view text);  // as both readings read it; sets dead_ where not
  // A value the classic reading never reads, as the full reading reads it: where it stops on
  // it, kUnreadable at `line` and nullopt (the check reads on, as the classic reading does).
  std::optional<Extended> FullNumber(std::string_view text, std::size_t line);
  std::optional<long long> FullInteger(std::string_view text, std::size_t line);

  FindingSink& findings_;
  std::vector<std::string> chosen_;  // upper case

  // Where the lines stand: a group code or a value next; the first line; after EOF; lost.
  enum class State : unsigned char { First, Code, Value, Ended, Dead };
  State state_ = State::First;
  bool dead_ = false;  // the pairs are lost: nothing further can be judged
  bool ended_ = false;
  bool classic_entities_ = false;  // the classic reading's ENTITIES flag
  bool watch_ = false;  // values matter: a line, circle, arc or layer, the header, a section name
  void Die() {
    dead_ = true;
    state_ = State::Dead;
  }
  void Watch();
  int code_ = 0;
  std::size_t code_line_ = 0;

  enum class Section { None, Header, Tables, Blocks, Entities, Other };
  Section section_ = Section::None;
  bool section_name_next_ = false;
  std::string header_variable_;
  int insunits_ = -1, measurement_ = -1;
  bool units_judged_ = false;
  // The full reading's entity records in blocks: from a BLOCK to its ENDBLK, across sections.
  bool in_block_ = false;
  // After an INSERT whose 66 is 1, the full reading passes over ATTRIBs and one SEQEND.
  bool skip_attributes_ = false;

  // The entity being read.
  Kind kind_ = Kind::None;
  std::size_t entity_line_ = 0;
  unsigned seen_ = 0;      // Value bits
  unsigned relevant_ = 0;  // the kind's values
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

  unsigned reported_ = 0;
};

inline bool DxfCheck::ClassicWord(std::string_view t) {
  switch (t.size()) {
    case 3:
      return (t[0] == ' ' && static_cast<unsigned char>(t[1] - '0') < 10 &&
              static_cast<unsigned char>(t[2] - '0') < 10) ||
             t == "ARC";
    case 4:
      return t == "LINE";
    case 6:
      return t == "CIRCLE" || t == "ENDSEC";
    case 8:
      return t == "ENTITIES";
    default:
      return false;
  }
}

inline void DxfCheck::Read(const SourceLine& line) {
  const std::string_view t = line.text;
  const std::size_t n = t.size();
  if (state_ == State::Code) {
    // The classic layout: "  0", " 10", "100".
    if (n == 3) {
      const unsigned a = static_cast<unsigned char>(t[0] - '0');
      const unsigned b = static_cast<unsigned char>(t[1] - '0');
      const unsigned c = static_cast<unsigned char>(t[2] - '0');
      if (c < 10) {
        int code = -1;
        if (t[0] == ' ') {
          if (t[1] == ' ') {
            code = static_cast<int>(c);
          } else if (b < 10) {
            code = static_cast<int>(b * 10 + c);
          }
        } else if (a - 1 < 9 && b < 10) {  // 100 to 999; "021" is no classic " 21"
          code = static_cast<int>(a * 100 + b * 10 + c);
        }
        if (code >= 0) {
          code_ = code;
          code_line_ = line.index;
          state_ = State::Value;
          return;
        }
      }
    }
    return SlowCode(line);
  }
  if (state_ != State::Value) return SlowCode(line);
  state_ = State::Code;
  // Texts of 3, 4, 6 or 8 characters are what the classic reading reacts to, whatever their code.
  if (n < 9 && ((0x158u >> n) & 1u) && ClassicWord(t)) return Word(t, line.index);
  if (code_ == 0) return Start(t, code_line_);
  if (!watch_) return;
  if (kind_ == Kind::Line || kind_ == Kind::Circle || kind_ == Kind::Arc) {
    unsigned bit;
    switch (code_) {
      case 10:
        bit = k10;
        break;
      case 20:
        bit = k20;
        break;
      case 11:
        bit = k11;
        break;
      case 21:
        bit = k21;
        break;
      case 40:
        bit = k40;
        break;
      case 50:
        bit = k50;
        break;
      case 51:
        bit = k51;
        break;
      case 30:
      case 31:
      case 38:
        if (t == "0.0" || t == "0" || Reported(kElevation)) return;
        return SlowValue(code_, t, line.index);
      case 8:
      case 60:
      case 67:
      case 210:
      case 220:
      case 230:
        return SlowValue(code_, t, line.index);
      default:
        return;
    }
    const unsigned mask = 1u << bit;
    if (!(relevant_ & mask)) return;
    // Each once, the completing one last: otherwise the classic reading takes a stale text.
    if (seen_ & (mask | last_)) disorder_ = true;
    seen_ |= mask;
    values_[bit] = t;
    return;
  }
  SlowValue(code_, t, line.index);
}

}  // namespace velkaro
