#include "read/excellon/excellon_check.h"

#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/numbers.h"
#include "core/text.h"
#include "read/excellon/excellon.h"

namespace velkaro {

namespace {

using Units = ExcellonFormat::Units;
using Zeros = ExcellonFormat::Zeros;
using Kind = ExcellonFullReader::LineKind;

// Each finding classed once for the auto reading (CheckSort).
constexpr CheckSort kDeparture = CheckSort::Departure;
constexpr CheckSort kAssumption = CheckSort::Assumption;

}  // namespace

// --- The findings --------------------------------------------------------------------------

constexpr FindingTable<ExcellonCheck::Cause, ExcellonCheck::kCauseCount> ExcellonCheck::kFindings({
    {kInch,
     {"excellon.inch-units", Severity::Warning,
      "the file is in inches: the classic reading takes millimetres, so every hole lands at 1/25.4 "
      "of its place and the drill comments state inches",
      kDeparture}},
    {kNoUnits,
     {"excellon.no-units", Severity::Warning,
      "the file states no units, and a drill file that does not say otherwise is in inches: the "
      "classic reading takes millimetres, so every hole lands at 1/25.4 of its place",
      kAssumption}},
    {kFormat,
     {"excellon.format", Severity::Warning,
      "the coordinates have other than the three decimals the classic reading takes (a format "
      "other than 3:3, or whole numbers): every hole lands a power of ten off its place",
      kDeparture}},
    {kZeros,
     {"excellon.trailing-zeros", Severity::Warning,
      "the coordinates leave out trailing zeros (LZ): the classic reading counts decimals from the "
      "right, so holes move by a factor that changes from value to value",
      kDeparture}},
    {kDecimal,
     {"excellon.decimal-point", Severity::Warning,
      "coordinates with a decimal point: the classic reading takes them as thousandths, so every "
      "such hole lands at a thousandth of its place",
      kDeparture}},
    {kCommentRead,
     {"excellon.comment-read", Severity::Warning,
      "a comment is read as a drill comment, a tool change or a hole: it holds a C, an X or a Y",
      kDeparture}},
    {kHeaderRead,
     {"excellon.header-read", Severity::Warning,
      "a header line that defines no tool is read as a drill comment, a tool change or a hole "
      "(METRIC,TZ, INCH and ICI hold a C)",
      kDeparture}},
    {kToolCWord,
     {"excellon.tool-definition-read", Severity::Danger,
      "a tool definition is read as a tool change: the program writes M6 T01C0.0240 and the like, "
      "whose C, F or S word moves an axis or sets a feed or speed on the controller",
      kDeparture}},
    {kCutShort,
     {"excellon.cut-short", Severity::Warning,
      "a number is longer than the width the classic reading takes from the last X and Y: it is "
      "cut short (T123 becomes T1, X1234567 becomes X12345)",
      kDeparture}},
    {kSlot,
     {"excellon.slot", Severity::Warning,
      "a slot (G85) or a route (G00, M15, G01, M16): the classic reading drills holes where the "
      "file cuts a slot",
      kDeparture}},
    {kOffset,
     {"excellon.offset", Severity::Warning,
      "G93 sets a zero offset: the classic reading drills a hole at it and places later holes "
      "without the offset",
      kDeparture}},
    {kIncremental,
     {"excellon.incremental", Severity::Warning,
      "incremental coordinates (G91 or ICI): the classic reading takes every coordinate as "
      "absolute",
      kDeparture}},
    {kRepeat,
     {"excellon.repeat", Severity::Warning,
      "a repeated hole (R): the classic reading drills one hole where the file asks for several",
      kDeparture}},
    {kAfterEnd,
     {"excellon.after-end", Severity::Warning,
      "lines after the end of the program (M30 or M00): the classic reading still drills them",
      kDeparture}},
    {kNoPercent,
     {"excellon.before-percent", Severity::Warning,
      "holes or tool changes before the first line that starts with %: the classic reading "
      "leaves them out",
      kDeparture}},
    {kUnreadable,
     {"excellon.unreadable-number", Severity::Danger,
      "the classic program states a coordinate with an exponent or with digits lost (X-3E-6), "
      "which the controller refuses or misreads",
      kDeparture}},
    {kStops,
     {"excellon.classic-stops", Severity::Warning,
      "the classic reading cannot read this line and stops here", kDeparture}},
    {kOther,
     {"excellon.other", Severity::Warning,
      "the classic reading takes this line otherwise than the file means", kDeparture}},
    {kToolOrder,
     {"excellon.tool-order", Severity::Warning,
      "the tools are defined out of order or without a diameter: the classic drawing gives holes "
      "the diameter of another tool",
      kDeparture}},
});

// Every Excellon finding id: the check's, then the full reading's.
std::span<const std::string_view> ExcellonFindingIds() {
  static_assert(ExcellonCheck::kFindings.EverySorted());
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> all(ExcellonCheck::kFindings.ids().begin(),
                                      ExcellonCheck::kFindings.ids().end());
    for (const std::string_view id : ExcellonFullFindingIds()) all.push_back(id);
    return all;
  }();
  return ids;
}

