#include "program/gcode_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace velkaro {

namespace {

constexpr double kInch = 25.4;
constexpr double kTwoPi = 2 * std::numbers::pi;
// The margins by which an arc's end may miss its circle, as controllers take them: both must
// be exceeded.
constexpr double kArcMargin = 0.002;    // mm
constexpr double kArcRelative = 0.001;  // of the radius
constexpr std::size_t kRepeats = 100;   // lines reported per finding id
// A number this large is out of any machine's reach.
constexpr double kBeyondReach = 1e9;

}  // namespace

constexpr FindingTable<GcodeReader::Finding, GcodeReader::kFindingCount> GcodeReader::kFindings({
    {Finding::kOffCircle,
     {"gcode.arc-off-circle", Severity::Danger,
      "the arc's end is off the circle through its start (the radii differ by more than "
      "0.002 mm and 0.1 %): the controller stops with an error"}},
    {Finding::kChord,
     {"gcode.arc-chord", Severity::Danger,
      "the arc's ends lie further apart than twice its radius R: the controller stops with an "
      "error or cuts another arc"}},
    {Finding::kRadiusZero,
     {"gcode.arc-radius-zero", Severity::Danger,
      "an arc of radius 0 (R0, or a centre where it starts): the controller stops with an "
      "error; the preview draws a straight cut"}},
    {Finding::kNoCentre,
     {"gcode.arc-no-centre", Severity::Danger,
      "an arc with neither R nor I, J: the controller stops with an error; the preview draws "
      "a straight cut"}},
    {Finding::kFullByRadius,
     {"gcode.arc-full-by-radius", Severity::Danger,
      "an R arc whose end is its start: controllers differ (a whole circle, nothing, or an "
      "error); the preview takes it as a straight move to its end"}},
    {Finding::kFullTurn,
     {"gcode.arc-full-turn", Severity::Note,
      "a flat arc by its centre whose end is its start: the controller cuts a whole circle; "
      "where the program means a dot or a short arc, the tool cuts a circle"}},
    {Finding::kExponent,
     {"gcode.exponent", Severity::Danger,
      "a number with an exponent (1E3): controllers read no exponent, and stop or take the "
      "E as a word of its own; the preview takes the number without it"}},
    {Finding::kUnknownWord,
     {"gcode.unknown-word", Severity::Warning,
      "a word the preview does not know (or a letter without a number): the controller may "
      "refuse it or do what the preview does not show"}},
    {Finding::kUnclosedComment,
     {"gcode.unclosed-comment", Severity::Warning,
      "a comment opened by ( is not closed on its line: the controller stops with an error"}},
    {Finding::kNoMotionMode,
     {"gcode.no-motion-mode", Severity::Danger,
      "coordinates before any G0, G1, G2 or G3: the controller stops with an error or moves "
      "as its last program left it; the preview does not move"}},
    {Finding::kNoFeed,
     {"gcode.no-feed", Severity::Danger,
      "a feed move before any feed rate F (or after F0): the controller stops with an error "
      "or cuts at a rate of its own"}},
    {Finding::kSpindleStopped,
     {"gcode.spindle-stopped", Severity::Danger,
      "a move below Z 0 with the spindle stopped (never started, M5, or a tool change that "
      "stops it): the tool breaks"}},
    {Finding::kRapidAtDepth,
     {"gcode.rapid-at-depth", Severity::Danger,
      "a rapid move below Z 0 (across the work, or down into it): the tool breaks or the part "
      "is cut where it should not be"}},
    {Finding::kAfterEnd,
     {"gcode.after-end", Severity::Warning,
      "lines after the end of the program (M2 or M30): the controller never reads them"}},
    {Finding::kOutOfRange,
     {"gcode.out-of-range", Severity::Danger,
      "a number of a billion or more: no machine reaches it; the preview leaves the word out"}},
    {Finding::kMore,
     {"gcode.more", Severity::Note,
      "the finding before on more than 100 lines: from this line on they are not listed"}},
});

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// 10^k for k in 0..22, each exact in a double.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number at `p` with more than 15 digits, or any number (ParseValue's long way, and the way it
// is checked against): an optional sign, digits, an optional "." and digits (one digit at least).
// Returns the end, or `p` when there is no number. Up to 15 significant digits with up to 22
// decimals the value is the integer of the digits divided by a power of ten, both exact, so
// correctly rounded (the fast path of Clinger's algorithm, in place of std::from_chars:
// bench/README.md, the G-code reading); longer numbers go to from_chars.
const char* ParseLongValue(const char* p, const char* end, double& value) {
  const char* const start = p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      if (digits != 0 || c != '0') ++count;
      digits = digits * 10 + static_cast<unsigned>(c - '0');
      if (point) ++decimals;
      if (count > 15) break;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  const char* const digits_start = start + (start != end && (*start == '-' || *start == '+'));
  if (p == digits_start || (p == digits_start + 1 && point)) return start;  // no digit
  if (count <= 15 && decimals <= 22) {
    const double v = static_cast<double>(digits) / kPowers[decimals];
    value = negative ? -v : v;
    return p;
  }
  // The long way: the whole number's text.
  for (; p != end; ++p) {
    if (IsDigit(*p)) continue;
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    break;
  }
  const char* from = start + (*start == '+');
  std::from_chars_result r = std::from_chars(from, p, value);
  if (r.ec != std::errc()) value = 0;
  return p;
}

