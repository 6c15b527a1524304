#include "read/dxf/dxf_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "core/numbers.h"
#include "read/dxf/dxf.h"
#include "read/dxf/dxf_check_skim.h"
#include "read/dxf/dxf_full.h"
#include "read/dxf/dxf_pairs.h"
#include "read/dxf/dxf_rules.h"

namespace velkaro {

namespace {

using F = DxfCheckFinding;

// Each finding classed once for the auto reading (CheckSort).
constexpr CheckSort kDeparture = CheckSort::Departure;
constexpr CheckSort kAssumption = CheckSort::Assumption;

// In the order of DxfCheckFinding (FindingTable holds them to it).
constexpr FindingTable<DxfCheckFinding, kDxfCheckFindings> kFindings({
    {F::Layout,
     {"dxf.group-code-layout", Severity::Warning,
      "group codes are not right-aligned in three characters (\" 10\"): the classic reading does "
      "not see them and leaves out what they state",
      kDeparture}},
    {F::Skipped,
     {"dxf.skipped", Severity::Warning, "the classic reading leaves out: {}",
      kDeparture}},  // counts of kinds
    {F::Blocks,
     {"dxf.blocks", Severity::Warning, "the classic reading leaves out block insertions: {}",
      kDeparture}},
    {F::Units,
     {"dxf.units", Severity::Warning,
      "the drawing is not in millimetres ($INSUNITS, $MEASUREMENT): the classic reading cuts its "
      "numbers as millimetres",
      kDeparture}},
    {F::PaperSpace,
     {"dxf.classic-paper-space", Severity::Warning,
      "an entity in paper space: the classic reading cuts it with the model", kDeparture}},
    {F::Hidden,
     {"dxf.classic-hidden", Severity::Warning,
      "an invisible entity, or one on a frozen or switched-off layer: the classic reading cuts "
      "it",
      kDeparture}},
    {F::Layers,
     {"dxf.layers-ignored", Severity::Warning,
      "an entity on a layer not chosen to cut: the classic reading cuts every layer", kDeparture}},
    {F::Extrusion,
     {"dxf.extrusion", Severity::Warning,
      "a circle or arc with an extrusion direction other than (0,0,1): the classic reading cuts "
      "it as if seen from above, mirrored or out of its plane",
      kDeparture}},
    {F::Elevation,
     {"dxf.elevation", Severity::Note,
      "entities stand at heights other than zero: both readings cut them at the working depth",
      kAssumption}},
    {F::ZeroRadius,
     {"dxf.classic-zero-radius", Severity::Danger,
      "a circle or arc whose radius rounds to nothing (under 0.0005 mm) or is negative: the "
      "classic program states R0 or a negative R, which the controller refuses or misreads",
      kDeparture}},
    {F::NoPlunge,
     {"dxf.no-plunge", Severity::Danger,
      "the first LINE starts at 0,0: the classic program cuts it without plunging, at whatever "
      "height the tool stands",
      kDeparture}},
    {F::NotMilled,
     {"dxf.text-not-milled", Severity::Note, "not milled by either reading: {}",
      kAssumption}},  // counts of kinds
    {F::Other,
     {"dxf.classic-other", Severity::Warning,
      "the classic reading takes a name or value here for a keyword or group code, or meets an "
      "entity's group codes out of their usual order, a number beyond 10^9 mm or lines after EOF: "
      "it cuts otherwise than the drawing means",
      kDeparture}},
    {F::ArcEnds,
     {"dxf.arc-ends", Severity::Warning,
      "the classic reading places arc ends with pi taken as 3.14159: an end lands 0.001 mm or "
      "more off its place",
      kDeparture}},
    {F::Relift,
     {"dxf.relift", Severity::Note,
      "a circle or arc starts where the cut before it ended: the classic program lifts, travels "
      "and plunges again there",
      kAssumption}},
    {F::Unreadable,
     {"dxf.unreadable", Severity::Warning,
      "a flag, height, extrusion or unit value is no number: the classic reading passes over "
      "it, the full reading stops where it reads it",
      kDeparture}},
});
static_assert(kFindings.EverySorted());

// Whether a coordinate's text may stand for 10^9 or more.
bool MayBeHuge(std::string_view text) {
  int digits = 0;
  bool point = false;
  for (const char c : text) {
    if (c == 'e' || c == 'E') return true;
    if (c == '.') point = true;
    if (!point && c >= '0' && c <= '9' && ++digits >= 10) return true;
  }
  return false;
}

// Whether a radius's text may round to nothing (or be negative): false for one that begins with
// a digit from 1 to 9 and has no exponent, the usual radius, without reading it.
bool MayRoundToNothing(std::string_view text) {
  const std::string_view t = TrimDxf(text);
  if (t.empty() || t[0] < '1' || t[0] > '9') return true;
  return t.find_first_of("eE") != std::string_view::npos;
}

}  // namespace

std::span<const std::string_view> DxfCheckFindingIds() {
  return kFindings.ids();
}

// The full reading's, then the check's.
std::span<const std::string_view> DxfFindingIds() {
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> all(DxfFullFindingIds().begin(), DxfFullFindingIds().end());
    all.insert(all.end(), DxfCheckFindingIds().begin(), DxfCheckFindingIds().end());
    return all;
  }();
  return ids;
}

