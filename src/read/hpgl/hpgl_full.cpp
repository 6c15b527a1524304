#include "read/hpgl/hpgl_full.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/error.h"
#include "ops/arcs.h"
#include "read/hpgl/hpgl_full_quick.h"
#include "text/hershey.h"

namespace velkaro {

using hpgl::Code;
using hpgl::GoesOnNumber;
using hpgl::IsLetter;
using hpgl::IsSign;
using hpgl::kDefaultTerminator;
using hpgl::PclSequence;
using hpgl::RunsToTerminator;
using hpgl::TerminatorAfterDt;
using hpgl::Upper;

namespace {

// The instructions that draw nothing an engraving needs: line types and widths, speeds,
// character sizes and sets, fills, output requests, plotter and page control.
constexpr std::string_view kIgnored =
    "AC AD AF AH AP AS BF BP CA CC CF CM CO CR CS CT CV DC DI DL DP DR DS DV EC ES FN FR FS FT "
    "GC GM GP IM IV KY LA LE LM LO MC MG MT NP NR OA OC OD OE OF OG OH OI OL OO OP OS OT OW "
    "PC PG PP PS PT PW QL RF RP SA SD SG SI SL SR SS ST SV TD TL TR UL VA VN VS WU";

struct IgnoredTable {
  bool known[26][26] = {};
  constexpr IgnoredTable() {
    for (std::size_t i = 0; i + 1 < kIgnored.size(); i += 3)
      known[kIgnored[i] - 'A'][kIgnored[i + 1] - 'A'] = true;
  }
};
constexpr IgnoredTable kIgnoredTable;

using F = HpglFullReader::Finding;
// kLabel, kUnknown, kMoreLabels, kGlyphMissing and kFontMissing are raised with a detail (a
// label's text, a name, the count of labels beyond those shown, a character, a file), each
// time they are met.
constexpr HpglFullReader::Findings kFindings({
    {F::kPens,
     {"hpgl.pens", Severity::Warning,
      "more than one pen draws: every pen is engraved by the one tool"}},
    {F::kNoPen,
     {"hpgl.no-pen", Severity::Warning, "lines drawn with no pen selected (SP0) are not engraved"}},
    {F::kWindow,
     {"hpgl.window", Severity::Warning, "IW sets a window: the program is not clipped to it"}},
    {F::kRotation,
     {"hpgl.rotation", Severity::Note,
      "RO rotates the plot about its origin: on paper it would also move by the paper's size"}},
    {F::kScalingAssumed,
     {"hpgl.scaling-points-assumed", Severity::Warning,
      "SC scales to P1 and P2, which the plot does not set with IP: they are taken as a "
      "plotter's for the paper (--paper), {}, so the plot's size and place follow the paper"}},
    {F::kFill,
     {"hpgl.fill", Severity::Warning,
      "a filled shape (RA, RR, WG, FP) is engraved as its outline"}},
    {F::kLabel, {"hpgl.label", Severity::Warning, "a label is not engraved: \"{}\""}},
    {F::kLabelUnended,
     {"hpgl.label-unended", Severity::Warning,
      "a label runs to the end of the plot without its terminator: the rest of the plot is its "
      "text and is not engraved"}},
    {F::kEncodedUnended,
     {"hpgl.encoded-unended", Severity::Warning,
      "an encoded polyline (PE) runs to the end of the plot without its \";\""}},
    {F::kSymbol,
     {"hpgl.symbol", Severity::Warning,
      "symbol mode (SM): the symbols at the points are not engraved"}},
    {F::kOdd,
     {"hpgl.odd-coordinates", Severity::Warning, "a coordinate without its pair is left out"}},
    {F::kStray,
     {"hpgl.stray", Severity::Warning, "characters outside any instruction are left out"}},
    {F::kPclText, {"hpgl.pcl-text", Severity::Note, "text outside the plot (PCL, PJL) is skipped"}},
    {F::kNotDrawn,
     {"hpgl.not-drawn", Severity::Warning,
      "an instruction that draws on paper is not engraved: ticks (XT, YT), user characters (UC) "
      "or character moves (CP, which leave the pen where it is)"}},
    {F::kExtra,
     {"hpgl.extra-values", Severity::Note,
      "an instruction has more values than it takes: the rest are left out"}},
    {F::kPlacement,
     {"hpgl.placement", Severity::Note,
      "IR places P1 relative to the paper: the plot keeps its size and P1 is taken as 0,0"}},
    {F::kRelativeFrame,
     {"hpgl.relative-frame", Severity::Warning,
      "IR places P1 and P2 at percentages of the paper, which the plot does not give: it is "
      "taken as a plotter's frame for the paper (--paper), {}, so the plot's size follows the "
      "paper (P1 is taken as 0,0)"}},
    {F::kLineType,
     {"hpgl.line-type", Severity::Warning,
      "lines drawn with a dashed or dotted line type (LT) are engraved solid, without the gaps a "
      "plotter leaves"}},
    {F::kUnknown,
     {"hpgl.unknown-instruction", Severity::Warning,
      "the plot uses {}, an instruction the full reading does not know: it is left out"}},
    {F::kMoreLabels, {"hpgl.more-labels", Severity::Warning, "{} more labels are not engraved"}},
    {F::kGlyphMissing,
     {"hpgl.glyph-missing", Severity::Warning,
      "a label's character the stroke font does not hold is left as a space: {}"}},
    {F::kFontMissing,
     {"hpgl.font-missing", Severity::Warning,
      "the stroke font {} is not installed (hershey-fonts-data): labels are not engraved"}},
    {F::kCharacterSet,
     {"hpgl.character-set", Severity::Warning,
      "a label is drawn in a character set other than ASCII (CS, CA): its characters are "
      "engraved as the ASCII set's"}},
});

constexpr std::size_t kLabelsReported = 100;  // each with its text; the rest counted
constexpr std::size_t kLabelShown = 80;       // characters of a label's text in its finding
constexpr Extended kPi = 3.141592653589793238462643383279502884L;

Extended Radians(Extended degrees) {
  return degrees * (kPi / 180);
}

}  // namespace

const HpglFullReader::Findings& HpglFullReader::Table() {
  return kFindings;
}

HpglFullReader::HpglFullReader(Writer& writer, FindingSink& findings, Extended tolerance,
                               bool chords, Paper paper, bool engrave_labels)
    : writer_(writer),
      findings_(kFindings, findings),
      tolerance_(tolerance),
      chords_(chords),
      engrave_labels_(engrave_labels) {
  const hpgl::PaperFrame& frame = hpgl::kPaperFrames[static_cast<std::size_t>(paper)];
  frame_p1_ = {static_cast<Extended>(frame.p1x), static_cast<Extended>(frame.p1y)};
  frame_p2_ = {static_cast<Extended>(frame.p2x), static_cast<Extended>(frame.p2y)};
  frame_text_ = std::string(frame.name) + ", P1 " + std::to_string(frame.p1x) + "," +
                std::to_string(frame.p1y) + " and P2 " + std::to_string(frame.p2x) + "," +
                std::to_string(frame.p2y);
  p1_ = frame_p1_;
  p2_ = frame_p2_;
}

void HpglFullReader::Fail(const std::string& message) const {
  Error error(message);
  error.source_line = line_;
  throw error;
}

void HpglFullReader::FailNumber(std::string_view text, const char* why) const {
  std::string message = "'";
  message.append(text);
  message += why;
  Fail(message);
}

// --- Bytes -------------------------------------------------------------------------------

void HpglFullReader::Read(const SourceLine& line) {
  line_ = line.index;
  if (QuickLine(line.text)) return;
  if (quick_) LeaveQuick();
  tokens_.Line(line, *this);
}

// --- Instructions ------------------------------------------------------------------------

void HpglFullReader::InstructionStart(unsigned code) {
  code_ = code;
  instruction_line_ = line_;
  count_ = 0;
  dropped_ = 0;
  has_pair_ = false;
  if (engrave_labels_) label_continues_ = label_continues_ && LabelKeepsCarriage(code_);
  if (RunsToTerminator(code_)) {
    label_bytes_.clear();
    label_.clear();
    label_line_ = line_;
    label_buffered_ = code_ == Code('B', 'L');
    label_skip_ = code_ == Code('W', 'D');
    return;
  }
  switch (code_) {
    case Code('P', 'U'):
      SetPen(false);
      return;
    case Code('P', 'D'):
      pen_down_ = true;
      return;
    case Code('P', 'A'):
      relative_ = false;
      return;
    case Code('P', 'R'):
      relative_ = true;
      return;
    case Code('P', 'E'):
      encoded_value_ = 0;
      encoded_scale_ = 1;
      encoded_digits_ = 0;
      encoded_base32_ = false;
      encoded_flag_ = 0;
      encoded_absolute_ = encoded_up_ = encoded_have_x_ = false;
      encoded_fraction_ = 0;
      return;
    default:
      return;
  }
}

void HpglFullReader::InstructionNumber(std::string_view text) {
  if (text.size() > 40) Fail("An HPGL number is longer than 40 characters");
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') ++i;
  // The digits as an integer (at most 12 before the point and 18 in all: they fit), so that a
  // whole number costs no division; digits beyond the 18th are below 10^-6 of a unit.
  std::uint64_t digits_value = 0;
  int digits = 0, integral = 0, decimals = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.') {
      if (point) break;
      point = true;
      continue;
    }
    ++digits;
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (point) {
      if (decimals < 18 - integral) digits_value = digits_value * 10 + digit, ++decimals;
    } else if (digits_value != 0 || digit != 0) {
      if (++integral <= 12) digits_value = digits_value * 10 + digit;
    }
  }
  if (i != text.size() || digits == 0) FailNumber(text, "' is not a number an HPGL plot can hold");
  if (integral > 12) FailNumber(text, "' is beyond the plotter's range");
  static constexpr Extended kTens[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                       1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                       1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
  Extended value = static_cast<Extended>(digits_value);
  if (decimals != 0) value /= kTens[decimals];
  if (negative) value = -value;

  switch (code_) {
    case Code('P', 'A'):
    case Code('P', 'R'):
    case Code('P', 'U'):
    case Code('P', 'D'):
      if (count_ == 1) {
        count_ = 0;
        Pair(values_[0], value);
      } else {
        values_[0] = value;
        count_ = 1;
      }
      return;
    case Code('B', 'Z'):
    case Code('B', 'R'): {
      values_[count_++] = value;
      if (count_ < 6) return;
      count_ = 0;
      const Xy here = ToUser(pos_);
      const Xy base = code_ == Code('B', 'R') ? here : Xy{};
      Bezier({base.x + values_[0], base.y + values_[1]}, {base.x + values_[2], base.y + values_[3]},
             {base.x + values_[4], base.y + values_[5]}, pen_down_);
      return;
    }
    default:
      if (count_ < 16) {
        values_[count_++] = value;
      } else {
        ++dropped_;
      }
      return;
  }
}