// A number at `p`, as ParseLongValue reads it. The usual number of at most 15 digits in all is
// read here in two tight loops (the digits before the point, those after it) with the same
// integer and the same division, so the same double; only longer numbers take the long way.
// Digits counted by the loops' ends instead of one by one, with the codes read as integers (in
// Read): bench/README.md, BM_ReadGcode_DrillProgram.
inline const char* ParseValue(const char* p, const char* end, double& value) {
  const char* const start = p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const first = p;
  std::uint64_t digits = 0;  // wraps past 19 digits, unused then
  while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t count = p - first;
  std::size_t decimals = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    decimals = static_cast<std::size_t>(p - fraction);
    count += p - fraction;
  }
  if (count == 0) return start;  // no digit
  if (count > 15) return ParseLongValue(start, end, value);
  const double v = static_cast<double>(digits) / kPowers[decimals];
  value = negative ? -v : v;
  return p;
}

}  // namespace

}  // namespace velkaro

// The usual line's short path, beside the general loop of Read below.
#include "program/gcode_reader_quick.h"

namespace velkaro {

GcodeReader::GcodeReader(ToolpathSink& toolpath, FindingSink& findings,
                         const GcodeReadingOptions& options)
    : toolpath_(toolpath), findings_(findings), options_(options) {}

void GcodeReader::CountedFindings::Report(Finding which, std::size_t line) {
  const std::size_t seen = counts_[static_cast<std::size_t>(which)]++;
  if (seen < kRepeats) {
    sink_.Report(kFindings[which].At(line));
  } else if (seen == kRepeats) {
    sink_.Report(kFindings[Finding::kMore].At(line));
  }
}

void GcodeReader::ReadWindow(const LineList& lines, std::size_t first, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Read(first + i, lines[i]);
}

void GcodeReader::ReadComment(std::string_view comment) {
  // "(Tool change: ...)" of the LinuxCNC and GRBL programs stands where the tool changes.
  const std::size_t first = comment.find_first_not_of(' ');
  const bool change =
      first != std::string_view::npos && comment.substr(first).starts_with("Tool change");
  std::size_t at = comment.find("#D");
  std::size_t skip = 2;
  if (at == std::string_view::npos) {
    at = comment.find("diameter ");
    skip = 9;
  }
  double value = 0;
  if (at != std::string_view::npos) {
    const char* p = comment.data() + at + skip;
    const char* const end = comment.data() + comment.size();
    if (ParseValue(p, end, value) == p || !(value > 0)) value = 0;
  }
  if (inches_) value *= kInch;
  if (change) {
    diameter_ = value;
    announced_ = -1;  // the M6 that follows keeps it
    // "tool <n>": the tool an operator's pause (M0) in place of M6 loads.
    pause_pending_ = true;
    pause_tool_ = 0;
    if (const std::size_t tool = comment.find("tool "); tool != std::string_view::npos) {
      double number = 0;
      const char* p = comment.data() + tool + 5;
      if (ParseValue(p, comment.data() + comment.size(), number) != p && number >= 0 &&
          number < 1e9)
        pause_tool_ = static_cast<int>(number);
    }
  } else if (value > 0 && announced_ >= 0) {
    ++announced_;
    announced_diameter_ = value;
  }
}

void GcodeReader::Read(std::size_t index, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && IsBlank(*p)) ++p;
  if (p == end) return;
  if (*p == '%') return;  // a program's start or end mark; the rest of its line is ignored
  if (ended_) {
    if (*p != '(' && *p != ';' && !findings_.count(Finding::kAfterEnd))
      Report(Finding::kAfterEnd, index);
    return;
  }
  Block b;
  if (ReadPlain(p, end, b)) {
    Execute(index, b);
    return;
  }
  b = Block();
  bool unknown = false, exponent = false, range = false;
  // A G or M code, in tenths (G91.1 is 911).
  const auto SetCode = [&](char letter, int code) {
    if (letter == 'G') {
      switch (code) {
        case 0:
          b.motion = 0;
          break;
        case 10:
          b.motion = 1;
          break;
        case 20:
          b.motion = 2;
          break;
        case 30:
          b.motion = 3;
          break;
        case 40:
          b.dwell = true;
          break;
        case 170:
        case 940:
          break;
        case 200:
          b.units = 20;
          break;
        case 210:
          b.units = 21;
          break;
        case 900:
          b.distance = 90;
          break;
        case 910:
          b.distance = 91;
          break;
        case 901:
          b.centres = 1;
          break;
        case 800:
        case 810:
        case 830:
          b.motion = static_cast<signed char>(code / 10);
          break;
        case 980:
        case 990:
          b.retract = static_cast<signed char>(code / 10);
          break;
        case 911:
          b.centres = 0;
          break;
        default:
          unknown = true;
      }
    } else {
      switch (code) {
        case 0:
          b.stop = true;
          break;
        case 20:
        case 300:
          b.end = true;
          break;
        case 30:
          b.spindle = 3;
          break;
        case 40:
          b.spindle = 4;
          break;
        case 50:
          b.spindle = 5;
          break;
        case 60:
          b.change = true;
          break;
        default:
          unknown = true;
      }
    }
    if (letter != 'G' || code > 30) b.given |= kModes;
  };
  while (p != end) {
    const char c = *p;
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    if (c == '(') {
      const char* close = p + 1;
      while (close != end && *close != ')') ++close;
      if (close == end) {
        Report(Finding::kUnclosedComment, index);
        break;
      }
      ReadComment(std::string_view(p + 1, static_cast<std::size_t>(close - p - 1)));
      p = close + 1;
      continue;
    }
    if (c == ';') {
      ReadComment(std::string_view(p + 1, static_cast<std::size_t>(end - p - 1)));
      break;
    }
    const char letter = static_cast<char>(c & ~0x20);  // upper case for letters
    ++p;
    if (letter < 'A' || letter > 'Z') {
      unknown = true;
      continue;
    }
    while (p != end && IsBlank(*p)) ++p;
    // The usual codes ("G0 ", "G01", "M30" at a blank, a letter or the line's end) as integers,
    // without the number's double and its check of tenths: the same code (measured with
    // ParseValue's loops: see there).
    if ((letter == 'G' || letter == 'M') && p != end && IsDigit(*p)) {
      const char* q = p;
      int whole = *q++ - '0';
      if (q != end && IsDigit(*q)) whole = whole * 10 + (*q++ - '0');
      if (q == end || !(IsDigit(*q) || *q == '.' || *q == 'E' || *q == 'e')) {
        p = q;
        b.any = true;
        SetCode(letter, whole * 10);
        continue;
      }
    }
    double value = 0;
    const char* const after = ParseValue(p, end, value);
    if (after == p) {
      unknown = true;
      continue;
    }
    const bool signed_number = *p == '-' || *p == '+';
    p = after;
    // A billion is beyond any machine: such a word is left out, so that positions, lengths and
    // pictures stay finite whatever the program says.
    if (!(std::fabs(value) < kBeyondReach)) {
      range = true;
      continue;
    }
    if (p != end && (*p == 'E' || *p == 'e')) {
      const char* q = p + 1;
      if (q != end && (*q == '-' || *q == '+')) ++q;
      if (q != end && IsDigit(*q)) {
        exponent = true;
        while (q != end && IsDigit(*q)) ++q;
        p = q;
      }
    }
    b.any = true;
    switch (letter) {
      case 'X':
        b.given |= kX, b.x = value;
        break;
      case 'Y':
        b.given |= kY, b.y = value;
        break;
      case 'Z':
        b.given |= kZ, b.z = value;
        break;
      case 'I':
        b.given |= kI, b.i = value;
        break;
      case 'J':
        b.given |= kJ, b.j = value;
        break;
      case 'R':
        b.given |= kR, b.r = value;
        break;
      case 'F':
        b.given |= kF, b.f = value;
        break;
      case 'P':
        b.given |= kP, b.p = value;
        break;
      case 'Q':  // a peck: G83's own word, where G83 stands before it or is in force
        b.given |= kQ, b.q = value;
        if (b.motion != 83 && motion_ != 83) unknown = true;
        break;
      case 'S':
      case 'N':
        break;
      case 'T':
        b.given |= kT, b.t = static_cast<int>(value);
        if (signed_number || value != std::floor(value) || value > 1e6) unknown = true;
        break;
      case 'G':
      case 'M': {
        // The code in tenths (G91.1 is 911); no sign, at most one decimal.
        const double scaled = value * 10;
        if (signed_number || !(scaled < 10000)) {
          unknown = true;
          break;
        }
        const int code = static_cast<int>(scaled + 0.5);
        if (std::fabs(scaled - code) > 1e-6) {
          unknown = true;
          break;
        }
        SetCode(letter, code);
        break;
      }
      default:
        unknown = true;
    }
  }
  if (unknown) Report(Finding::kUnknownWord, index);
  if (exponent) Report(Finding::kExponent, index);
  if (range) Report(Finding::kOutOfRange, index);
  if (b.any) Execute(index, b);
}