constexpr DxfCheck::Table DxfCheck::kTables[6] = {MakeTable(kQuiet),        MakeTable(kLineRecord),
                                                  MakeTable(kCircleRecord), MakeTable(kArcRecord),
                                                  MakeTable(kWatched),      MakeTable(kSlowPath)};

DxfCheck::DxfCheck(FindingSink& findings, const std::vector<std::string>& layers, Path path)
    : once_(kFindings, findings) {
  for (const std::string& layer : layers) chosen_.push_back(DxfNameKey(layer));
  classic_lines_.resize(kRunPairs + 1);
  for (unsigned context = 0; context < kWatched; ++context)
    KnownRow(context)[kKnownPairs].word = ~0ull;
  if (path == Path::Slow) {
    code_next_ = kCodeSlow;
    table_ = &kTables[kSlowPath];
  }
}

// Once each, at its first line; while skimming ahead of the reading, held (Flush).
void DxfCheck::Report(Cause cause, std::size_t line) {
  if (Reported(cause)) return;
  if (skimming_at_ == kNotSkimming) {
    once_.Report(cause, line);
    return;
  }
  once_.Mark(cause);
  pending_.push_back({cause, line, skimming_at_});
}

Extended DxfCheck::Number(std::string_view text) {
  try {
    return ParseNumber(text);
  } catch (const Error&) {
  }
  // The full reading reads it without its blanks and tabs. Where that fails too, the full
  // reading stops at its entity, and the classic one only where it reads the same value.
  Report(Cause::Other, code_line_);
  try {
    return ParseNumber(TrimDxf(text));
  } catch (const Error&) {
    Die();
    return 0;
  }
}

std::optional<Extended> DxfCheck::FullNumber(std::string_view text, std::size_t line) {
  try {
    return ParseNumber(TrimDxf(text));
  } catch (const Error&) {
  }
  Report(Cause::Unreadable, line);
  return std::nullopt;
}

std::optional<long long> DxfCheck::FullInteger(std::string_view text, std::size_t line) {
  const std::optional<Extended> value = FullNumber(text, line);
  if (!value) return std::nullopt;
  // Beyond what the full reading takes as an integer it stops with a message.
  if (!(std::fabs(*value) < 9e15L)) {
    Report(Cause::Unreadable, line);
    return std::nullopt;
  }
  return static_cast<long long>(*value);
}

void DxfCheck::ReadWindow(const LineWindow& window) {
  DirectReader<DxfCheck>::ReadWindow(window);
  EndWindow();
}

void DxfCheck::Flush(std::size_t through) {
  for (const Pending& pending : pending_)
    if (pending.at <= through) once_.ReportEach(pending.cause, pending.line);  // marked already
  pending_.clear();
}

void DxfCheck::EndWindow() {
  if (!pending_.empty()) Flush(kNotSkimming);
  for (unsigned i = 0; i < kValueCount; ++i) {
    if (!values_[i].data() || values_[i].data() == owned_[i].data()) continue;
    owned_[i].assign(values_[i]);
    values_[i] = owned_[i];
  }
  if (layer_.data() && layer_.data() != owned_layer_.data()) {
    owned_layer_.assign(layer_);
    layer_ = owned_layer_;
  }
  for (unsigned i = 0; i < 3; ++i) {
    if (!extrusion_[i].data() || extrusion_[i].data() == owned_extrusion_[i].data()) continue;
    owned_extrusion_[i].assign(extrusion_[i]);
    extrusion_[i] = owned_extrusion_[i];
  }
  for (unsigned i = 0; i < 2; ++i) {
    if (!end_texts_[i].data() || end_texts_[i].data() == owned_end_[i].data()) continue;
    owned_end_[i].assign(end_texts_[i]);
    end_texts_[i] = owned_end_[i];
  }
}