// --- What a reading would write ------------------------------------------------------------

// Writes operations as the texts the program (or the drawing) would hold, into a queue.
class ExcellonCheck::Recorder final : public Writer {
 public:
  Recorder(std::deque<Op>& ops, ClassicRules rules)
      : ops_(ops), drawing_(rules == ClassicRules::Drawing) {}
  void Begin() override {}
  void End() override {}
  void Comment(std::string_view text) override { Add('O', text); }
  void Announce(const DrillComment& drill) override {
    if (!drawing_) Add('A', drill.diameter_text, FormatInteger(drill.ordinal));
  }
  void ChangeTool(const ToolChange& change) override {
    if (!drawing_) Add('T', change.tool_text);
  }
  void Drill(const DrillHit& hit) override {
    NumberText x, y;
    if (drawing_) {
      const Extended radius = hit.diameter ? hit.diameter->value() / 2 : 0;
      Add('D', TextOf(hit.at.x, x), TextOf(hit.at.y, y), FormatNumber(radius));
    } else {
      Add('D', TextOf(hit.at.x, x), TextOf(hit.at.y, y));
    }
  }
  void TravelTo(const Travel& travel) override {
    NumberText x, y;
    Add('V', TextOf(travel.to.x, x), TextOf(travel.to.y, y));
  }
  void Plunge() override {
    if (!drawing_) Add('P');
  }
  void Lift() override {
    if (!drawing_) Add('L');
  }
  void CutTo(const Cut& cut) override {
    NumberText x, y;
    Add('C', TextOf(cut.to.x, x), TextOf(cut.to.y, y));
  }
  void ArcTo(const Arc&) override { Add('O'); }
  void CutCircle(const FullCircle&) override { Add('O'); }

 private:
  void Add(char kind, std::string_view a = {}, std::string_view b = {}, std::string_view c = {}) {
    ops_.push_back({kind, std::string(a), std::string(b), std::string(c)});
  }
  std::deque<Op>& ops_;
  bool drawing_;
};

ExcellonCheck::ExcellonCheck(FindingSink& findings, ClassicRules rules, const ClassicCursor& start,
                             const std::optional<ExcellonFormat>& given)
    : findings_(kFindings, findings),
      rules_(rules),
      start_(start),
      classic_recorder_(std::make_unique<Recorder>(classic_ops_, rules)),
      full_recorder_(std::make_unique<Recorder>(full_ops_, rules)),
      classic_(*classic_recorder_, rules, cursor_),
      full_(*full_recorder_, quiet_, given, false) {}

ExcellonCheck::~ExcellonCheck() = default;

void ExcellonCheck::Report(Cause cause, std::size_t line) {
  pristine_ = false;
  if (findings_.reported(cause)) return;
  quick_open_ &= ~Bit(cause);
  // A format the file does not state is the full reading's usual one for the units, and a
  // drawn diameter the units alone part: where the file states neither units nor format, the
  // difference is an assumption, as the units' own is.
  if ((cause == kFormat && !full_.digits_stated() && full_.zeros() != Zeros::Decimal) ||
      (cause == kToolOrder && diameters_differ_by_units_)) {
    findings_.ReportAs(cause, CheckSort::Assumption, CauseLine(cause, line));
    return;
  }
  findings_.Report(cause, CauseLine(cause, line));
}

void ExcellonCheck::ReportCauses(unsigned causes, std::size_t line) {
  for (unsigned cause = 0; cause < kCauseCount; ++cause)
    if (causes & Bit(cause)) Report(static_cast<Cause>(cause), line);
}

