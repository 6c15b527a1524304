#include "read/hpgl/hpgl_check.h"

#include <algorithm>

#include "core/error.h"
#include "core/numbers.h"
#include "core/text.h"
#include "read/hpgl/hpgl.h"
#include "read/hpgl/hpgl_full.h"

namespace velkaro {

using hpgl::Code;
using hpgl::RunsToTerminator;

namespace {

// Each finding classed once for the auto reading (CheckSort).
constexpr CheckSort kDeparture = CheckSort::Departure;
constexpr CheckSort kAssumption = CheckSort::Assumption;

constexpr HpglCheck::Findings kFindings({
    {HpglCheck::kUnit,
     {"hpgl.unit", Severity::Note,
      "the plotter unit is 0.025 mm; the classic reading takes 0.0249936 mm, so the whole plot "
      "comes out 0.0256 % small (0.26 mm over a metre)",
      kAssumption}},
    {HpglCheck::kSeveral,
     {"hpgl.several-instructions", Severity::Warning,
      "several instructions on a line: the classic reading takes the line's last D or U as the "
      "pen for the whole line and moves before it plunges or lifts, so the line is cut, "
      "travelled or left out otherwise than the plot means",
      kDeparture}},
    {HpglCheck::kList,
     {"hpgl.coordinate-list", Severity::Warning,
      "a list of coordinate pairs after one instruction: the classic reading moves to the last "
      "pair only, or takes the list as one number",
      kDeparture}},
    {HpglCheck::kPenCoordinates,
     {"hpgl.pen-move", Severity::Warning,
      "PU or PD with coordinates: the classic reading does not make the pen's move as the plot "
      "means",
      kDeparture}},
    {HpglCheck::kTerminator,
     {"hpgl.missing-terminator", Severity::Warning,
      "an instruction without its \";\": the classic reading drops the last character of the Y "
      "coordinate",
      kDeparture}},
    {HpglCheck::kNoCoordinates,
     {"hpgl.no-coordinates", Severity::Warning,
      "an instruction without coordinates (PA;): the classic reading moves to coordinates left "
      "from another line",
      kDeparture}},
    {HpglCheck::kRelative,
     {"hpgl.relative", Severity::Warning,
      "relative moves (PR): the classic reading takes every coordinate as absolute", kDeparture}},
    {HpglCheck::kScaling,
     {"hpgl.scaling", Severity::Warning,
      "scaling or rotation (SC, IP, IR, RO): the classic reading takes coordinates as plotter "
      "units, so the plot comes out at another size, place or turn",
      kDeparture}},
    {HpglCheck::kArc,
     {"hpgl.arc", Severity::Warning,
      "arcs, circles or curves (CI, AA, AR, AT, RT, BZ, BR): the classic reading leaves them out "
      "or cuts a straight line",
      kDeparture}},
    {HpglCheck::kShape,
     {"hpgl.shape", Severity::Warning,
      "rectangles, wedges or polygons (EA, ER, RA, RR, EW, WG, PM, EP, FP): the classic reading "
      "leaves them out, or cuts a polygon's points as they come",
      kDeparture}},
    {HpglCheck::kEncoded,
     {"hpgl.encoded", Severity::Warning,
      "an encoded polyline (PE): the classic reading cannot read it and leaves it out",
      kDeparture}},
    {HpglCheck::kLabel,
     {"hpgl.label-read", Severity::Warning,
      "a label (LB) or symbols: the text is not engraved, and the classic reading takes letters "
      "and commas in it as moves, plunges and lifts",
      kDeparture}},
    {HpglCheck::kEscape,
     {"hpgl.escape", Severity::Warning,
      "escape sequences (device control, PCL): the classic reading takes their letters and "
      "numbers as moves, plunges and lifts",
      kDeparture}},
    {HpglCheck::kDepth,
     {"hpgl.depth-travel", Severity::Danger,
      "a pen-up move that the classic program makes at cutting depth: it writes the move before "
      "the lift (PU and PA on one line), so the tool travels through the material",
      kDeparture}},
    {HpglCheck::kStops,
     {"hpgl.classic-stops", Severity::Warning,
      "the classic reading cannot read a coordinate of this line and stops here", kDeparture}},
    {HpglCheck::kOther,
     {"hpgl.other", Severity::Warning,
      "the classic reading takes this line otherwise than the plot means: it takes any A, D or "
      "U on a line as a move, a plunge or a lift",
      kDeparture}},
    {HpglCheck::kDashed,
     {"hpgl.dashed", Severity::Warning,
      "a dashed or dotted line type (LT): the classic reading engraves its lines solid, without "
      "the gaps a plotter leaves",
      kDeparture}},
});
static_assert(kFindings.EverySorted());

}  // namespace

std::span<const std::string_view> HpglFindingIds() {
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> all(kFindings.ids().begin(), kFindings.ids().end());
    for (const std::string_view id : HpglFullReader::Table().ids()) all.push_back(id);
    return all;
  }();
  return ids;
}