// --- Lines ---------------------------------------------------------------------------------

void DxfCheck::Judge(const SourceLine& line) {
  if (!pending_.empty()) Flush(line.index);  // the reading has read every line before this one
  const std::string_view t = line.text;
  const std::size_t n = t.size();
  const unsigned next = next_;
  if (next >= kCode) {
    if (next == kCode && n == 3) {
      const unsigned code =
          ClassicCode(static_cast<unsigned char>(t[0]), static_cast<unsigned char>(t[1]),
                      static_cast<unsigned char>(t[2]));
      if (code < kTableCodes) {
        code_ = static_cast<int>(code);
        code_line_ = line.index;
        next_ = table_->next[code];
        return;
      }
    }
    return SlowCode(t, line.index);
  }
  next_ = code_next_;
  if (next == kStart) return Record(line);
  // Texts of 3, 4, 6 or 8 characters are what the classic reading reacts to, whatever their code.
  if (n < 9 && ((kClassicDxfWordLengths >> n) & 1u) && ClassicDxfWord(t))
    return Word(t, line.index);
  switch (next) {
    case kIgnore:
      return;
    case kHeight:
      if (t == "0.0" || t == "0" || Reported(Cause::Elevation)) return;
      break;
    case kLayer:
      if (!layer_.data()) layer_ = t;
      return;
    case kSlow:
      break;
    default:
      return Slot(next - kSlot, t);
  }
  SlowValue(code_, t, line.index);
}

void DxfCheck::Record(const SourceLine& line) {
  const std::string_view t = line.text;
  // The usual entity: a line, circle or arc in ENTITIES, as Start takes it.
  if (t == "LINE") {
    StartEntity(Kind::Line, t, line.index);
  } else if (t == "CIRCLE") {
    StartEntity(Kind::Circle, t, line.index);
  } else if (t == "ARC") {
    StartEntity(Kind::Arc, t, line.index);
  } else if (ClassicDxfWord(t)) {
    Word(t, line.index);
  } else {
    SlowValue(code_, t, line.index);
  }
  Skim(line);
}

void DxfCheck::SlowCode(std::string_view t, std::size_t line) {
  if (next_ == kDead) return;
  if (next_ == kEnded) {
    if (!TrimDxf(t).empty()) Report(Cause::Other, line);
    return;
  }
  if (next_ == kFirst) {
    next_ = code_next_;
    if (IsBinaryDxf(t)) {
      Report(Cause::Other, line);
      Die();
      return;
    }
  }
  const std::optional<int> code = DxfGroupCode(t);
  if (!code) {
    if (TrimDxf(t).empty()) return;  // passed over by the full reading too
    // The full reading stops here; the classic one reads on.
    Report(Cause::Other, line);
    Die();
    return;
  }
  // The classic reading sees only " 10" .. " 99".
  const bool classic_form = t.size() == 3 && t[0] == ' ' && t[1] != ' ';
  if (*code >= 10 && *code <= 99 && !classic_form) Report(Cause::Layout, line);
  code_ = *code;
  code_line_ = line;
  next_ = NextFor(*code);
}

void DxfCheck::Watch() {
  Context context = kQuiet;
  if (code_next_ == kCodeSlow) {
    context = kSlowPath;
  } else if (kind_ == Kind::Line) {
    context = kLineRecord;
  } else if (kind_ == Kind::Circle) {
    context = kCircleRecord;
  } else if (kind_ == Kind::Arc) {
    context = kArcRecord;
  } else if (kind_ == Kind::Layer || kind_ == Kind::Insert || sections_.name_next() ||
             sections_.section() == DxfSection::Header) {
    context = kWatched;
  }
  table_ = &kTables[context];
}

// Whether the full reading takes an entity record in, or passes over it as an attribute of the
// INSERT before (or the SEQEND that ends them).
bool DxfCheck::Taken(std::string_view type) {
  return attributes_.Takes(type);
}