void HpglFullReader::Pair(Extended x, Extended y) {
  has_pair_ = true;
  Xy to;
  if (relative_) {
    to = {pos_.x + sx_ * x, pos_.y + sy_ * y};
  } else {
    to = ToPlotter(x, y);
  }
  const bool draw = pen_down_ && pen_ != 0;
  if (pen_down_ && pen_ == 0) Once(F::kNoPen);
  MoveTo(to, draw);
}

// The paper's frame where it lies in the rotated system (RO turns the plot about its origin):
// the frame's corners turned back, the lower left first.
std::pair<HpglFullReader::Xy, HpglFullReader::Xy> HpglFullReader::RotatedFrame() const {
  const auto back = [this](const Xy& p) -> Xy {
    switch (rotation_) {
      case 90:
        return {p.y, -p.x};
      case 180:
        return {-p.x, -p.y};
      case 270:
        return {-p.y, p.x};
      default:
        return p;
    }
  };
  const Xy a = back(frame_p1_), b = back(frame_p2_);
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

void HpglFullReader::Execute() {
  const Extended* v = values_;
  const int n = count_;
  auto expect = [&](int most) {
    if (n > most || dropped_ > 0) Once(F::kExtra);
  };
  const bool draw = pen_ != 0;
  switch (code_) {
    case Code('P', 'A'):
    case Code('P', 'R'):
    case Code('P', 'U'):
      if (n == 1) Once(F::kOdd);
      return;
    case Code('P', 'D'):
      if (n == 1) Once(F::kOdd);
      if (!has_pair_ && !polygon_) {
        if (pen_ == 0) return;
        EnsureDownAt(ToMm(pos_));
        NoteDrawingPen();
      }
      return;
    case Code('B', 'Z'):
    case Code('B', 'R'):
      if (n != 0) Once(F::kOdd);
      return;
    case Code('I', 'N'):
      Defaults();
      p1_ = frame_p1_;
      p2_ = frame_p2_;
      ip_given_ = false;
      rotation_ = 0;
      SetPen(false);
      return;
    case Code('D', 'F'):
      expect(0);
      Defaults();
      return;
    case Code('L', 'T'):
      // LT alone is solid; LT99 restores the line type before the last solid one.
      if (n == 0) {
        dashed_before_ = dashed_;
        dashed_ = false;
      } else if (v[0] == 99) {
        dashed_ = dashed_ || dashed_before_;
      } else {
        dashed_ = true;
      }
      return;
    case Code('S', 'P'):
      expect(1);
      pen_ = n > 0 ? static_cast<int>(std::min<Extended>(std::max<Extended>(v[0], 0), 1e6L)) : 0;
      if (pen_ == 0 && !polygon_ && tool_ != Tool::Up) Lift();
      return;
    case Code('I', 'P'):
      expect(4);
      if (n == 0) {
        std::tie(p1_, p2_) = RotatedFrame();
        ip_given_ = false;
      } else if (n >= 2) {
        const Xy p1{v[0], v[1]};
        p2_ = n >= 4 ? Xy{v[2], v[3]} : Xy{p2_.x + p1.x - p1_.x, p2_.y + p1.y - p1_.y};
        p1_ = p1;
        ip_given_ = true;
      } else {
        Once(F::kOdd);
      }
      Scale();
      return;
    case Code('I', 'R'):
      expect(4);
      if (n >= 4) {
        // Percentages of the paper's frame as it lies in the rotated system; where the plot
        // lies on the paper does not move a cut, so P1 stays at 0,0 as with two values.
        const auto [low, high] = RotatedFrame();
        p2_ = {(high.x - low.x) * (v[2] - v[0]) / 100, (high.y - low.y) * (v[3] - v[1]) / 100};
        findings_.Report(F::kRelativeFrame, line_, frame_text_);
      } else {
        if (n == 3) Once(F::kOdd);
        if (n == 2) Once(F::kPlacement);
        p2_ = {p2_.x - p1_.x, p2_.y - p1_.y};
      }
      p1_ = {0, 0};
      ip_given_ = true;
      Scale();
      return;
    case Code('S', 'C'):
      expect(7);
      if (n == 0) {
        scaled_ = false;
      } else if (n == 4 || n == 5 || n == 7) {
        scaled_ = true;
        sc_count_ = n;
        std::copy(v, v + std::min(n, 6), sc_);
        // Compared before it is made an int, which cannot hold every value.
        if (n >= 5 && !(v[4] > -1 && v[4] < 3)) Fail("SC of a type other than 0, 1 or 2");
        sc_type_ = n >= 5 ? static_cast<int>(v[4]) : 0;
        if (n == 7) sc_[4] = v[5], sc_[5] = v[6];
        if (sc_type_ < 0 || sc_type_ > 2) Fail("SC of a type other than 0, 1 or 2");
        if (sc_type_ != 2 && !ip_given_) findings_.Report(F::kScalingAssumed, line_, frame_text_);
      } else {
        Fail("SC with " + std::to_string(n) + " values: it takes 0, 4, 5 or 7");
      }
      Scale();
      return;
    case Code('R', 'O'): {
      expect(1);
      // In range before it is made an int, which cannot hold every value.
      const int angle = n == 0 ? 0 : v[0] >= 0 && v[0] <= 270 ? static_cast<int>(v[0]) : -1;
      if (n > 0 && (v[0] != angle || angle % 90 != 0))
        Fail("RO with an angle other than 0, 90, 180 or 270");
      rotation_ = angle;
      if (angle != 0) Once(F::kRotation);
      return;
    }
    case Code('I', 'W'):
      expect(4);
      if (n > 0) Once(F::kWindow);
      return;
    case Code('C', 'I'):
      expect(2);
      if (n >= 1 && draw) Circle(v[0]);
      return;
    case Code('A', 'A'):
    case Code('A', 'R'): {
      expect(4);
      if (n < 3) return Once(F::kOdd);
      const Xy here = ToUser(pos_);
      const Xy base = code_ == Code('A', 'R') ? here : Xy{};
      UserArc(base.x + v[0], base.y + v[1], v[2], pen_down_ && draw);
      return;
    }
    case Code('A', 'T'):
    case Code('R', 'T'): {
      expect(5);
      if (n < 4) return Once(F::kOdd);
      const Xy here = ToUser(pos_);
      const Xy base = code_ == Code('R', 'T') ? here : Xy{};
      ThreePointArc(base.x + v[0], base.y + v[1], base.x + v[2], base.y + v[3], pen_down_ && draw);
      return;
    }
    case Code('E', 'A'):
    case Code('E', 'R'):
    case Code('R', 'A'):
    case Code('R', 'R'): {
      expect(2);
      if (n < 2) return Once(F::kOdd);
      const bool relative = code_ == Code('E', 'R') || code_ == Code('R', 'R');
      const Xy here = ToUser(pos_);
      const Xy base = relative ? here : Xy{};
      const bool fill = code_ == Code('R', 'A') || code_ == Code('R', 'R');
      if (draw) Rectangle(base.x + v[0], base.y + v[1], fill);
      return;
    }
    case Code('E', 'W'):
    case Code('W', 'G'):
      expect(4);
      if (n < 3) return Once(F::kOdd);
      if (draw) Wedge(v[0], v[1], v[2], code_ == Code('W', 'G'));
      return;
    case Code('P', 'M'): {
      expect(1);
      // 1 (a new part) for a value an int cannot hold, which is neither 0 nor 2.
      const int kind = n == 0 ? 0 : v[0] > -1 && v[0] < 3 ? static_cast<int>(v[0]) : 1;
      if (kind == 0) {
        polygon_ = true;
        polygon_pieces_.clear();
        part_start_ = 0;
        polygon_edged_ = false;
        Record(Piece::Move, ToMm(pos_));
      } else if (polygon_) {
        ClosePolygonPart();
        if (kind == 2) {
          polygon_ = false;
        } else {
          part_start_ = polygon_pieces_.size();
          Record(Piece::Move, ToMm(pos_));
        }
      }
      return;
    }
    case Code('E', 'P'):
      if (!polygon_ && draw) EdgePolygon();
      polygon_edged_ = true;
      return;
    case Code('F', 'P'):
      if (!polygon_ && !polygon_pieces_.empty()) {
        Once(F::kFill);
        if (!polygon_edged_ && draw) EdgePolygon();
        polygon_edged_ = true;
      }
      return;
    case Code('P', 'B'):
      if (!buffered_label_.empty()) {
        label_ = buffered_label_;
        label_bytes_ = buffered_bytes_;
        label_line_ = line_;
        label_buffered_ = label_skip_ = false;
        LabelEnd();
      }
      return;
    case Code('X', 'T'):
    case Code('Y', 'T'):
    case Code('U', 'C'):
    case Code('C', 'P'):
      if (engrave_labels_ && LabelInstruction()) return;
      Once(F::kNotDrawn);
      return;
    case Code('D', 'T'):
    case Code('S', 'M'):
    case Code('L', 'B'):
    case Code('B', 'L'):
    case Code('W', 'D'):
    case Code('P', 'E'):
      return;
    default:
      break;
  }
  if (engrave_labels_ && LabelInstruction()) return;
  const char a = static_cast<char>(code_ >> 8), b = static_cast<char>(code_ & 0xFF);
  if (kIgnoredTable.known[a - 'A'][b - 'A']) return;
  // What a plotter does too: an instruction it does not know is left out, with its values.
  bool& reported = unknown_reported_[(a - 'A') * 26 + (b - 'A')];
  if (reported) return;
  reported = true;
  const char name[] = {a, b};
  findings_.ReportEach(F::kUnknown, instruction_line_, std::string_view(name, 2));
}

void HpglFullReader::Defaults() {
  scaled_ = false;
  dashed_ = dashed_before_ = false;
  relative_ = false;
  tokens_.terminator = kDefaultTerminator;
  polygon_ = false;
  polygon_pieces_.clear();
  LabelDefaults();
  Scale();
}

void HpglFullReader::Scale() {
  sx_ = sy_ = 1;
  ox_ = oy_ = 0;
  if (!scaled_) return;
  const Extended* s = sc_;
  if (sc_type_ == 2) {
    if (s[1] == 0 || s[3] == 0) Fail("SC with a factor of 0");
    sx_ = s[1];
    sy_ = s[3];
    ox_ = p1_.x - s[0] * sx_;
    oy_ = p1_.y - s[2] * sy_;
    return;
  }
  if (s[1] == s[0] || s[3] == s[2])
    Fail("SC with an empty range: its minimum and maximum are the same");
  sx_ = (p2_.x - p1_.x) / (s[1] - s[0]);
  sy_ = (p2_.y - p1_.y) / (s[3] - s[2]);
  if (sx_ == 0 || sy_ == 0) Fail("SC scales to P1 and P2 that are the same");
  ox_ = p1_.x - s[0] * sx_;
  oy_ = p1_.y - s[2] * sy_;
  if (sc_type_ == 1) {
    // Isotropic: the smaller factor on both axes, the space left over placed by the left and
    // bottom percentages (50 each unless given).
    const Extended m = std::min(std::fabs(sx_), std::fabs(sy_));
    const Extended left = sc_count_ == 7 ? s[4] : 50, bottom = sc_count_ == 7 ? s[5] : 50;
    sx_ = std::copysign(m, sx_);
    sy_ = std::copysign(m, sy_);
    ox_ = p1_.x + (p2_.x - p1_.x - sx_ * (s[1] - s[0])) * left / 100 - sx_ * s[0];
    oy_ = p1_.y + (p2_.y - p1_.y - sy_ * (s[3] - s[2])) * bottom / 100 - sy_ * s[2];
  }
}

// --- Labels and encoded polylines --------------------------------------------------------

void HpglFullReader::LabelByte(unsigned char c) {
  if (engrave_labels_) label_bytes_.push_back(static_cast<char>(c));
  if (label_.size() <= kLabelShown) label_.push_back(c < ' ' ? ' ' : static_cast<char>(c));
}

void HpglFullReader::LabelEnd() {
  if (label_skip_) return;
  if (label_buffered_) {
    buffered_label_ = label_;
    buffered_bytes_ = label_bytes_;
    return;
  }
  if (engrave_labels_) {
    std::string missing;
    if (text::InstalledFont(&missing)) return EngraveLabel(label_bytes_);
    if (!font_noted_) findings_.ReportEach(F::kFontMissing, label_line_, missing);
    font_noted_ = true;
  }
  ++labels_;
  if (labels_ > kLabelsReported) return;
  std::string shown(label_, 0, std::min(label_.size(), kLabelShown));
  if (label_.size() > kLabelShown) shown += "...";
  findings_.ReportEach(F::kLabel, label_line_, shown);
}

// PE: flags (":" pen, "<" pen up, ">" fraction bits, "=" absolute, "7" base 32) and numbers
// written least significant digit first, each digit a character: in base 64 63..126 go on
// and 191..254 end a number, in base 32 63..94 go on and 95..126 end it. A number's lowest
// bit is its sign. Anything else is left out.
void HpglFullReader::EncodedEnd() {
  if (encoded_have_x_) Once(F::kOdd);
}

void HpglFullReader::EncodedByte(unsigned char c) {
  int digit = -1;
  bool last = false;
  if (encoded_base32_) {
    if (c >= 63 && c <= 94) digit = c - 63;
    if (c >= 95 && c <= 126) digit = c - 95, last = true;
  } else {
    if (c >= 63 && c <= 126) digit = c - 63;
    if (c >= 191 && c <= 254) digit = c - 191, last = true;
  }
  if (digit < 0) {
    if (encoded_digits_ != 0) return;
    switch (c) {
      case ':':
      case '>':
        encoded_flag_ = static_cast<char>(c);
        return;
      case '<':
        encoded_up_ = true;
        return;
      case '=':
        encoded_absolute_ = true;
        return;
      case '7':
        encoded_base32_ = true;
        return;
      default:
        return;
    }
  }
  encoded_value_ += digit * encoded_scale_;
  ++encoded_digits_;
  if (encoded_digits_ > 8) Fail("An encoded number (PE) has more than 8 digits");
  encoded_scale_ *= encoded_base32_ ? 32 : 64;
  if (!last) return;
  const std::int64_t raw = encoded_value_;
  encoded_value_ = 0;
  encoded_scale_ = 1;
  encoded_digits_ = 0;
  EncodedValue(raw & 1 ? -(raw >> 1) : raw >> 1);
}

void HpglFullReader::EncodedValue(std::int64_t value) {
  if (encoded_flag_ == ':') {
    encoded_flag_ = 0;
    pen_ = static_cast<int>(std::max<std::int64_t>(value, 0));
    if (pen_ == 0 && !polygon_ && tool_ != Tool::Up) Lift();
    return;
  }
  if (encoded_flag_ == '>') {
    encoded_flag_ = 0;
    if (value < 0 || value > 26) Fail("PE with more than 26 fraction bits");
    encoded_fraction_ = static_cast<int>(value);
    return;
  }
  const Extended coordinate = std::ldexp(static_cast<Extended>(value), -encoded_fraction_);
  if (!encoded_have_x_) {
    encoded_x_ = coordinate;
    encoded_have_x_ = true;
    return;
  }
  encoded_have_x_ = false;
  const Xy to = encoded_absolute_ ? ToPlotter(encoded_x_, coordinate)
                                  : Xy{pos_.x + sx_ * encoded_x_, pos_.y + sy_ * coordinate};
  pen_down_ = !encoded_up_;
  if (pen_down_ && pen_ == 0) Once(F::kNoPen);
  if (!pen_down_ && !polygon_ && tool_ == Tool::Down) Lift();
  MoveTo(to, pen_down_ && pen_ != 0);
  encoded_up_ = encoded_absolute_ = false;
}

// --- Drawing -----------------------------------------------------------------------------

HpglFullReader::Xy HpglFullReader::ToPlotter(Extended x, Extended y) const {
  return {ox_ + sx_ * x, oy_ + sy_ * y};
}

HpglFullReader::Xy HpglFullReader::ToUser(const Xy& p) const {
  return {(p.x - ox_) / sx_, (p.y - oy_) / sy_};
}

HpglFullReader::Xy HpglFullReader::ToMm(const Xy& p) const {
  if (!(std::fabs(p.x) <= kRange && std::fabs(p.y) <= kRange))
    Fail("A coordinate is beyond the plotter's range of 2^30 units");
  // Dividing by 40 rounds once; multiplying by 0.025, which has no exact binary value, would
  // round twice.
  switch (rotation_) {
    case 90:
      return {-p.y / 40, p.x / 40};
    case 180:
      return {-p.x / 40, -p.y / 40};
    case 270:
      return {p.y / 40, -p.x / 40};
    default:
      return {p.x / 40, p.y / 40};
  }
}

bool HpglFullReader::Isotropic() const {
  return std::fabs(std::fabs(sx_) - std::fabs(sy_)) <= 1e-12L * std::fabs(sx_);
}

// A whole number of plotter units (every coordinate of an unscaled plot) is a millimetre value
// of at most three decimals, written here from the integer: FormatPlain's exact conversion of
// any value costs several times the rest of the reading (bench/README.md, "Plots read fully").
// Other values are rounded to six decimals by FormatPlain.
std::string_view HpglFullReader::Text(const Extended& value, int room) {
  NumberText& text = rooms_[room];
  const Extended units = value * 40;
  // A truncating conversion, not nearbyint: the library's rounding call is dear (bench/README.md,
  // "Plots read fully").
  const long long whole = std::fabs(units) < 1e15L ? static_cast<long long>(units) : 0;
  if (units != static_cast<Extended>(whole)) {
    text = FormatPlain(value, 6);
    return text.view();
  }
  text = FormatPlotterUnits(whole);
  return text.view();
}

void HpglFullReader::SetPen(bool down) {
  pen_down_ = down;
  if (!down && !polygon_ && tool_ != Tool::Up) Lift();
}

void HpglFullReader::Lift() {
  DrawDot();
  writer_.Lift();
  tool_ = Tool::Up;
}

void HpglFullReader::DrawDot() {
  if (!chords_ || tool_ != Tool::Down || cut_since_plunge_) return;
  if (quick_ && tool_whole_) {  // the usual line keeps the tool's place in whole units
    rooms_[0] = FormatPlotterUnits(tool_x_);
    rooms_[1] = FormatPlotterUnits(tool_y_);
    writer_.CutTo({{Number::Written(rooms_[0].view()), Number::Written(rooms_[1].view())}});
  } else {
    writer_.CutTo({{Number::Written(Text(tool_at_.x, 0)), Number::Written(Text(tool_at_.y, 1))}});
  }
  cut_since_plunge_ = true;
}

void HpglFullReader::NoteDrawingPen() {
  if (dashed_) Once(F::kLineType);
  if (drawing_pen_ == -2) {
    drawing_pen_ = pen_;
  } else if (drawing_pen_ != pen_) {
    Once(F::kPens);
  }
}

void HpglFullReader::TravelMm(const Xy& to) {
  if (tool_ != Tool::Up) Lift();
  if (tool_placed_ && tool_at_ == to) return;
  writer_.TravelTo({{Number::Written(Text(to.x, 0)), Number::Written(Text(to.y, 1))}, 0});
  tool_at_ = to;
  tool_placed_ = true;
}

void HpglFullReader::EnsureDownAt(const Xy& at) {
  if (!(tool_placed_ && tool_at_ == at)) TravelMm(at);
  if (tool_ == Tool::Down) return;
  writer_.Plunge();
  tool_ = Tool::Down;
  cut_since_plunge_ = false;
}

void HpglFullReader::CutMm(const Xy& from, const Xy& to) {
  EnsureDownAt(from);
  NoteDrawingPen();
  if (to == from) return;
  writer_.CutTo({{Number::Written(Text(to.x, 0)), Number::Written(Text(to.y, 1))}});
  tool_at_ = to;
  cut_since_plunge_ = true;
}

int HpglFullReader::ChordCount(Extended radius, Extended sweep) const {
  const Extended angle = radius > tolerance_ ? 2 * std::acos(1 - tolerance_ / radius) : kPi / 2;
  const Extended n = std::ceil(Radians(std::fabs(sweep)) / std::min(angle, kPi / 2));
  if (!(n <= 1000000))
    Fail("A curve would need more than a million lines within the tolerance given");
  return std::max(1, static_cast<int>(n));
}

// An arc of `sweep` degrees about `centre` from `from` (where the tool is) to `to`, all in
// millimetres: G2/G3 arcs of at most 90 degrees each, which a controller cannot take the
// long way round and whose radius form stays well-conditioned, or chords where asked.
void HpglFullReader::ArcMm(const Xy& from, const Xy& centre, Extended sweep, const Xy& to) {
  EnsureDownAt(from);
  NoteDrawingPen();
  const Extended dx = from.x - centre.x, dy = from.y - centre.y;
  const Extended radius = std::hypot(dx, dy);
  if (radius == 0 || sweep == 0) return CutMm(from, to);
  // Turns beyond the first go over the same circle: one turn and what is left over cut the same
  // path, where an arc of millions of turns would write millions of arcs or chords.
  if (std::fabs(sweep) > 360)
    sweep = std::copysign(360 + std::fmod(std::fabs(sweep), 360.0L), sweep);
  const int pieces = chords_
                         ? ChordCount(radius, sweep)
                         : std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90 - 1e-12L)));
  Xy at = from;
  for (int i = 1; i <= pieces; ++i) {
    Xy end = to;
    if (i < pieces) {
      const Extended a = Radians(sweep * i / pieces);
      end = {centre.x + dx * std::cos(a) - dy * std::sin(a),
             centre.y + dx * std::sin(a) + dy * std::cos(a)};
    }
    if (chords_) {
      CutMm(at, end);
    } else {
      const std::string_view ex = Text(end.x, 0), ey = Text(end.y, 1);
      if (ex == Text(at.x, 5) && ey == Text(at.y, 6)) {
        // Its ends are one point as written (ops/arcs.h): the tool stays where it stands.
        if (!arc_left_out_)
          findings_.sink().Report(kArcFindings[ArcFinding::CutsNothing].At(instruction_line_));
        arc_left_out_ = true;
        at = end;
        continue;
      }
      Arc arc;
      arc.turn = sweep < 0 ? Turn::Clockwise : Turn::CounterClockwise;
      arc.to = {Number::Written(ex), Number::Written(ey)};
      arc.radius = Number::Written(Text(radius, 2));
      arc.centre = {Number::Written(Text(centre.x, 3)), Number::Written(Text(centre.y, 4))};
      writer_.ArcTo(arc);
      tool_at_ = end;
      cut_since_plunge_ = true;
    }
    at = end;
  }
}