const HpglCheck::Findings& HpglCheck::Table() {
  return kFindings;
}

HpglCheck::HpglCheck(FindingSink& findings, const ClassicCursor& start)
    : findings_(kFindings, findings), cursor_(start) {}

void HpglCheck::ReadWindow(const LineWindow& window) {
  DirectReader<HpglCheck>::ReadWindow(window);
  EndWindow();
}

void HpglCheck::EndWindow() {
  if (fast_line_ == nullptr) return;
  // The texts FastMove took: an optional "-" and 1 to 9 digits each side of the comma.
  auto value = [](std::string_view text) {
    long long v = 0;
    for (const char c : text.substr(text[0] == '-')) v = v * 10 + (c - '0');
    return text[0] == '-' ? -v : v;
  };
  const std::string_view line(fast_line_, fast_size_);
  fast_x_ = value(line.substr(2, fast_comma_ - 2));
  fast_y_ = value(line.substr(fast_comma_ + 1, fast_size_ - 2 - fast_comma_));
  fast_line_ = nullptr;
}

void HpglCheck::SlowLine(const SourceLine& source) {
  if (fast_size_ != 0) {
    EndWindow();
    cursor_.x_position = 2;
    cursor_.y_position = static_cast<long long>(fast_comma_) + 1;
    fast_size_ = 0;
    cursor_.x_text = FormatInteger(static_cast<std::int32_t>(fast_x_)).view();
    cursor_.y_text = FormatInteger(static_cast<std::int32_t>(fast_y_)).view();
    meant_x_ = static_cast<long double>(fast_x_);
    meant_y_ = static_cast<long double>(fast_y_);
  }
  Ops classic;
  unsigned causes = Classic(source.text, classic);
  Meaning meaning;
  causes |= Mean(source, meaning);
  causes |= Compare(classic, meaning, causes);
  for (unsigned cause = 0; cause < kCauseCount; ++cause)
    if (causes & (1u << cause)) findings_.Report(static_cast<Cause>(cause), source.index);
  const hpgl::TokenMode mode = tokens_.mode();
  quick_ = mode == hpgl::TokenMode::Label || mode == hpgl::TokenMode::Encoded ||
                   mode == hpgl::TokenMode::Binary || meant_relative_
               ? kNone
           : !scan_.pen_down && tool_ == Tool::Down ? kPenLines
                                                    : kAll;
}

// What the classic reading writes for the line, by its program's rules: its scans
// (hpgl::ClassicScan, as ClassicHpglReader takes them) and the numbers of its texts.
unsigned HpglCheck::Classic(std::string_view line, Ops& classic) {
  const auto [a, down, up] = scan_.Line<ClassicRules::Program>(line, cursor_);
  unsigned causes = 0;
  if (a) {
    Op move{scan_.pen_down ? 'C' : 'T'};
    try {
      move.x = ParseNumber(cursor_.x_text);
      move.y = ParseNumber(cursor_.y_text);
    } catch (const Error&) {
      causes |= 1u << kStops;  // and the line writes nothing
    }
    classic.ops[classic.count++] = move;
  }
  if (down) classic.ops[classic.count++] = {'P'};
  if (up) classic.ops[classic.count++] = {'L'};
  // Past a line the classic reading stops at, its program has ended.
  if (causes) classic.count = 0, classic_stopped_ = true;
  return causes;
}

inline void HpglCheck::InstructionNumber(std::string_view text) {
  long double v = 0;
  try {
    v = ParseNumber(text);
  } catch (const Error&) {
  }
  if (count_ < 64) values_[count_] = v;
  ++count_;
}

// What the line means: its instructions, with their values, from where the last line left
// (data, a label or an encoded polyline going on).
unsigned HpglCheck::Mean(const SourceLine& source, Meaning& meaning) {
  causes_ = 0;
  if (tokens_.mode() == hpgl::TokenMode::Binary) {  // PCL data from an earlier line
    causes_ |= 1u << kEscape;
  } else if (tokens_.mode() == hpgl::TokenMode::Label) {
    causes_ |= 1u << kLabel;
  }
  meaning_ = &meaning;
  tokens_.Line(source, *this);
  return causes_;
}

void HpglCheck::InstructionStart(unsigned code) {
  ++meaning_->instructions;
  code_ = code;
  count_ = 0;
  if (RunsToTerminator(code)) {
    if (code != Code('W', 'D')) causes_ |= 1u << kLabel;
  } else if (code == Code('P', 'E')) {
    causes_ |= 1u << kEncoded;
  }
}

void HpglCheck::InstructionEnd(hpgl::ValuesEnd end) {
  if (end == hpgl::ValuesEnd::kLineEnd && count_ > 0) meaning_->missing_terminator = true;
  causes_ |= Instruction(code_, values_, count_, *meaning_);
}