// A value the classic reading reacts to whatever its group code: where it is no entity's name,
// no section's end or the ENTITIES section's name, it departs.
void DxfCheck::Word(std::string_view text, std::size_t line) {
  if (ended_) return Report(Cause::Other, line);
  // The classic reading's own idea of where ENTITIES is: from that name to any ENDSEC.
  if (text == "ENTITIES") classic_entities_ = true;
  if (text == "ENDSEC") classic_entities_ = false;
  bool meant = false;
  if (code_ == 0) meant = text == "LINE" || text == "CIRCLE" || text == "ARC" || text == "ENDSEC";
  if (code_ == 2) meant = text == "ENTITIES" && sections_.name_next();
  if (!meant) {
    Report(Cause::Other, line);
    if (code_ == 0) Start(text, code_line_);
    return;
  }
  if (code_ == 0) return Start(text, code_line_);
  SlowValue(code_, text, line);
}

void DxfCheck::Start(std::string_view type, std::size_t line) {
  Complete();
  kind_ = Kind::None;
  // The full reading takes the name without blanks and tabs, the classic one as it stands.
  if (!type.empty() &&
      (type.front() == ' ' || type.front() == '\t' || type.back() == ' ' || type.back() == '\t')) {
    Report(Cause::Other, line);
    type = TrimDxf(type);
  }
  // The usual entity first: a line, circle or arc in ENTITIES.
  if (sections_.section() == DxfSection::Entities && units_judged_ && !ended_) {
    const Kind kind = type == "LINE"     ? Kind::Line
                      : type == "CIRCLE" ? Kind::Circle
                      : type == "ARC"    ? Kind::Arc
                                         : Kind::None;
    if (kind != Kind::None) {
      attributes_.after_insert =
          false;  // as any entity but an ATTRIB or SEQEND ends the full reading's
      Begin(kind, line);
      Watch();
      return;
    }
  }
  StartKind(type, line);
  Watch();
}

// A LINE, CIRCLE or ARC record's type: in ENTITIES, as Start takes it, without its tests.
void DxfCheck::StartEntity(Kind kind, std::string_view text, std::size_t line) {
  if (sections_.section() != DxfSection::Entities || !units_judged_ || ended_)
    return Word(text, line);
  Complete();
  attributes_.after_insert = false;
  Begin(kind, code_line_);
  Watch();
}

void DxfCheck::Begin(Kind kind, std::size_t line) {
  kind_ = kind;
  entity_line_ = line;
  seen_ = 0;
  disorder_ = false;
  layer_ = {};
  paper_ = invisible_ = false;
  taken_ = 0;
  extruded_ = false;
  switch (kind) {
    case Kind::Line:
      relevant_ = 1u << k10 | 1u << k20 | 1u << k11 | 1u << k21;
      last_ = 1u << k21;
      break;
    case Kind::Circle:
      relevant_ = 1u << k10 | 1u << k20 | 1u << k40;
      last_ = 1u << k40;
      break;
    default:
      relevant_ = 1u << k10 | 1u << k20 | 1u << k40 | 1u << k50 | 1u << k51;
      last_ = 1u << k51;
      break;
  }
}

