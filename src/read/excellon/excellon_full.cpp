#include "read/excellon/excellon_full.h"

#include <array>
#include <cmath>

#include "core/error.h"
#include "read/excellon/excellon_full_quick.h"

namespace velkaro {

namespace {

using Units = ExcellonFormat::Units;
using Zeros = ExcellonFormat::Zeros;
using Kind = ExcellonFullReader::LineKind;

}  // namespace

// The full reading's own findings: what it assumed, and what it left out.
constexpr FindingTable<ExcellonFullReader::Finding, ExcellonFullReader::kFindingCount>
    ExcellonFullReader::kFindings({
        {Finding::kUnitsAssumed,
         {"excellon.units-assumed", Severity::Warning,
          "no units stated: read as inches, as drill files are unless they say otherwise (give the "
          "format if they are not)"}},
        {Finding::kFormatAssumed,
         {"excellon.format-assumed", Severity::Note,
          "no coordinate format stated: read as 2:4 in inches and 3:3 in millimetres, the usual "
          "formats"}},
        {Finding::kZerosAssumed,
         {"excellon.zeros-assumed", Severity::Note,
          "whether leading or trailing zeros are left out is not stated: read with leading zeros "
          "left "
          "out (TZ), the usual way"}},
        {Finding::kConflict,
         {"excellon.format-conflict", Severity::Warning,
          "the file states its units, format or zeros twice, differently: the later statement is "
          "used"}},
        {Finding::kGiven,
         {"excellon.format-given", Severity::Note,
          "the format given for this file replaces the one it states"}},
        {Finding::kUnknownFormat,
         {"excellon.unknown-format", Severity::Warning,
          "a units or format statement that is not understood is left out"}},
        {Finding::kArc,
         {"excellon.arc", Severity::Warning,
          "an arc in a route (G02, G03) is cut as a straight line to its end"}},
        {Finding::kUnsupported,
         {"excellon.unsupported", Severity::Warning,
          "a pattern, canned text or other command this reading does not know (M25, M97, G82, ...) "
          "is "
          "left out: the holes it makes are missing"}},
        {Finding::kAfterEnd,
         {"excellon.after-end-skipped", Severity::Note,
          "lines after the end of the program (M30, M00) are left out"}},
        {Finding::kUnknownLine,
         {"excellon.unknown-line", Severity::Note,
          "a line this reading does not understand is left out"}},
        {Finding::kUnitsFromComment,
         {"excellon.units-from-comment", Severity::Note,
          "no units stated, but a comment names them ({}): read in those"}},
        {Finding::kZerosFromShape,
         {"excellon.zeros-from-shape", Severity::Note,
          "whether leading or trailing zeros are left out is not stated, but this number is "
          "shorter than the format and starts with 0, as only numbers that keep their leading "
          "zeros do: read with trailing zeros left out (LZ)"}},
    });

std::span<const std::string_view> ExcellonFullFindingIds() {
  return ExcellonFullReader::kFindings.ids();
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsAlnum(char c) {
  return IsDigit(c) || IsUpper(c) || (c >= 'a' && c <= 'z');
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

// A G or M code: one to three digits; -1 for anything else.
int Code(std::string_view number) {
  if (!AllDigits(number) || number.size() > 3) return -1;
  int code = 0;
  for (const char c : number) code = code * 10 + (c - '0');
  return code;
}

// The number of a tool as a key: without leading zeros ("01" and "1" are one tool).
std::string_view ToolKey(std::string_view number) {
  while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
  return number;
}

std::optional<int> ToolNumber(std::string_view number) {
  const std::string_view key = ToolKey(number);
  if (key.size() > 9) return std::nullopt;
  int n = 0;
  for (const char c : key) n = n * 10 + (c - '0');
  return n;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Splits at `separator`, each part trimmed.
template <std::size_t N>
std::size_t Split(std::string_view text, char separator, std::array<std::string_view, N>& parts) {
  std::size_t count = 0;
  for (;;) {
    const std::size_t at = text.find(separator);
    if (count < N) parts[count] = Trimmed(text.substr(0, at));
    ++count;
    if (at == std::string_view::npos) return count;
    text.remove_prefix(at + 1);
  }
}

// "00.0000" as digits before and after the point.
bool ReadZerosPattern(std::string_view text, int& integer, int& decimals) {
  const std::size_t point = text.find('.');
  const std::string_view before = text.substr(0, point);
  const std::string_view after =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  for (const char c : before)
    if (c != '0') return false;
  for (const char c : after)
    if (c != '0') return false;
  if (before.size() > 9 || after.size() > 9 || before.size() + after.size() == 0) return false;
  integer = static_cast<int>(before.size());
  decimals = static_cast<int>(after.size());
  return true;
}

// "2:4" as digits before and after the point.
bool ReadDigitsPair(std::string_view text, int& integer, int& decimals) {
  if (text.size() != 3 || !IsDigit(text[0]) || text[1] != ':' || !IsDigit(text[2])) return false;
  integer = text[0] - '0';
  decimals = text[2] - '0';
  return integer + decimals > 0;
}

}  // namespace

ExcellonFullReader::ExcellonFullReader(Writer& writer, FindingSink& findings,
                                       const std::optional<ExcellonFormat>& given,
                                       bool stops_on_guess)
    : writer_(writer),
      findings_(kFindings, findings),
      given_(given.value_or(ExcellonFormat{})),
      stops_on_guess_(stops_on_guess) {
  if (given_.units) {
    units_ = *given_.units;
    units_stated_ = true;
  }
  if (units_ == Units::Metric) integer_ = decimals_ = 3;
  if (given_.integer) {
    integer_ = *given_.integer;
    decimals_ = *given_.decimals;
    digits_stated_ = true;
  }
  if (given_.zeros) {
    zeros_ = *given_.zeros;
    zeros_stated_ = true;
  }
}

void ExcellonFullReader::Read(const SourceLine& source) {
  facts_ = {};
  if (quick_ && QuickHole(source.text)) return;
  // The long way may change the state, or stop half way with an error (which the check beside
  // the classic reading survives): the quick way waits until a line has been read through.
  quick_ = false;
  ReadLine(source);
  quick_ = QuickReady();
}

void ExcellonFullReader::ReadLine(const SourceLine& source) {
  const std::size_t line = source.index;
  std::string_view text = Trimmed(source.text);
  if (text.empty()) return;
  if (text.front() == ';') {
    facts_.kind = Kind::Comment;
    ReadComment(text.substr(1), line);
    return;
  }
  if (ended_) {
    facts_.kind = Kind::AfterEnd;
    const char c = text.front();
    if (c == 'X' || c == 'Y' || c == 'T' || c == 'G' || c == 'R')
      findings_.Report(Finding::kAfterEnd, line);
    return;
  }
  if (const std::size_t semicolon = text.find(';'); semicolon != std::string_view::npos)
    text = Trimmed(text.substr(0, semicolon));
  if (text.empty()) {
    facts_.kind = Kind::Comment;
    return;
  }
  if (text.front() == '%') {
    facts_.kind = part_ == Part::Body ? Kind::Mode : Kind::HeaderEnd;
    part_ = Part::Body;
    return;
  }
  if (text == "M48") {
    facts_.kind = Kind::HeaderStart;
    part_ = Part::Header;
    return;
  }
  if (text == "M95") {
    facts_.kind = part_ == Part::Body ? Kind::Mode : Kind::HeaderEnd;
    part_ = Part::Body;
    return;
  }
  // A letter and then a digit, a sign or a point begins a command's words; anything else (two
  // letters, "R,H", "/") is a header statement.
  const bool words = IsUpper(text.front()) && text.size() >= 2 &&
                     (IsDigit(text[1]) || text[1] == '+' || text[1] == '-' || text[1] == '.');
  if (!words && !(text.size() == 1 && IsUpper(text.front()))) {
    facts_.kind = Kind::Statement;
    ReadStatement(text, line);
    return;
  }
  if (text.front() == 'T') {
    ReadTool(text, line);
  } else {
    ReadWords(text, line);
  }
}

void ExcellonFullReader::ReadComment(std::string_view text, std::size_t line) {
  text = Trimmed(text);
  CommentUnits(text, line);
  if (text.starts_with("FILE_FORMAT=")) {
    int integer = 0, decimals = 0;
    if (ReadDigitsPair(Trimmed(text.substr(12)), integer, decimals)) {
      StateDigits(integer, decimals, line);
    } else {
      findings_.Report(Finding::kUnknownFormat, line);
    }
    return;
  }
  if (!text.starts_with("FORMAT={")) return;
  const std::size_t close = text.find('}');
  std::array<std::string_view, 4> parts;
  const std::size_t count =
      Split(text.substr(8, close == std::string_view::npos ? close : close - 8), '/', parts);
  bool understood = count == 4;
  int integer = 0, decimals = 0;
  if (understood) {
    if (ReadDigitsPair(parts[0], integer, decimals)) {
      StateDigits(integer, decimals, line);
    } else if (parts[0] != "-:-") {
      understood = false;
    }
    if (parts[1] == "incremental") {
      StateIncremental(true, line);
    } else if (parts[1] != "absolute") {
      understood = false;
    }
    if (parts[2] == "inch" || parts[2] == "metric") {
      StateUnits(parts[2] == "inch" ? Units::Inch : Units::Metric, line);
    } else {
      understood = false;
    }
    // With every zero kept, both rules read a number alike: nothing is stated.
    if (parts[3] == "suppress leading zeros") {
      StateZeros(Zeros::Trailing, line);
    } else if (parts[3] == "suppress trailing zeros") {
      StateZeros(Zeros::Leading, line);
    } else if (parts[3] == "decimal") {
      StateZeros(Zeros::Decimal, line);
    } else if (parts[3] != "keep zeros") {
      understood = false;
    }
  }
  if (!understood) findings_.Report(Finding::kUnknownFormat, line);
}

void ExcellonFullReader::ReadStatement(std::string_view text, std::size_t line) {
  const std::string upper = Upper(text);
  std::array<std::string_view, 4> parts;
  const std::size_t count = Split(std::string_view(upper), ',', parts);
  if (parts[0] == "METRIC" || parts[0] == "INCH") {
    StateUnits(parts[0] == "INCH" ? Units::Inch : Units::Metric, line);
    bool understood = count <= parts.size();
    for (std::size_t k = 1; k < count && k < parts.size(); ++k) {
      int integer = 0, decimals = 0;
      if (parts[k] == "LZ") {
        StateZeros(Zeros::Leading, line);
      } else if (parts[k] == "TZ") {
        StateZeros(Zeros::Trailing, line);
      } else if (ReadZerosPattern(parts[k], integer, decimals)) {
        StateDigits(integer, decimals, line);
      } else {
        understood = false;
      }
    }
    if (!understood) findings_.Report(Finding::kUnknownFormat, line);
  } else if (parts[0] == "ICI") {
    StateIncremental(count < 2 || parts[1] != "OFF", line);
  } else if (parts[0] == "FMAT") {
    // The command set: in format 1, M70 is the inch mode.
    if (count == 2 && (parts[1] == "1" || parts[1] == "2")) {
      format1_ = parts[1] == "1";
    } else {
      findings_.Report(Finding::kUnknownFormat, line);
    }
  }
  // VER, DETECT, ATC, R,.., / and the like change nothing of the holes.
}

void ExcellonFullReader::StateUnits(Units units, std::size_t line) {
  if (given_.units) {
    if (*given_.units != units) findings_.Report(Finding::kGiven, line);
    return;
  }
  if (units_stated_ && units_ != units) findings_.Report(Finding::kConflict, line);
  units_ = units;
  units_stated_ = true;
  units_line_ = line;
  guessing_ = false;
  if (!digits_stated_) {
    integer_ = units == Units::Inch ? 2 : 3;
    decimals_ = units == Units::Inch ? 4 : 3;
  }
}

void ExcellonFullReader::StateDigits(int integer, int decimals, std::size_t line) {
  if (given_.integer) {
    if (*given_.integer != integer || *given_.decimals != decimals)
      findings_.Report(Finding::kGiven, line);
    return;
  }
  if (digits_stated_ && (integer_ != integer || decimals_ != decimals))
    findings_.Report(Finding::kConflict, line);
  integer_ = integer;
  decimals_ = decimals;
  digits_stated_ = true;
  format_line_ = line;
}

void ExcellonFullReader::StateZeros(Zeros zeros, std::size_t line) {
  if (given_.zeros) {
    if (*given_.zeros != zeros) findings_.Report(Finding::kGiven, line);
    return;
  }
  if (zeros_stated_ && zeros_ != zeros) findings_.Report(Finding::kConflict, line);
  zeros_ = zeros;
  zeros_stated_ = true;
  zeros_line_ = line;
}

void ExcellonFullReader::StateIncremental(bool incremental, std::size_t line) {
  incremental_ = incremental;
  if (incremental) incremental_line_ = line;
}

Units ExcellonFullReader::UnitsInForce(std::size_t line) {
  units_used_ = true;
  if (!units_stated_) {
    if (comment_units_line_)
      findings_.Report(Finding::kUnitsFromComment, *comment_units_line_, comment_units_word_);
    else
      findings_.Report(Finding::kUnitsAssumed, line);
  }
  guessing_ = stops_on_guess_ && units_assumed();
  return units_;
}

namespace {

// The units a comment's word names: the usual spellings of producers' headers and Allegro's
// Holesize lines (MILS: thousandths of an inch, whose files are in inches).
std::optional<Units> UnitsWord(std::string_view word) {
  static constexpr std::string_view kInch[] = {"INCH", "INCHES", "IMPERIAL", "ENGLISH", "MILS"};
  static constexpr std::string_view kMetric[] = {"MM",          "METRIC",     "MILLIMETER",
                                                 "MILLIMETERS", "MILLIMETRE", "MILLIMETRES"};
  for (const std::string_view w : kInch)
    if (word == w) return Units::Inch;
  for (const std::string_view w : kMetric)
    if (word == w) return Units::Metric;
  return std::nullopt;
}

}  // namespace

void ExcellonFullReader::CommentUnits(std::string_view comment, std::size_t line) {
  if (units_stated_ || units_used_ || comment_units_conflict_) return;
  // "T01 Holesize 1. = 0.800000 Tolerance = +0.000000/-0.000000 PLATED MM QUANTITY = 12",
  // "Units: INCH", "Format : 3.3 / Absolute / MM / Leading": the words, each on its own.
  std::optional<Units> named;
  std::string_view word;
  for (std::size_t i = 0; i < comment.size();) {
    while (i < comment.size() && !IsAlnum(comment[i])) ++i;
    const std::size_t start = i;
    while (i < comment.size() && IsAlnum(comment[i])) ++i;
    if (i - start < 2 || i - start > 11) continue;
    const std::optional<Units> units = UnitsWord(Upper(comment.substr(start, i - start)));
    if (!units) continue;
    if (named && *named != *units) return;  // "0.8 mm = 31.5 mils": both, so neither
    if (!named) word = comment.substr(start, i - start);
    named = units;
  }
  if (!named) return;
  if (comment_units_line_) {
    if (units_ == *named) return;
    // Comments that disagree state nothing.
    comment_units_conflict_ = true;
    comment_units_line_.reset();
    named = Units::Inch;
  } else {
    comment_units_line_ = line;
    comment_units_word_.assign(word);
  }
  units_ = *named;
  if (!digits_stated_) {
    integer_ = units_ == Units::Inch ? 2 : 3;
    decimals_ = units_ == Units::Inch ? 4 : 3;
  }
}

void ExcellonFullReader::ZerosFromShape(std::string_view text, std::size_t line) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.size() >= static_cast<std::size_t>(integer_ + decimals_)) return;  // either rule
  if (text.find_first_not_of('0') == std::string_view::npos) return;          // zero, by both
  // The first shorter number decides, so that no two holes are read by different rules: one
  // that starts with 0 (and does not end with it) only a writer keeping leading zeros writes.
  zeros_decided_ = true;
  if (text.size() < 2 || text.front() != '0' || text.back() == '0') return;  // TZ, the usual
  zeros_ = Zeros::Leading;
  findings_.Report(Finding::kZerosFromShape, line);
}

ExactDecimal ExcellonFullReader::Millimetres(std::string_view text, std::size_t line) {
  const Units units = UnitsInForce(line);
  if (!zeros_stated_ && !zeros_decided_ && zeros_ != Zeros::Decimal && !HasPoint(text))
    ZerosFromShape(text, line);
  if (zeros_decided_ && zeros_ == Zeros::Leading && !digits_stated_) {
    // Trailing zeros left out and no digits stated: a longer number has more decimals.
    const int digits =
        static_cast<int>(text.size()) - (!text.empty() && (text[0] == '-' || text[0] == '+'));
    if (digits > integer_ + decimals_ && digits - integer_ <= 9) decimals_ = digits - integer_;
  }
  bool short_of_width = false;
  const ExactDecimal value = ReadExcellonNumber(text, zeros_, integer_, decimals_, &short_of_width);
  if (HasPoint(text)) {
    facts_.point = true;
  } else if (zeros_ != Zeros::Decimal) {
    facts_.integer = true;
    if (!digits_stated_) findings_.Report(Finding::kFormatAssumed, line);
    if (short_of_width) {
      facts_.short_of_width = true;
      if (!zeros_stated_ && zeros_ == Zeros::Trailing)
        findings_.Report(Finding::kZerosAssumed, line);
    }
  }
  return units == Units::Inch ? InchesToMillimetres(value) : value;
}

void ExcellonFullReader::Move(const Coordinates& c, ExactDecimal& x, ExactDecimal& y,
                              std::size_t line) {
  if (c.has_x) x = Add(incremental_ ? x : offset_x_, Millimetres(c.x, line));
  if (c.has_y) y = Add(incremental_ ? y : offset_y_, Millimetres(c.y, line));
  if (c.has_x || c.has_y) {
    facts_.incremental = facts_.incremental || incremental_;
    facts_.offset = facts_.offset || (!incremental_ && has_offset());
    if (guessing_) MoveRaw(c);
  }
}

// --- Where the units are assumed --------------------------------------------------------

ExcellonFullReader::Raw ExcellonFullReader::RawOf(std::string_view text) const {
  Raw raw;
  if (HasPoint(text)) {
    const double value = static_cast<double>(ParseNumber(text));
    raw.tz = value * Power10(zeros_ == Zeros::Decimal ? 0 : decimals_);
    raw.lz = value * Power10(-integer_);
    return raw;
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double n = 0;
  for (const char c : text) n = n * 10 + (c - '0');
  if (negative) n = -n;
  raw.tz = n;
  raw.lz = n * Power10(-static_cast<int>(text.size() > 20 ? 20 : text.size()));
  return raw;
}

void ExcellonFullReader::MoveRaw(const Coordinates& c) {
  auto move = [&](std::string_view text, Raw& at, const Raw& offset) {
    const Raw raw = RawOf(text);
    at.tz = (incremental_ ? at.tz : offset.tz) + raw.tz;
    at.lz = (incremental_ ? at.lz : offset.lz) + raw.lz;
    if (!HasPoint(text)) integer_seen_ = true;
  };
  if (c.has_x) move(c.x, raw_x_, raw_offset_x_);
  if (c.has_y) move(c.y, raw_y_, raw_offset_y_);
}

void ExcellonFullReader::VisitRaw() {
  bool wider = false;
  auto grow = [&](const Raw& at, Extent& e) {
    if (!e.any) {
      e = {at.tz, at.tz, at.lz, at.lz, true};
      return;
    }
    if (at.tz < e.tz_min) e.tz_min = at.tz, wider = true;
    if (at.tz > e.tz_max) e.tz_max = at.tz, wider = true;
    if (at.lz < e.lz_min) e.lz_min = at.lz, wider = true;
    if (at.lz > e.lz_max) e.lz_max = at.lz, wider = true;
  };
  grow(raw_x_, extent_x_);
  grow(raw_y_, extent_y_);
  if (wider) Wider();
}

namespace {

// The extents of one axis in millimetres under a format: TZ scales the integer by 10^-decimals,
// LZ the integer times 10^-digits by 10^integer.
double Span(double tz_min, double tz_max, double lz_min, double lz_max, Units units, int integer,
            int decimals, Zeros zeros) {
  const double inch = units == Units::Inch ? 25.4 : 1;
  if (zeros == Zeros::Leading) return (lz_max - lz_min) * Power10(integer) * inch;
  return (tz_max - tz_min) * Power10(zeros == Zeros::Decimal ? 0 : -decimals) * inch;
}

std::string SpanText(double mm) {
  if (!(mm < 1e12)) return std::string(FormatNumber(static_cast<Extended>(mm)).view());
  return std::string(FormatPlain(static_cast<Extended>(mm), 1).view());
}

constexpr double kWidestBoard = 1000;  // mm: no board of a drill file is wider
constexpr double kWidestDrill = 10;    // mm: no drill of a drill file is wider

}  // namespace

void ExcellonFullReader::Wider() {
  auto span = [&](const Extent& e, Units units, int integer, int decimals, Zeros zeros) {
    return Span(e.tz_min, e.tz_max, e.lz_min, e.lz_max, units, integer, decimals, zeros);
  };
  const double x = span(extent_x_, units_, integer_, decimals_, zeros_);
  const double y = span(extent_y_, units_, integer_, decimals_, zeros_);
  if (!(x > kWidestBoard || y > kWidestBoard)) return;
  const ExcellonFormat in_force{units_, integer_, decimals_, zeros_};
  StopOnGuess(std::string(messages::kGuessPrefix) + DescribeExcellonFormat(in_force) +
              " the holes span " + SpanText(x) + " x " + SpanText(y) +
              " mm, more than a board is across (1 m): " + ExtentsUnderEachFormat());
}

void ExcellonFullReader::WideDrill(std::string_view number, std::string_view diameter,
                                   std::string_view mm) {
  const ExcellonFormat in_force{units_, integer_, decimals_, zeros_};
  StopOnGuess(std::string(messages::kGuessPrefix) + DescribeExcellonFormat(in_force) +
              " the drill T" + std::string(number) + " is " + std::string(mm) +
              " mm across, more than a drill is (10 mm): as metric " + std::string(diameter) +
              " mm; " + std::string(messages::kGuessSuffix));
}

std::string ExcellonFullReader::ExtentsUnderEachFormat() const {
  // The usual formats, as far as the file does not state otherwise.
  static constexpr ExcellonFormat kUsual[] = {
      {Units::Inch, 2, 3, Zeros::Trailing},   {Units::Inch, 2, 4, Zeros::Trailing},
      {Units::Inch, 2, 5, Zeros::Trailing},   {Units::Inch, 2, 4, Zeros::Leading},
      {Units::Metric, 3, 3, Zeros::Trailing}, {Units::Metric, 3, 4, Zeros::Trailing},
      {Units::Metric, 3, 3, Zeros::Leading},  {Units::Metric, 4, 4, Zeros::Leading},
  };
  std::string text = "as ";
  bool first = true;
  auto add = [&](ExcellonFormat format) {
    const double x = Span(extent_x_.tz_min, extent_x_.tz_max, extent_x_.lz_min, extent_x_.lz_max,
                          *format.units, *format.integer, *format.decimals, *format.zeros);
    const double y = Span(extent_y_.tz_min, extent_y_.tz_max, extent_y_.lz_min, extent_y_.lz_max,
                          *format.units, *format.integer, *format.decimals, *format.zeros);
    if (!integer_seen_) format = {format.units, std::nullopt, std::nullopt, std::nullopt};
    if (!first) text += ", ";
    first = false;
    text += DescribeExcellonFormat(format) + " " + SpanText(x) + " x " + SpanText(y) + " mm";
  };
  if (!integer_seen_ || digits_stated_ || zeros_stated_) {
    // Numbers with points, or a stated format: the units alone, and the zeros not stated.
    for (const Units units : {Units::Inch, Units::Metric}) {
      for (const Zeros zeros : {Zeros::Trailing, Zeros::Leading}) {
        if (zeros_stated_ && zeros != zeros_) continue;
        if (!integer_seen_ && zeros == Zeros::Leading) continue;
        // Numbers with points are read alike whatever the digits: those in force.
        const bool own = digits_stated_ || !integer_seen_;
        const int integer = own ? integer_ : units == Units::Inch ? 2 : 3;
        const int decimals = own ? decimals_ : units == Units::Inch ? 4 : 3;
        add({units, integer, decimals, zeros_stated_ ? zeros_ : zeros});
        if (zeros_stated_) break;
      }
    }
  } else {
    for (const ExcellonFormat& format : kUsual) add(format);
  }
  return text + "; " + std::string(messages::kGuessSuffix);
}

void ExcellonFullReader::StopOnGuess(std::string what) {
  throw Error(what);
}

void ExcellonFullReader::Define(std::string_view number, std::string_view diameter, Units units) {
  // The diameter is read as a decimal whatever the coordinates' rule; in millimetres it is
  // announced as the file writes it, in inches converted.
  const ExactDecimal value = ReadExcellonNumber(diameter, Zeros::Decimal, 0, 0);
  if (units == Units::Inch) {
    const NumberText mm = FormatExact(InchesToMillimetres(value));
    if (guessing_ && ParseNumber(mm.view()) > kWidestDrill) WideDrill(number, diameter, mm.view());
    diameter_text_.assign(mm.view());
  } else {
    diameter_text_.assign(diameter);
  }
  writer_.Announce({ordinal_++, diameter_text_, ToolNumber(number)});
  const std::string_view key = ToolKey(number);
  if (const auto known = tools_.find(key); known != tools_.end()) {
    known->second = diameter_text_;
  } else {
    tools_.emplace(std::string(key), diameter_text_);
  }
}

void ExcellonFullReader::Flush() {
  if (pending_.empty()) return;
  const Units units = UnitsInForce(pending_.front().line);
  for (const PendingTool& tool : pending_) Define(tool.number, tool.diameter, units);
  pending_.clear();
}

void ExcellonFullReader::Select(std::string_view number) {
  const auto known = tools_.find(ToolKey(number));
  selected_known_ = known != tools_.end();
  if (selected_known_) selected_ = known->second;
  writer_.ChangeTool({number, ToolNumber(number)});
}

void ExcellonFullReader::ReadTool(std::string_view text, std::size_t line) {
  // "T" and its number, then C, F, S, B, H and Z words in any order.
  std::string_view number, diameter;
  bool has_diameter = false;
  std::size_t i = 1;
  while (i < text.size() && IsDigit(text[i])) ++i;
  number = text.substr(1, i - 1);
  bool understood = !number.empty();
  while (understood && i < text.size()) {
    const char letter = text[i++];
    const std::size_t start = i;
    while (i < text.size() &&
           (IsDigit(text[i]) || text[i] == '.' || text[i] == '+' || text[i] == '-'))
      ++i;
    const std::string_view value = text.substr(start, i - start);
    if (letter == 'C') {
      diameter = value;
      has_diameter = true;
    } else if (letter != 'F' && letter != 'S' && letter != 'B' && letter != 'H' && letter != 'Z') {
      understood = false;
    }
  }
  if (!understood) {
    facts_.kind = Kind::Other;
    findings_.Report(Finding::kUnknownLine, line);
    return;
  }
  if (has_diameter) {
    facts_.kind = Kind::ToolDefinition;
    if (part_ != Part::Body) {
      ReadExcellonNumber(diameter, Zeros::Decimal, 0,
                         0);  // a diameter that is no number stops here
      pending_.push_back({std::string(number), std::string(diameter), line});
      return;
    }
    Flush();
    Define(number, diameter, UnitsInForce(line));
    Select(number);
    return;
  }
  if (part_ == Part::Header) {
    facts_.kind = Kind::Statement;  // a tool without a diameter defines nothing
    return;
  }
  part_ = Part::Body;  // a file without a header: its first selection begins the body
  facts_.kind = Kind::ToolSelect;
  Flush();
  Select(number);
}

void ExcellonFullReader::TravelHere() {
  Visit();
  x_text_ = FormatExact(x_);
  y_text_ = FormatExact(y_);
  writer_.TravelTo({{Number::Written(x_text_), Number::Written(y_text_)}, 0});
}

void ExcellonFullReader::Hole() {
  Flush();
  Visit();
  x_text_ = FormatExact(x_);
  y_text_ = FormatExact(y_);
  DrillHit hit{{Number::Written(x_text_), Number::Written(y_text_)}, std::nullopt};
  if (selected_known_) hit.diameter = Number::Written(selected_);
  writer_.Drill(hit);
}

void ExcellonFullReader::ReadWords(std::string_view text, std::size_t line) {
  Coordinates first, second;
  Coordinates* coordinates = &first;
  bool slot = false, offset = false, plunge = false, lift = false, end = false, arc = false;
  std::optional<std::string_view> repeat;
  auto other = [&](Finding finding) {
    facts_.kind = Kind::Other;
    findings_.Report(finding, line);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char letter = text[i];
    if (IsBlank(letter)) {
      ++i;
      continue;
    }
    if (!IsUpper(letter)) return other(Finding::kUnknownLine);
    const std::size_t start = ++i;
    while (i < text.size() &&
           (IsDigit(text[i]) || text[i] == '.' || text[i] == '+' || text[i] == '-'))
      ++i;
    const std::string_view number = text.substr(start, i - start);
    switch (letter) {
      case 'X':
        coordinates->x = number;
        coordinates->has_x = true;
        break;
      case 'Y':
        coordinates->y = number;
        coordinates->has_y = true;
        break;
      case 'G':
        switch (Code(number)) {
          case 0:
          case 1:
          case 2:
          case 3:
            route_ = true;
            motion_ = Code(number);
            break;
          case 5:
          case 81:
            route_ = false;
            motion_ = 0;
            break;
          case 85:
            slot = true;
            coordinates = &second;
            break;
          case 90:
          case 91:
            StateIncremental(Code(number) == 91, line);
            break;
          case 93:
            offset = true;
            break;
          case 4:  // a dwell: its X is a time
            facts_.kind = Kind::Mode;
            return;
          default:
            return other(Finding::kUnsupported);
        }
        break;
      case 'M':
        switch (Code(number)) {
          case 70:  // the inch mode of format 1 (FMAT,1)
            if (!format1_) return other(Finding::kUnsupported);
            StateUnits(Units::Inch, line);
            break;
          case 15:
            plunge = true;
            break;
          case 16:
          case 17:
            lift = true;
            break;
          case 30:
          case 0:
            end = true;
            break;
          case 71:
          case 72:
            StateUnits(Code(number) == 72 ? Units::Inch : Units::Metric, line);
            break;
          case 45:  // operator messages: the rest of the line is their text
          case 47:
            facts_.kind = Kind::Mode;
            return;
          case 48:
            part_ = Part::Header;
            break;
          case 95:
            part_ = Part::Body;
            break;
          case 6:
          case 9:
            break;
          default:
            return other(Finding::kUnsupported);
        }
        break;
      case 'R':
        repeat = number;
        break;
      case 'A':
      case 'I':
      case 'J':
        arc = true;
        break;
      case 'F':
      case 'S':
      case 'N':
        break;
      default:
        return other(Finding::kUnknownLine);
    }
  }

  const bool moves = first.has_x || first.has_y || second.has_x || second.has_y;
  if (moves && part_ != Part::Body) part_ = Part::Body;  // holes in a header that never ended
  // The header's drill comments come before anything of the body, also before a number of this
  // line that cannot be read.
  if (moves && !offset) Flush();
  if (offset) {
    facts_.kind = Kind::Offset;
    if (first.has_x) offset_x_ = Millimetres(first.x, line);
    if (first.has_y) offset_y_ = Millimetres(first.y, line);
    if (guessing_ && first.has_x) raw_offset_x_ = RawOf(first.x);
    if (guessing_ && first.has_y) raw_offset_y_ = RawOf(first.y);
    facts_.offset = has_offset();
    return;
  }
  if (repeat) {
    facts_.kind = Kind::Repeat;
    int count = 0;
    if (!AllDigits(*repeat) || repeat->size() > 4) throw Error(messages::BadRepeat(*repeat));
    for (const char c : *repeat) count = count * 10 + (c - '0');
    if (count == 0) throw Error(messages::BadRepeat(*repeat));
    repeated_ += count;
    if (repeated_ > 1'000'000) throw Error(messages::kTooManyRepeats);
    ExactDecimal dx, dy;
    if (first.has_x) dx = Millimetres(first.x, line);
    if (first.has_y) dy = Millimetres(first.y, line);
    Raw step_x, step_y;
    if (guessing_ && first.has_x) step_x = RawOf(first.x);
    if (guessing_ && first.has_y) step_y = RawOf(first.y);
    for (int k = 0; k < count; ++k) {
      x_ = Add(x_, dx);
      y_ = Add(y_, dy);
      raw_x_ = {raw_x_.tz + step_x.tz, raw_x_.lz + step_x.lz};
      raw_y_ = {raw_y_.tz + step_y.tz, raw_y_.lz + step_y.lz};
      Hole();
    }
    return;
  }
  if (slot) {
    facts_.kind = Kind::Slot;
    Flush();
    Move(first, x_, y_, line);
    TravelHere();
    writer_.Plunge();
    Move(second, x_, y_, line);
    Visit();
    x_text_ = FormatExact(x_);
    y_text_ = FormatExact(y_);
    writer_.CutTo({{Number::Written(x_text_), Number::Written(y_text_)}});
    writer_.Lift();
    return;
  }
  if (moves) {
    Move(first, x_, y_, line);
    if (route_) {
      facts_.kind = Kind::Route;
      Flush();
      if (motion_ != 0 && down_) {
        if (motion_ >= 2 || arc) findings_.Report(Finding::kArc, line);
        Visit();
        x_text_ = FormatExact(x_);
        y_text_ = FormatExact(y_);
        writer_.CutTo({{Number::Written(x_text_), Number::Written(y_text_)}});
      } else {
        TravelHere();
      }
    } else {
      facts_.kind = Kind::Holes;
      Hole();
    }
  }
  if (plunge && !down_) {
    facts_.kind = Kind::Route;
    Flush();
    writer_.Plunge();
    down_ = true;
  }
  if (lift && down_) {
    facts_.kind = Kind::Route;
    writer_.Lift();
    down_ = false;
  } else if (lift || plunge) {
    facts_.kind = Kind::Route;
  }
  if (route_ && facts_.kind == Kind::Empty) facts_.kind = Kind::Route;
  if (end) {
    facts_.kind = Kind::End;
    if (down_) writer_.Lift();
    down_ = false;
    ended_ = true;
  }
  if (facts_.kind == Kind::Empty) facts_.kind = Kind::Mode;
}

void ExcellonFullReader::Finish() {
  Flush();
  if (down_) writer_.Lift();
  down_ = false;
}

}  // namespace velkaro