std::size_t ExcellonCheck::CauseLine(Cause cause, std::size_t line) const {
  std::optional<std::size_t> statement;
  switch (cause) {
    case kInch:
      statement = full_.units_line() ? full_.units_line() : full_.comment_units_line();
      break;
    case kFormat:
      statement = full_.format_line();
      break;
    case kZeros:
      statement = full_.zeros_line();
      break;
    case kIncremental:
      statement = full_.incremental_line();
      break;
    default:
      break;
  }
  return statement.value_or(line);
}

unsigned ExcellonCheck::UnitsCause() const {
  if (full_.units() != Units::Inch) return 0;
  // Units a comment names are the file's word, as a statement's are.
  return full_.units_stated() || full_.comment_units_line() ? Bit(kInch) : Bit(kNoUnits);
}

// The causes of a departure in the coordinates of the line the full reading has just read.
unsigned ExcellonCheck::ValueCauses() const {
  const ExcellonFullReader::LineFacts& f = full_.facts();
  unsigned causes = 0;
  if (f.point || f.integer) causes |= UnitsCause();
  if (f.point) causes |= Bit(kDecimal);
  if (f.integer) {
    if (full_.zeros() == Zeros::Decimal || full_.decimals() != 3) {
      causes |= Bit(kFormat);
    } else if (f.short_of_width && full_.zeros() == Zeros::Leading) {
      causes |= Bit(kZeros);
    }
  }
  if (f.incremental) causes |= Bit(kIncremental);
  if (f.offset) causes |= Bit(kOffset);
  return causes;
}

void ExcellonCheck::UpdateReady() {
  ready_ = classic_body_ && full_.in_body() && !full_.ended() && !full_.routing() &&
           classic_ops_.empty() && full_ops_.empty() && !full_.announcements_pending() &&
           !diameters_differ_;
  // What quickly judged coordinates depart by in this state.
  line_causes_ =
      (full_.incremental() ? Bit(kIncremental) : 0) | (full_.has_offset() ? Bit(kOffset) : 0);
  point_causes_ = UnitsCause() | Bit(kDecimal) | line_causes_;
  integer_causes_ = UnitsCause() | line_causes_;
  if (full_.zeros() == Zeros::Decimal || full_.decimals() != 3) integer_causes_ |= Bit(kFormat);
  open_width_ = full_.zeros_open() && full_.zeros() != Zeros::Decimal
                    ? full_.integer_digits() + full_.decimals()
                    : 0;
  leading_width_ = full_.zeros() == Zeros::Leading && full_.decimals() == 3
                       ? full_.integer_digits() + full_.decimals()
                       : 0;
  quick_open_ =
      (line_causes_ | integer_causes_ | (leading_width_ != 0 ? Bit(kZeros) : 0)) & ~reported();
}

void ExcellonCheck::EndWindow() {
  if (x_quick_.data()) cursor_.x_text.assign(x_quick_), x_quick_ = {}, x_taken_ = true;
  if (y_quick_.data()) cursor_.y_text.assign(y_quick_), y_quick_ = {}, y_taken_ = true;
}

void ExcellonCheck::ReadWindow(const LineWindow& window) {
  DirectReader<ExcellonCheck>::ReadWindow(window);
  EndWindow();
}

// --- Lines read by both readings ------------------------------------------------------------