void DxfCheck::StartKind(std::string_view type, std::size_t line) {
  if (ended_) return;
  // A line, circle or arc the classic reading takes for one of ENTITIES, outside them.
  if (classic_entities_ && sections_.section() != DxfSection::Entities &&
      (type == "LINE" || type == "CIRCLE" || type == "ARC"))
    Report(Cause::Other, line);
  // Unlike the full reading, the check looks for a section's name only in the pair right after
  // SECTION, before any other record.
  if (type != "SECTION") sections_.Unnamed();
  if (sections_.Record(type)) return;
  if (type == "EOF") {
    ended_ = true;
    if (!dead_) next_ = kEnded;
    return;
  }
  entity_line_ = line;
  taken_ = 0;
  if (sections_.section() == DxfSection::Tables) {
    if (type == "LAYER") {
      kind_ = Kind::Layer;
      layer_ = {};
      layer_flags_ = kDxfLayerFlags;
      layer_colour_ = kDxfLayerColour;
    }
    return;
  }
  if (sections_.section() == DxfSection::Blocks) {
    // The full reading keeps a block's entities, and reads only an INSERT's 66 until the block
    // is inserted (which is reported).
    if (type == "BLOCK") {
      in_block_ = true;
    } else if (type == "ENDBLK") {
      in_block_ = false;
    } else if (in_block_ && Taken(type) && type == "INSERT") {
      kind_ = Kind::Insert;
    }
    return;
  }
  if (sections_.section() != DxfSection::Entities || !Taken(type)) return;
  if (!units_judged_) {
    // As the full reading takes them, at the first entity.
    units_judged_ = true;
    if (units_.Factor() != 1) Report(Cause::Units, line);
  }
  if (type == "LINE") {
    Begin(Kind::Line, line);
  } else if (type == "CIRCLE") {
    Begin(Kind::Circle, line);
  } else if (type == "ARC") {
    Begin(Kind::Arc, line);
  } else if (DxfPassedOver(type)) {
  } else if (type == "INSERT") {
    kind_ = Kind::Insert;
    if (blocks_.empty()) blocks_line_ = line;
    ++blocks_[std::string(type)];
    once_.Mark(Cause::Blocks);  // reported at the end, with the counts
  } else if (type == "LWPOLYLINE" || type == "POLYLINE" || type == "ELLIPSE" || type == "SPLINE") {
    if (skipped_.empty()) skipped_line_ = line;
    ++skipped_[std::string(type)];
    once_.Mark(Cause::Skipped);
  } else {
    if (not_milled_.empty()) not_milled_line_ = line;
    ++not_milled_[std::string(type)];
    once_.Mark(Cause::NotMilled);
  }
}

// Any value the general way: every value on the slow path, the rare ones on the quick path.
void DxfCheck::SlowValue(int code, std::string_view text, std::size_t line) {
  if (code == 0) return Start(text, code_line_);
  TakeValue(code, text, line);
  Watch();
}

void DxfCheck::TakeValue(int code, std::string_view text, std::size_t line) {
  if (ended_) return;
  if (sections_.name_next()) {
    // The full reading takes the name without blanks and tabs, the classic one as it stands.
    const std::string_view name = TrimDxf(text);
    if (sections_.Name(code, name)) {
      if (name.size() != text.size()) Report(Cause::Other, line);
      return;
    }
  }
  if (sections_.section() == DxfSection::Header) {
    if (code == 9) {
      header_variable_ = TrimDxf(text);
    } else if (code == 70 && DxfUnits::Names(header_variable_)) {
      units_.Take(header_variable_, FullNumber(text, line).value_or(-1));
    }
    return;
  }
  // The first of each, as the full reading takes them.
  if (kind_ == Kind::Layer) {
    if (code == 2 && !layer_.data()) {
      owned_layer_.assign(TrimDxf(text));
      layer_ = owned_layer_;
    } else if (code == 70 && !(taken_ & 1u)) {
      layer_flags_ = FullInteger(text, line).value_or(kDxfLayerFlags);
      taken_ |= 1u;
    } else if (code == 62 && !(taken_ & 2u)) {
      layer_colour_ = FullInteger(text, line).value_or(kDxfLayerColour);
      taken_ |= 2u;
    }
    return;
  }
  if (kind_ == Kind::Insert) {
    if (code == 66 && !(taken_ & 1u)) attributes_.after_insert = FullInteger(text, line) == 1;
    if (code == 66) taken_ |= 1u;
    return;
  }
  if (kind_ != Kind::Line && kind_ != Kind::Circle && kind_ != Kind::Arc) return;
  switch (code) {
    case 10:
    case 20:
    case 11:
    case 21:
    case 40:
    case 50:
    case 51: {
      const unsigned bit = code == 10   ? k10
                           : code == 20 ? k20
                           : code == 11 ? k11
                           : code == 21 ? k21
                           : code == 40 ? k40
                           : code == 50 ? k50
                                        : k51;
      if (relevant_ & (1u << bit)) Slot(bit, text);
      break;
    }
    // The first of each, as the full reading takes it.
    case 8:
      if (!layer_.data()) layer_ = text;
      break;
    case 60:
      if (!(taken_ & 1u)) invisible_ = FullInteger(text, line) == 1;
      taken_ |= 1u;
      break;
    case 67:
      if (!(taken_ & 2u)) paper_ = FullInteger(text, line) == 1;
      taken_ |= 2u;
      break;
    case 210:
    case 220:
    case 230:
      if (!extruded_) {
        for (std::string_view& v : extrusion_) v = {};
        extruded_ = true;
      }
      if (!extrusion_[(code - 210) / 10].data()) extrusion_[(code - 210) / 10] = text;
      break;
    case 30:
    case 31:
    case 38:
      // Read until one is found off zero.
      if (text == "0.0" || text == "0" || Reported(Cause::Elevation)) break;
      if (FullNumber(text, line).value_or(0) != 0) Report(Cause::Elevation, line);
      break;
    default:
      break;
  }
}