// The feed, the tool and the modes a block sets.
void GcodeReader::Modes(std::size_t line, const Block& b, double scale) {
  if (b.given & kF) feed_ = b.f * scale;
  if (b.given & kT) tool_ = b.t;
  if (b.change) {
    // One drill announced since the last change is this tool's; a list of them says nothing
    // of which is which, and none says nothing of this tool.
    if (announced_ >= 0) diameter_ = announced_ == 1 ? announced_diameter_ : 0;
    announced_ = 0;
    toolpath_.ChangeTool(
        line, tool_, diameter_ > 0 ? std::optional<double>(diameter_) : std::optional<double>());
    if (options_.tool_change_stops_spindle) spindle_ = false;
    pause_pending_ = false;
  } else if (b.stop && pause_pending_) {
    // The pause of a program for a controller without M6: the tool changes here.
    pause_pending_ = false;
    tool_ = pause_tool_;
    toolpath_.ChangeTool(
        line, tool_, diameter_ > 0 ? std::optional<double>(diameter_) : std::optional<double>());
  }
  if (b.spindle >= 0) spindle_ = b.spindle != 5;
  if (b.dwell && (b.given & kP)) toolpath_.Dwell(line, b.p);
  if (b.distance >= 0) incremental_ = b.distance == 91;
  if (b.centres >= 0) absolute_centres_ = b.centres == 1;
}