void ExcellonCheck::SlowLine(const SourceLine& line) {
  if (!started_) {
    started_ = true;
    cursor_ = start_;
    x_position_ = cursor_.x_position;
    y_position_ = cursor_.y_position;
  }
  // The quickly judged lines, handed to both readings' state.
  EndWindow();
  if (x_taken_ || y_taken_) {
    ExactDecimal x = full_.x(), y = full_.y();
    // Nothing departed: each text is an integer of thousandths, or a zero.
    try {
      if (x_taken_ && pristine_) x = ReadExcellonNumber(cursor_.x_text, Zeros::Trailing, 3, 3);
      if (y_taken_ && pristine_) y = ReadExcellonNumber(cursor_.y_text, Zeros::Trailing, 3, 3);
    } catch (const Error&) {
    }
    full_.SetPosition(x, y);
    x_taken_ = y_taken_ = false;
  }
  cursor_.x_position = x_position_;
  cursor_.y_position = y_position_;

  const std::size_t classic_before = classic_ops_.size(), full_before = full_ops_.size();
  const ExactDecimal full_x = full_.x(), full_y = full_.y();
  bool classic_failed = false, full_failed = false;
  std::string classic_message, full_message;
  try {
    classic_.Read(line);
  } catch (const Error& error) {
    classic_failed = true;
    classic_message = error.what();
  }
  try {
    full_.Read(line);
  } catch (const Error& error) {
    full_failed = true;
    full_message = error.what();
  }
  const std::string_view text = line.text;
  const bool scans_moved = cursor_.x_position != x_position_ || cursor_.y_position != y_position_ ||
                           Scanned(text, 'X') || Scanned(text, 'Y');
  x_position_ = cursor_.x_position;
  y_position_ = cursor_.y_position;
  if (FirstChar(text) == '%') classic_body_ = true;

  // What each reading did on this line.
  unsigned classic_did = 0, full_did = 0;
  auto kinds = [](const std::deque<Op>& ops, std::size_t from) {
    unsigned mask = 0;
    for (std::size_t k = from; k < ops.size(); ++k) {
      const char kind = ops[k].kind;
      mask |= kind == 'A' ? 1u : kind == 'T' ? 2u : kind == 'D' ? 4u : 8u;
    }
    return mask;
  };
  classic_did = kinds(classic_ops_, classic_before);
  full_did = kinds(full_ops_, full_before);
  const bool classic_acted = classic_did != 0 || classic_failed;

  const ExcellonFullReader::LineFacts& f = full_.facts();
  unsigned causes = 0;
  switch (f.kind) {
    case Kind::Comment:
      if (classic_acted) causes |= Bit(kCommentRead);
      break;
    case Kind::Statement:
    case Kind::HeaderStart:
    case Kind::HeaderEnd:
      if (classic_acted) causes |= Bit(kHeaderRead);
      break;
    case Kind::ToolDefinition:
      if (classic_did & 2) causes |= Bit(kToolCWord);
      break;
    case Kind::ToolSelect:
      if ((full_did & 2) && !(classic_did & 2)) causes |= Bit(kNoPercent);
      break;
    case Kind::Holes:
      if ((full_did & 4) && !(classic_did & 4)) causes |= Bit(kNoPercent);
      if (!pristine_ && (classic_did & 4)) causes |= ValueCauses();
      if (diameters_differ_ && (classic_did & 4)) causes |= Bit(kToolOrder);
      break;
    case Kind::Slot:
    case Kind::Route:
      if (classic_acted || full_did) causes |= Bit(kSlot);
      break;
    case Kind::Offset:
      if (classic_acted || f.offset) causes |= Bit(kOffset);
      break;
    case Kind::Repeat:
      causes |= Bit(kRepeat);
      break;
    case Kind::AfterEnd:
      if (classic_acted) causes |= Bit(kAfterEnd);
      break;
    default:
      break;
  }
  // A comment or statement that moves the classic scans leaves them on its texts.
  if (pristine_ && scans_moved && (f.kind == Kind::Comment || f.kind == Kind::Statement)) {
    const unsigned cause = f.kind == Kind::Comment ? Bit(kCommentRead) : Bit(kHeaderRead);
    if (Scanned(text, 'X')) x_desync_ = cause, x_desync_line_ = line.index;
    if (Scanned(text, 'Y')) y_desync_ = cause, y_desync_line_ = line.index;
  }
  // A classic text with an exponent, which the controller refuses.
  for (std::size_t k = classic_before; k < classic_ops_.size(); ++k) {
    const Op& op = classic_ops_[k];
    if (op.kind == 'D' &&
        (op.a.find('E') != std::string::npos || op.b.find('E') != std::string::npos))
      causes |= Bit(kUnreadable);
  }
  Compare(line.index, causes, classic_failed, full_failed, classic_message, full_message);

  if (pristine_ && (scans_moved || !(full_.x() == full_x) || !(full_.y() == full_y))) {
    // Whether each carried classic text still reads as the full reading's position.
    auto synced = [](const std::string& classic_text, ExactDecimal full) {
      if (classic_text.empty()) return false;
      try {
        return FormatThousandths(classic_text).view() == FormatExact(full).view();
      } catch (const Error&) {
        return false;
      }
    };
    x_synced_ = synced(cursor_.x_text, full_.x());
    y_synced_ = synced(cursor_.y_text, full_.y());
  }
  if (rules_ == ClassicRules::Drawing) {
    const std::string_view full_diameter = full_.selected_diameter();
    Extended full_value = 0;
    try {
      if (!full_diameter.empty()) full_value = ParseNumber(full_diameter);
    } catch (const Error&) {
    }
    const NumberText classic_radius = FormatNumber(classic_.DrawingDiameter() / Extended{2});
    diameters_differ_ = classic_radius.view() != FormatNumber(full_value / 2).view();
    // Where the file states no units, the full reading's inches are assumed: diameters that
    // differ by them alone differ by an assumption.
    diameters_differ_by_units_ =
        diameters_differ_ && full_.units() == Units::Inch && !full_.units_stated() &&
        classic_radius.view() == FormatNumber(full_value / Extended{25.4L} / 2).view();
  }
  UpdateReady();
}