// --- Entities ------------------------------------------------------------------------------

void DxfCheck::Complete() {
  if (dead_) return;
  switch (kind_) {
    case Kind::Layer: {
      if (!layer_.data()) return;
      // A layer stated again takes its last state, as in the full reading.
      const std::string name = DxfNameKey(layer_);
      const bool hidden = DxfLayerHidden(layer_flags_, layer_colour_);
      const auto it = std::find(hidden_.begin(), hidden_.end(), name);
      if (hidden && it == hidden_.end()) hidden_.push_back(name);
      if (!hidden && it != hidden_.end()) hidden_.erase(it);
      return;
    }
    case Kind::Line:
    case Kind::Circle:
    case Kind::Arc:
      break;
    default:
      return;
  }
  const std::size_t line = entity_line_;
  if (seen_ != relevant_ || disorder_) {
    // The classic reading completes it with texts of another entity, or not at all.
    Report(Cause::Other, line);
    return;
  }
  // What the full reading leaves out and the classic one cuts.
  if (paper_) return Report(Cause::PaperSpace, line);
  if (invisible_) return Report(Cause::Hidden, line);
  if (!hidden_.empty() || !chosen_.empty()) {
    const std::string layer = DxfNameKey(TrimDxf(layer_.data() ? layer_ : std::string_view("0")));
    if (std::find(hidden_.begin(), hidden_.end(), layer) != hidden_.end())
      return Report(Cause::Hidden, line);
    if (!chosen_.empty() && std::find(chosen_.begin(), chosen_.end(), layer) == chosen_.end())
      return Report(Cause::Layers, line);
  }
  // A number beyond what a double holds ("1E400", hundreds of digits) stops the classic reading
  // with its message where it reads it, and the full reading at its entity; the check, which
  // raises no error, may read it earlier (a record completed in the skim, ahead of the reading).
  try {
    if (kind_ == Kind::Line) return CompleteLine();
    if (extruded_ && Extruded()) return Report(Cause::Extrusion, line);
    if (kind_ == Kind::Circle) return CompleteCircle();
    CompleteArc();
  } catch (const Error&) {
    Report(Cause::Other, line);
  }
}

// The object coordinate system, as the full reading takes it: anything but (0,0,1).
bool DxfCheck::Extruded() {
  auto value = [this](unsigned i, Extended fallback) {
    return extrusion_[i].data() ? FullNumber(extrusion_[i], entity_line_).value_or(fallback)
                                : fallback;
  };
  const Extended nx = value(0, 0), ny = value(1, 0), nz = value(2, 1);
  return DxfPlaneOf(nx, ny, nz) != DxfPlane::Flat;
}

void DxfCheck::CompleteLine() {
  // Beyond 10^9 mm the full reading stops with a message: while the programs agree so far,
  // the texts that may be that large (ten digits before the point, or an exponent) are read.
  if (once_.reported_mask() == 0) {
    for (const unsigned i : {k10, k20, k11, k21}) {
      if (!MayBeHuge(values_[i])) continue;
      const Extended value = Number(values_[i]);
      if (!dead_ && !(std::fabs(value) < kDxfMostCoordinate))
        return Report(Cause::Other, entity_line_);
    }
  }
  if (!cut_) {
    // The classic reading travels only away from 0,0 before its first cut.
    cut_ = true;
    const double x = DxfRound3(Number(values_[k10])), y = DxfRound3(Number(values_[k20]));
    if (x == 0 && y == 0) Report(Cause::NoPlunge, entity_line_);
  }
  // The end is read only where a circle or arc asks for it.
  end_texts_[0] = values_[k11];
  end_texts_[1] = values_[k21];
  end_pending_ = once_.reported_mask() == 0;
}