// What one instruction means, with its values (`count` of them, the first 64 in `values`).
unsigned HpglCheck::Instruction(unsigned code, const long double* values, int count,
                                Meaning& meaning) {
  unsigned causes = 0;
  // LT alone is solid and LT99 restores what was before it; any other sets dashes or dots.
  if (code == Code('L', 'T') && count > 0 && values[0] != 99) causes |= 1u << kDashed;
  auto moves = [&](bool draw, bool relative) {
    for (int k = 0; k + 1 < std::min(count, 64); k += 2) {
      if (relative) {
        meant_x_ += values[k];
        meant_y_ += values[k + 1];
      } else {
        meant_x_ = values[k];
        meant_y_ = values[k + 1];
      }
      Meant(meaning, {draw ? 'C' : 'T', meant_x_, meant_y_});
    }
  };
  switch (code) {
    case Code('P', 'U'):
    case Code('P', 'D'):
      meant_pen_down_ = code == Code('P', 'D');
      if (count >= 2) causes |= 1u << kPenCoordinates;
      if (count > 2) causes |= 1u << kList;
      if (meant_relative_) causes |= 1u << kRelative;
      if (!meant_pen_down_) Meant(meaning, {'L'});
      if (meant_pen_down_ && count < 2) Meant(meaning, {'P'});
      moves(meant_pen_down_, meant_relative_);
      break;
    case Code('P', 'A'):
      meant_relative_ = false;
      if (count > 2) causes |= 1u << kList;
      if (count == 0) meaning.no_coordinates = true;
      moves(meant_pen_down_, false);
      break;
    case Code('P', 'R'):
      meant_relative_ = true;
      causes |= 1u << kRelative;
      moves(meant_pen_down_, true);
      break;
    case Code('S', 'C'):
    case Code('I', 'P'):
    case Code('I', 'R'):
      if (count > 0) causes |= 1u << kScaling;
      break;
    case Code('R', 'O'):
      if (count > 0 && values[0] != 0) causes |= 1u << kScaling;
      break;
    case Code('C', 'I'):
    case Code('A', 'A'):
    case Code('A', 'R'):
    case Code('A', 'T'):
    case Code('R', 'T'):
    case Code('B', 'Z'):
    case Code('B', 'R'):
      causes |= 1u << kArc;
      break;
    case Code('E', 'A'):
    case Code('E', 'R'):
    case Code('R', 'A'):
    case Code('R', 'R'):
    case Code('E', 'W'):
    case Code('W', 'G'):
    case Code('P', 'M'):
    case Code('E', 'P'):
    case Code('F', 'P'):
      causes |= 1u << kShape;
      break;
    case Code('P', 'B'):
    case Code('C', 'P'):
    case Code('U', 'C'):
      causes |= 1u << kLabel;
      break;
    case Code('I', 'N'):
    case Code('D', 'F'):
      meant_relative_ = false;
      if (code == Code('I', 'N')) meant_pen_down_ = false;
      break;
    default:
      break;
  }
  return causes;
}

// One operation into a program made against `tool`: a plunge or a lift where the tool already
// is is dropped; a travel over a plunged tool is a danger.
void HpglCheck::Made(Program& program, Tool& tool, bool& danger, const Op& op) {
  if (op.kind == 'P') {
    if (tool == Tool::Down) return;
    tool = Tool::Down;
  } else if (op.kind == 'L') {
    if (tool == Tool::Up) return;
    tool = Tool::Up;
  } else if (op.kind == 'T' && tool == Tool::Down) {
    danger = true;
  }
  if (program.count < 4) program.ops[program.count] = op;
  ++program.count;
}

// An operation the line means, into the plot's own program, which lifts before it travels: a
// travel over a plunged tool is the classic layout's too, and lifts first.
void HpglCheck::Meant(Meaning& meaning, const Op& op) {
  bool danger = false;  // the plot's own program never travels at depth
  if (op.kind == 'C' || op.kind == 'T') meaning.moves = true;
  if (op.kind == 'T') Made(meaning.program, meant_tool_, danger, {'L'});
  if (op.kind == 'C') Made(meaning.program, meant_tool_, danger, {'P'});
  Made(meaning.program, meant_tool_, danger, op);
}

// The classic program's operations against the meant ones, each against its own tool: the
// causes to add where they part (`causes`: those found so far).
unsigned HpglCheck::Compare(const Ops& classic, const Meaning& meaning, unsigned causes) {
  bool danger = false;
  Program classic_program;
  for (int k = 0; k < classic.count; ++k) Made(classic_program, tool_, danger, classic.ops[k]);
  unsigned more = 0;
  if (danger && !classic_stopped_) more |= 1u << kDepth;
  if (!classic_stopped_ && !(classic_program == meaning.program) &&
      ((causes | more) & ~(1u << kDepth)) == 0) {
    if (meaning.instructions > 1) {
      more |= 1u << kSeveral;
    } else if (meaning.missing_terminator) {
      more |= 1u << kTerminator;
    } else if (meaning.no_coordinates) {
      more |= 1u << kNoCoordinates;
    } else {
      more |= 1u << kOther;
    }
  }
  if (meaning.moves) more |= 1u << kUnit;
  return more;
}

}  // namespace velkaro