// An arc's centre and sweep, and its findings (out of the line of straight moves, which are
// most of a program).
void GcodeReader::Arc(std::size_t line, const Block& b, double scale, Move& move) {
  const bool has_i = b.given & kI, has_j = b.given & kJ, has_r = b.given & kR;
  move.clockwise = motion_ == 2;
  const double dx = move.to.x - at_.x, dy = move.to.y - at_.y;
  const double chord = std::hypot(dx, dy);
  if (has_r) {
    const double r = b.r * scale;
    if (r == 0) {
      Report(Finding::kRadiusZero, line);
      move.kind = MoveKind::Feed;
    } else if (chord == 0) {
      Report(Finding::kFullByRadius, line);
      move.kind = MoveKind::Feed;  // in XY, nowhere
    } else {
      const double half = chord / 2, radius = std::fabs(r);
      double h = 0;
      if (half > radius) {
        const double excess = half - radius;
        if (excess > kArcMargin && excess > kArcRelative * radius) Report(Finding::kChord, line);
      } else {
        h = std::sqrt(radius * radius - half * half);
      }
      // The centre lies left of the chord for a short arc counter-clockwise.
      const double side = (move.clockwise ? -1 : 1) * (r > 0 ? 1 : -1);
      move.centre.x = at_.x + dx / 2 - side * h * dy / chord;
      move.centre.y = at_.y + dy / 2 + side * h * dx / chord;
    }
  } else if (has_i || has_j) {
    const double i = has_i ? b.i * scale : 0, j = has_j ? b.j * scale : 0;
    move.centre.x = absolute_centres_ ? i : at_.x + i;
    move.centre.y = absolute_centres_ ? j : at_.y + j;
    const double r0 = std::hypot(at_.x - move.centre.x, at_.y - move.centre.y);
    const double r1 = std::hypot(move.to.x - move.centre.x, move.to.y - move.centre.y);
    if (r0 == 0 || r1 == 0) {
      Report(Finding::kRadiusZero, line);
      move.kind = MoveKind::Feed;
    } else if (chord == 0 && move.to.z == at_.z) {
      Report(Finding::kFullTurn, line);  // a helix is plainly meant
    } else {
      const double differ = std::fabs(r1 - r0);
      if (differ > kArcMargin && differ > kArcRelative * std::max(r0, r1))
        Report(Finding::kOffCircle, line);
    }
  } else {
    Report(Finding::kNoCentre, line);
    move.kind = MoveKind::Feed;
  }
  if (move.kind == MoveKind::Arc) {
    const double a0 = std::atan2(at_.y - move.centre.y, at_.x - move.centre.x);
    const double a1 = std::atan2(move.to.y - move.centre.y, move.to.x - move.centre.x);
    double sweep = move.clockwise ? a0 - a1 : a1 - a0;
    if (chord == 0) {
      sweep = kTwoPi;
    } else {
      while (sweep <= 0) sweep += kTwoPi;
      while (sweep > kTwoPi) sweep -= kTwoPi;
    }
    move.sweep = sweep;
  }
}