void DxfCheck::CompleteCircle() {
  if (once_.reported_mask() != 0) {
    // Only the radius can raise a kind not yet reported.
    if (!Reported(Cause::ZeroRadius) && MayRoundToNothing(values_[k40]) &&
        !(DxfRound3(Number(values_[k40])) > 0) && !dead_)
      Report(Cause::ZeroRadius, entity_line_);
    return;
  }
  const double cx = DxfRound3(Number(values_[k10])), cy = DxfRound3(Number(values_[k20]));
  const double r = DxfRound3(Number(values_[k40]));
  if (dead_) return;
  if (!(r > 0)) return Report(Cause::ZeroRadius, entity_line_);
  if (!(std::fabs(cx) < kDxfMostCoordinate && std::fabs(cy) < kDxfMostCoordinate &&
        r < kDxfMostCoordinate))
    return Report(Cause::Other, entity_line_);
  const double top = DxfRound3(Checked(Extended{cy} + r));
  SettleEnd();
  if (cut_ && cx == end_x_ && top == end_y_) Report(Cause::Relift, entity_line_);
  cut_ = true;
  end_x_ = cx;
  end_y_ = top;
}

void DxfCheck::SettleEnd() {
  if (!end_pending_) return;
  end_x_ = DxfRound3(Number(end_texts_[0]));
  end_y_ = DxfRound3(Number(end_texts_[1]));
  end_pending_ = false;
}

void DxfCheck::CompleteArc() {
  if (once_.reported_mask() != 0 && Reported(Cause::ArcEnds)) {
    if (!Reported(Cause::ZeroRadius) && MayRoundToNothing(values_[k40]) &&
        !(DxfRound3(Number(values_[k40])) > 0) && !dead_)
      Report(Cause::ZeroRadius, entity_line_);
    return;
  }
  const double cx = DxfRound3(Number(values_[k10])), cy = DxfRound3(Number(values_[k20]));
  const double r = DxfRound3(Number(values_[k40]));
  const double a0 = StoreDouble(Number(values_[k50]));
  const double a1 = StoreDouble(Number(values_[k51]));
  if (dead_) return;
  if (!(r > 0)) return Report(Cause::ZeroRadius, entity_line_);
  if (!(std::fabs(cx) < kDxfMostCoordinate && std::fabs(cy) < kDxfMostCoordinate &&
        r < kDxfMostCoordinate))
    return Report(Cause::Other, entity_line_);
  const Extended span = DxfArcSpan(a0, a1);
  double sx, sy, ex, ey;
  ClassicArcPoint(cx, cy, r, a0, sx, sy);
  ClassicArcPoint(cx, cy, r, a1, ex, ey);
  if (!Reported(Cause::ArcEnds)) {
    const DxfArcEnds full = DxfArcPoints(cx, cy, r, a0, span, false);
    bool differ = full.sx != sx || full.sy != sy || full.ex != ex || full.ey != ey;
    if (!differ && full.through) {
      double mx, my;
      ClassicArcPoint(cx, cy, r, a0 + span / 2, mx, my);
      differ = full.mx != mx || full.my != my;
    }
    if (differ) Report(Cause::ArcEnds, entity_line_);
  }
  // An arc whose ends round onto one point is left out (ops/arcs.h): the tool stays.
  if (span <= 180 && sx == ex && sy == ey) return;
  // Where the tool stands matters only while the programs agree so far.
  if (once_.reported_mask() == 0) {
    SettleEnd();
    if (cut_ && sx == end_x_ && sy == end_y_) Report(Cause::Relift, entity_line_);
  }
  cut_ = true;
  end_x_ = ex;
  end_y_ = ey;
}

void DxfCheck::Finish() {
  if (!pending_.empty()) Flush(kNotSkimming);
  if (!dead_) {
    Complete();
    kind_ = Kind::None;
  }
  // The three counted findings, their counts as the detail.
  if (!skipped_.empty()) once_.ReportEach(Cause::Skipped, skipped_line_, DxfCounts(skipped_));
  if (!blocks_.empty()) once_.ReportEach(Cause::Blocks, blocks_line_, DxfCounts(blocks_));
  if (!not_milled_.empty())
    once_.ReportEach(Cause::NotMilled, not_milled_line_, DxfCounts(not_milled_));
}

}  // namespace velkaro