void HpglFullReader::Record(Piece::Kind kind, const Xy& to, const Xy& centre, Extended sweep) {
  polygon_pieces_.push_back({kind, to, centre, sweep});
}

void HpglFullReader::MoveTo(const Xy& to, bool draw) {
  const Xy end = ToMm(to);
  if (polygon_) {
    Record(draw ? Piece::Line : Piece::Move, end);
  } else if (draw) {
    CutMm(ToMm(pos_), end);
  } else {
    TravelMm(end);
  }
  pos_ = to;
}

// An arc from the pen's place about a centre in user units. Where the scaling keeps circles
// round it is one arc; where it draws them as ellipses, chords through points of the user
// units' circle.
void HpglFullReader::UserArc(Extended cx, Extended cy, Extended sweep, bool draw,
                             const Xy* exact_end) {
  const Xy start = ToUser(pos_);
  const Extended dx = start.x - cx, dy = start.y - cy;
  auto at = [&](Extended degrees) {
    const Extended a = Radians(degrees);
    return Xy{cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
  };
  const Xy end = exact_end ? *exact_end : at(sweep);
  if (!draw) return MoveTo(ToPlotter(end.x, end.y), false);
  const Extended radius = std::hypot(dx, dy);
  if (radius == 0 || sweep == 0) return MoveTo(ToPlotter(end.x, end.y), true);
  if (Isotropic()) {
    const Xy centre = ToMm(ToPlotter(cx, cy));
    const Xy to = ToMm(ToPlotter(end.x, end.y));
    const Extended turn = sx_ * sy_ < 0 ? -sweep : sweep;
    if (polygon_) {
      Record(Piece::Arc, to, centre, turn);
    } else {
      ArcMm(ToMm(pos_), centre, turn, to);
    }
    pos_ = ToPlotter(end.x, end.y);
    return;
  }
  const Extended largest = radius * std::max(std::fabs(sx_), std::fabs(sy_)) / 40;
  const int pieces = ChordCount(largest, sweep);
  for (int i = 1; i < pieces; ++i) {
    const Xy p = at(sweep * i / pieces);
    MoveTo(ToPlotter(p.x, p.y), true);
  }
  MoveTo(ToPlotter(end.x, end.y), true);
}

// AT, RT: the arc from the pen's place through one point to another; a straight line where
// the three are on one line, a circle where it ends where it starts.
void HpglFullReader::ThreePointArc(Extended x1, Extended y1, Extended x2, Extended y2, bool draw) {
  const Xy s = ToUser(pos_);
  const Xy e{x2, y2};
  const Extended d = 2 * (s.x * (y1 - e.y) + x1 * (e.y - s.y) + e.x * (s.y - y1));
  const Extended scale = std::max(
      {std::fabs(x1 - s.x), std::fabs(y1 - s.y), std::fabs(e.x - s.x), std::fabs(e.y - s.y)});
  if (std::fabs(d) <= 1e-12L * scale * scale) return MoveTo(ToPlotter(e.x, e.y), draw);
  const Extended ss = s.x * s.x + s.y * s.y, mm = x1 * x1 + y1 * y1, ee = e.x * e.x + e.y * e.y;
  const Extended cx = (ss * (y1 - e.y) + mm * (e.y - s.y) + ee * (s.y - y1)) / d;
  const Extended cy = (ss * (e.x - x1) + mm * (s.x - e.x) + ee * (x1 - s.x)) / d;
  auto angle = [&](Extended x, Extended y) { return std::atan2(y - cy, x - cx) * 180 / kPi; };
  auto around = [](Extended a) { return a < 0 ? a + 360 : a; };
  const Extended a0 = angle(s.x, s.y);
  const Extended to_end = around(std::fmod(angle(e.x, e.y) - a0, 360.0L));
  const Extended to_middle = around(std::fmod(angle(x1, y1) - a0, 360.0L));
  Extended sweep;
  if (s == e) {
    sweep = to_middle <= 180 ? 360 : -360;
  } else {
    sweep = to_middle < to_end ? to_end : to_end - 360;
  }
  UserArc(cx, cy, sweep, draw, &e);
}

void HpglFullReader::Bezier(const Xy& c1, const Xy& c2, const Xy& end, bool draw) {
  const Xy p0 = pos_, p1 = ToPlotter(c1.x, c1.y), p2 = ToPlotter(c2.x, c2.y),
           p3 = ToPlotter(end.x, end.y);
  if (!draw) return MoveTo(p3, false);
  // Uniform steps: a cubic strays from its chords by at most h^2/8 of its second derivative's
  // largest size, which is at most 6 times the larger second difference of its points.
  const Extended m = 6 *
                     std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                              std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y)) /
                     40;
  const Extended steps = std::ceil(std::sqrt(m / (8 * tolerance_)));
  if (!(steps <= 1000000))
    Fail("A curve would need more than a million lines within the tolerance given");
  const int n = std::max(1, static_cast<int>(steps));
  for (int i = 1; i < n; ++i) {
    const Extended t = static_cast<Extended>(i) / n, u = 1 - t;
    const Extended a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    MoveTo({a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y},
           true);
  }
  MoveTo(p3, true);
}