// The block's words in the order a controller takes them: feed, tool, tool change, spindle,
// dwell, modes, motion, stop.
inline void GcodeReader::Execute(std::size_t line, const Block& b) {
  const bool has_x = b.given & kX, has_y = b.given & kY, has_z = b.given & kZ, has_i = b.given & kI,
             has_j = b.given & kJ, has_r = b.given & kR;
  // A block of motion and axes alone (most of a program) skips the modes and the tool.
  if ((b.given & kModes) && b.units >= 0) inches_ = b.units == 20;
  const double scale = inches_ ? kInch : 1;
  if (b.given & (kF | kT | kModes)) Modes(line, b, scale);
  if (b.motion >= 0) motion_ = b.motion == 80 ? -1 : b.motion;
  if (b.retract >= 0) retract_to_start_ = b.retract == 98;

  const bool axes = has_x || has_y || has_z;
  const bool cycle = motion_ == 81 || motion_ == 83;
  const bool arc_words = has_i || has_j || (has_r && !cycle);
  // Words a controller refuses where they stand: a dwell without its time, an arc's words
  // without an arc, a peck without G83.
  if ((b.dwell && !(b.given & kP)) || (arc_words && (motion_ < 2 || cycle)))
    Report(Finding::kUnknownWord, line);
  if (cycle) {
    if (axes || has_r) Cycle(line, b, scale);
  } else if (axes || (b.motion >= 2 && arc_words)) {
    if (motion_ < 0) {
      Report(Finding::kNoMotionMode, line);
    } else {
      Move move;
      stated_ |= (has_x ? 1 : 0) | (has_y ? 2 : 0) | (has_z ? 4 : 0);
      move.stated = stated_;
      move.line = line;
      move.from = at_;
      move.to = at_;
      move.diameter = diameter_;
      const auto axis = [&](bool has, double value, double& to, double from) {
        if (has) to = incremental_ ? from + value * scale : value * scale;
      };
      axis(has_x, b.x, move.to.x, at_.x);
      axis(has_y, b.y, move.to.y, at_.y);
      axis(has_z, b.z, move.to.z, at_.z);
      move.kind = motion_ == 0 ? MoveKind::Rapid : motion_ == 1 ? MoveKind::Feed : MoveKind::Arc;
      if (motion_ != 0) {
        move.feed = feed_;
        if (feed_ <= 0) Report(Finding::kNoFeed, line);
      }
      if (motion_ >= 2) Arc(line, b, scale, move);
      const bool below = move.from.z < 0 || move.to.z < 0;
      if (below && !spindle_) Report(Finding::kSpindleStopped, line);
      if (move.kind == MoveKind::Rapid && below && !IntoTheHoleCut(move))
        Report(Finding::kRapidAtDepth, line);
      Deepen(move);
      at_ = move.to;
      toolpath_.MoveTo(move);
    }
  }
  if (b.end) ended_ = true;
}