// Pops what both readings wrote alike; what remains is where they part.
void ExcellonCheck::Compare(std::size_t line, unsigned causes, bool classic_failed,
                            bool full_failed, const std::string& classic_message,
                            const std::string& full_message) {
  if (!pristine_) {
    ReportCauses(causes, line);
    classic_ops_.clear();
    full_ops_.clear();
    classic_announcements_ = 0;
    return;
  }
  unsigned value_causes = 0;
  bool parted = false;
  while (!classic_ops_.empty() && !full_ops_.empty()) {
    const Op& c = classic_ops_.front();
    const Op& f = full_ops_.front();
    if (c == f) {
      classic_ops_.pop_front();
      full_ops_.pop_front();
      if (classic_announcements_ > 0) --classic_announcements_;
      continue;
    }
    parted = true;
    if (c.kind == 'A' && f.kind == 'A') {
      // A diameter: in inches, or cut by the classic width.
      if (full_.units() == Units::Inch) {
        value_causes |= UnitsCause();
      } else if (c.a.size() < f.a.size() && f.a.starts_with(c.a)) {
        value_causes |= Bit(kCutShort);
      }
    } else if (c.kind == 'T' && f.kind == 'T') {
      if (c.a.size() < f.a.size() && f.a.starts_with(c.a)) {
        value_causes |= Bit(kCutShort);
      } else if (c.a.find_first_of("CFSBHZ") != std::string::npos) {
        value_causes |= Bit(kToolCWord);
      }
    } else if (c.kind == 'D' && f.kind == 'D') {
      value_causes |= ValueCauses();
      if (c.a == f.a && c.b == f.b) value_causes |= Bit(kToolOrder);
    }
    break;
  }
  if (!parted && !full_ops_.empty()) parted = true;
  // The classic reading may be ahead only by the header's drill comments, which the full
  // reading states at the first operation of the body.
  if (!parted && !classic_ops_.empty()) {
    if (!full_.announcements_pending()) {
      parted = true;
    } else {
      for (std::size_t k = classic_announcements_; k < classic_ops_.size() && !parted; ++k)
        parted = classic_ops_[k].kind != 'A';
      if (!parted) classic_announcements_ = classic_ops_.size();
    }
  }
  if (classic_failed || full_failed) {
    // Both stop here: their programs are what each has written, all of which must agree.
    if (classic_failed != full_failed || classic_message != full_message || !classic_ops_.empty() ||
        !full_ops_.empty()) {
      parted = true;
      if (classic_failed && !full_failed) value_causes |= ValueCauses() | Bit(kStops);
      if (full_failed && full_message.find("format") != std::string::npos)
        value_causes |= Bit(kZeros);
    }
  }
  if (parted) {
    // Whatever else parts them, the line's own coordinates may explain it.
    causes |= value_causes | ValueCauses();
    // The classic-stops finding stands only where nothing else explains the line.
    if ((causes & ~Bit(kStops)) != 0) causes &= ~Bit(kStops);
    if (causes == 0) causes = Bit(kOther);
  }
  ReportCauses(causes, line);
  if (!pristine_) {
    classic_ops_.clear();
    full_ops_.clear();
    classic_announcements_ = 0;
  }
}

void ExcellonCheck::Finish() {
  bool failed = false;
  std::string message;
  try {
    full_.Finish();
  } catch (const Error& error) {
    failed = true;
    message = error.what();
  }
  if (!pristine_) return;
  // The header's drill comments, held back by the full reading to its end, must agree.
  Compare(last_line_, 0, false, failed, std::string(), message);
}

}  // namespace velkaro