// CI: a whole circle about the pen's place, from 0 degrees (180 for a negative radius)
// counter-clockwise, drawn whatever the pen's state; the pen ends at the centre.
void HpglFullReader::Circle(Extended radius) {
  const Xy centre = ToUser(pos_);
  const Xy start{centre.x + radius, centre.y};
  if (radius == 0) return;
  MoveTo(ToPlotter(start.x, start.y), false);
  UserArc(centre.x, centre.y, 360, true, &start);
  const Xy back = ToPlotter(centre.x, centre.y);
  if (polygon_) {
    Record(Piece::Move, ToMm(back));
  }
  pos_ = back;
}

// EA, ER (and outlined RA, RR): the rectangle of the pen's place and the opposite corner,
// drawn whatever the pen's state; the pen ends where it started.
void HpglFullReader::Rectangle(Extended x, Extended y, bool fill) {
  if (fill) Once(F::kFill);
  const Xy s = ToUser(pos_);
  const Xy start = pos_;
  MoveTo(ToPlotter(x, s.y), true);
  MoveTo(ToPlotter(x, y), true);
  MoveTo(ToPlotter(s.x, y), true);
  MoveTo(start, true);
}

// EW (and outlined WG): a pie slice about the pen's place, its radius at `start` degrees
// and sweeping `sweep` degrees; the pen ends at the centre.
void HpglFullReader::Wedge(Extended radius, Extended start, Extended sweep, bool fill) {
  if (fill) Once(F::kFill);
  const Xy c = ToUser(pos_);
  const Xy centre = pos_;
  const Extended a = Radians(start);
  const Xy edge{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
  MoveTo(ToPlotter(edge.x, edge.y), true);
  UserArc(c.x, c.y, sweep, true);
  MoveTo(centre, true);
}

void HpglFullReader::ClosePolygonPart() {
  // The part starts where the pen stood before its first line: moves before it only place it.
  std::size_t i = part_start_;
  while (i < polygon_pieces_.size() && polygon_pieces_[i].kind == Piece::Move) ++i;
  if (i == part_start_ || i == polygon_pieces_.size()) return;
  const Xy first = polygon_pieces_[i - 1].to;
  std::size_t last = polygon_pieces_.size() - 1;
  while (polygon_pieces_[last].kind == Piece::Move) --last;
  const Xy end = polygon_pieces_[last].to;
  if (end == first) return;
  if (last + 1 != polygon_pieces_.size()) Record(Piece::Move, end);
  Record(Piece::Line, first);
}

void HpglFullReader::EdgePolygon() {
  Xy at = ToMm(pos_);
  for (const Piece& piece : polygon_pieces_) {
    switch (piece.kind) {
      case Piece::Move:
        break;
      case Piece::Line:
        CutMm(at, piece.to);
        break;
      case Piece::Arc:
        ArcMm(at, piece.centre, piece.sweep, piece.to);
        break;
    }
    at = piece.to;
  }
  if (!pen_down_ && tool_ != Tool::Up) Lift();
}

void HpglFullReader::Finish() {
  if (quick_) LeaveQuick();
  switch (tokens_.mode()) {
    case hpgl::TokenMode::Letter:
      Once(F::kStray);
      break;
    case hpgl::TokenMode::Parameters:
    case hpgl::TokenMode::Quoted:
      tokens_.Finish(*this);
      break;
    case hpgl::TokenMode::Label:
      label_line_ = line_;
      Once(F::kLabelUnended);
      break;
    case hpgl::TokenMode::Encoded:
      Once(F::kEncodedUnended);
      break;
    default:
      break;
  }
  tokens_.Reset();
  DrawDot();
  if (labels_ > kLabelsReported) {
    findings_.ReportEach(F::kMoreLabels, line_, std::to_string(labels_ - kLabelsReported));
  }
}

}  // namespace velkaro