// A rapid straight up, or straight down no deeper than the tool has already cut at this point
// (a peck drilling's return into its hole): no danger.
bool GcodeReader::IntoTheHoleCut(const Move& move) const {
  if (move.to.x != move.from.x || move.to.y != move.from.y) return false;
  return move.to.z >= move.from.z || move.to.z >= deepest_here_;
}

void GcodeReader::Deepen(const Move& move) {
  if (move.kind == MoveKind::Arc || move.to.x != move.from.x || move.to.y != move.from.y) {
    deepest_here_ = 0;  // elsewhere: nothing cut there yet, as far as this reading knows
    return;
  }
  if (move.kind == MoveKind::Feed) deepest_here_ = std::min(deepest_here_, move.to.z);
}

void GcodeReader::Go(std::size_t line, MoveKind kind, const Position& to) {
  Move move;
  move.kind = kind;
  move.stated = stated_;
  move.line = line;
  move.from = at_;
  move.to = to;
  move.diameter = diameter_;
  if (kind != MoveKind::Rapid) {
    move.feed = feed_;
    if (feed_ <= 0) Report(Finding::kNoFeed, line);
  }
  const bool below = move.from.z < 0 || move.to.z < 0;
  if (below && !spindle_ && kind != MoveKind::Rapid) Report(Finding::kSpindleStopped, line);
  if (kind == MoveKind::Rapid && below && !IntoTheHoleCut(move))
    Report(Finding::kRapidAtDepth, line);
  Deepen(move);
  at_ = to;
  toolpath_.MoveTo(move);
}

void GcodeReader::Cycle(std::size_t line, const Block& b, double scale) {
  const auto axis = [&](bool has, double value, double from) {
    return has ? (incremental_ ? from + value * scale : value * scale) : from;
  };
  if (b.given & kR) cycle_r_ = b.r * scale;
  if (b.given & kZ) cycle_z_ = b.z * scale;
  stated_ |= (b.given & kX ? 1 : 0) | (b.given & kY ? 2 : 0) | 4;
  const double start = at_.z, clear = std::max(start, cycle_r_);
  const Position hole{axis(b.given & kX, b.x, at_.x), axis(b.given & kY, b.y, at_.y), clear};
  if (at_.z < clear) Go(line, MoveKind::Rapid, {at_.x, at_.y, clear});
  Go(line, MoveKind::Rapid, hole);
  Go(line, MoveKind::Rapid, {hole.x, hole.y, cycle_r_});
  Go(line, MoveKind::Feed, {hole.x, hole.y, cycle_z_});
  Go(line, MoveKind::Rapid, {hole.x, hole.y, retract_to_start_ ? clear : cycle_r_});
}

void ReadGcode(LineReader& source, ToolpathSink& toolpath, FindingSink& findings,
               const GcodeReadingOptions& options) {
  GcodeReader reader(toolpath, findings, options);
  while (source.Next()) reader.ReadWindow(source.window(), source.first_index(), source.ready());
}

std::span<const std::string_view> GcodeFindingIds() {
  return GcodeReader::kFindings.ids();
}

}  // namespace velkaro
