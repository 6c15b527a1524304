#include "read/dxf/dxf_full.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/error.h"
#include "core/numbers.h"
#include "ops/arcs.h"
#include "read/dxf/dxf_fit.h"
#include "read/dxf/dxf_pairs.h"
#include "read/dxf/dxf_rules.h"

namespace velkaro {

// --- The findings --------------------------------------------------------------------------

namespace {

using F = DxfFullFinding;

// In the order of DxfFullFinding (FindingTable holds them to it).
constexpr FindingTable<DxfFullFinding, kDxfFullFindings> kFullFindings({
    {F::UnitsAssumed,
     {"dxf.units-assumed", Severity::Note,
      "the drawing states no units ($INSUNITS, $MEASUREMENT): millimetres are assumed"}},
    {F::UnitsConverted,
     {"dxf.units-converted", Severity::Note,
      "the drawing is in other units than millimetres: its coordinates are converted"}},
    {F::NotMilled, {"dxf.not-milled", Severity::Warning, "not milled: {}"}},  // counts of kinds
    {F::PaperSpace, {"dxf.paper-space", Severity::Note, "entities in paper space are left out"}},
    {F::Hidden,
     {"dxf.hidden", Severity::Note,
      "invisible entities and entities on frozen or switched-off layers are left out"}},
    {F::LayerUnknown,
     {"dxf.layer-unknown", Severity::Warning, "a layer chosen to cut is not in the drawing"}},
    {F::Tilted,
     {"dxf.tilted", Severity::Warning,
      "an entity that does not lie parallel to the XY plane is left out"}},
    {F::Heights,
     {"dxf.heights", Severity::Note,
      "entities stand at heights other than zero: they are cut at the working depth, seen from "
      "above"}},
    {F::ZeroRadius,
     {"dxf.zero-radius", Severity::Warning,
      "a circle or arc whose radius rounds to nothing (under 0.0005 mm) is left out"}},
    {F::BlockUnknown,
     {"dxf.block-unknown", Severity::Warning,
      "an INSERT names a block the drawing does not define: it is left out"}},
    {F::BlockRecursive,
     {"dxf.block-recursive", Severity::Warning,
      "a block inserts itself, or blocks nest more than 64 deep: the insertion is left out"}},
    {F::TooManyCopies,
     {"dxf.too-many-copies", Severity::Warning,
      "an INSERT asks for more than 100,000 copies in rows and columns: it is left out"}},
    {F::SplineUnread,
     {"dxf.spline-unread", Severity::Warning,
      "a SPLINE without usable control points and knots (knots that do not fit its degree, or "
      "fewer than two distinct fit points) is left out"}},
    {F::SplineTangentsEstimated,
     {"dxf.spline-tangents-estimated", Severity::Note,
      "a SPLINE given only by fit points states no end tangents: they are estimated, and its ends "
      "may bend slightly otherwise than in the program that drew it"}},
    {F::SplineClosedOpen,
     {"dxf.spline-closed-open", Severity::Warning,
      "a SPLINE marked closed is given only by fit points whose last is not its first: it is cut "
      "open through them, without the closing stretch"}},
    {F::OutOfRange,
     {"dxf.out-of-range", Severity::Warning,
      "an arc or curve too large to cut (a radius beyond 10^9 mm) is left out"}},
    {F::Coarse,
     {"dxf.coarse", Severity::Warning,
      "a curve needs more than 1,000,000 lines to keep within the tolerance: it is drawn coarser"}},
    {F::NothingCut, {"dxf.nothing-cut", Severity::Warning, "nothing in the drawing is milled"}},
    {F::ClipNotApplied,
     {"dxf.clip-not-applied", Severity::Warning,
      "a block placement is clipped (XCLIP, a SPATIAL_FILTER with clipping on) in a way the full "
      "reading does not apply (an inverted boundary, front or back clipping planes, a boundary off "
      "the drawing's plane or not read): the whole block is cut"}},
    {F::Clipped,
     {"dxf.clipped", Severity::Note,
      "a block placement is clipped (XCLIP): only what lies inside its boundary is cut"}},
});

constexpr int kMostNesting = 64;
constexpr long long kMostCopies = 100'000;
constexpr std::size_t kMostBlockDraws = 2'000'000;
constexpr std::size_t kMostChords = 1'000'000;
constexpr std::size_t kMostClipPoints = 10'000;

// A value of the record by its group code: the first one, or none.
std::optional<std::string_view> Find(const DxfFullReader::Record& r, int code) {
  for (std::size_t i = 0; i < r.codes.size(); ++i)
    if (r.codes[i] == code) return r.Value(i);
  return std::nullopt;
}

Extended Num(const DxfFullReader::Record& r, int code, Extended fallback = 0) {
  const auto value = Find(r, code);
  return value ? ParseNumber(*value) : fallback;
}

long long Int(const DxfFullReader::Record& r, int code, long long fallback = 0) {
  const auto value = Find(r, code);
  if (!value) return fallback;
  const Extended v = ParseNumber(*value);
  if (!(std::fabs(v) < 9e15L)) throw Error(messages::NotAnInteger(*value));
  return static_cast<long long>(v);
}

Point At(double x, double y) {
  return {Number::Of(x), Number::Of(y)};
}

}  // namespace

std::span<const std::string_view> DxfFullFindingIds() {
  return kFullFindings.ids();
}

// --- Blocks and placements -----------------------------------------------------------------

struct DxfFullReader::Block {
  std::string name;
  Record header;  // its base point is read where the block is inserted
  std::vector<Record> entities;
};

struct DxfFullReader::Place {
  DxfAffine m;
  std::string layer;  // what layer 0 stands for: the INSERT's layer; empty at the top
  int depth = 0;
  const DxfClipRegion* clip = nullptr;  // the boundaries in force, innermost first
};

// A SPATIAL_FILTER: its boundary in the block's coordinates where the reading can apply it.
struct DxfFullReader::Filter {
  std::size_t line = 0;
  bool on = false;      // clipping on (71 = 1)
  bool usable = false;  // the boundary below is the filter's
  bool used = false;    // a placement drew by it, or was said to be cut whole
  std::vector<DxfVec> polygon;
};

namespace {

// The handle an entity's extension dictionary names ({ACAD_XDICTIONARY, 360), or none.
[[gnu::noinline]] std::optional<std::string_view> ExtensionDictionary(
    const DxfFullReader::Record& r) {
  for (std::size_t i = 0; i + 1 < r.codes.size(); ++i)
    if (r.codes[i] == 102 && r.Value(i) == "{ACAD_XDICTIONARY" && r.codes[i + 1] == 360)
      return r.Value(i + 1);
  return std::nullopt;
}

// A boundary's points in the block's coordinates: the boundary's own system to the drawing's
// (the inverse of its transform), then to the block's (the inverse of the placement at the
// time of clipping). Each matrix is 12 values of code 40, three rows of four; only the last
// 24 are the matrices (a front plane's distance is a 40 too). False where the boundary is not
// in the XY plane, is inverted, has clipping planes, or its matrices are not plane maps.
[[gnu::cold]] bool FilterPolygon(const DxfFullReader::Record& r, std::vector<DxfVec>& polygon) {
  std::vector<Extended> matrix;
  std::vector<DxfVec> points;
  for (std::size_t i = 0; i < r.codes.size(); ++i) {
    const int code = r.codes[i];
    if (code == 10) {
      points.push_back({ParseNumber(r.Value(i)), 0});
    } else if (code == 20 && !points.empty()) {
      points.back().y = ParseNumber(r.Value(i));
    } else if (code == 40) {
      matrix.push_back(ParseNumber(r.Value(i)));
    } else if ((code == 72 || code == 73) && ParseNumber(r.Value(i)) != 0) {
      return false;  // front or back clipping plane
    } else if (code == 102 && r.Value(i) == "{ACAD_XDICTIONARY") {
      return false;  // an inverted boundary keeps its inner one in a dictionary of its own
    }
  }
  if (Num(r, 210) != 0 || Num(r, 220) != 0 || Num(r, 230, 1) != 1) return false;
  // Every piece of the block is cut against every edge: a boundary of more edges than a drawn
  // one has is a hostile file's, and is not applied.
  if (points.size() < 2 || points.size() > kMostClipPoints || matrix.size() < 24) return false;
  const auto plane_map = [&](std::size_t at, DxfAffine& m) {
    const Extended* v = matrix.data() + matrix.size() - 24 + at;
    m = {v[0], v[1], v[4], v[5], v[3], v[7]};
    const Extended det = m.Det();
    return v[2] == 0 && v[6] == 0 && v[8] == 0 && v[9] == 0 && v[10] != 0 && std::isfinite(det) &&
           std::fabs(det) > 1e-18L;
  };
  DxfAffine to_block, transform;
  if (!plane_map(0, to_block) || !plane_map(12, transform)) return false;
  const Extended det = transform.Det();
  const DxfAffine to_drawing{transform.d / det,
                             -transform.b / det,
                             -transform.c / det,
                             transform.a / det,
                             (transform.b * transform.ty - transform.d * transform.tx) / det,
                             (transform.c * transform.tx - transform.a * transform.ty) / det};
  if (points.size() == 2) {
    // A rectangle by two corners.
    const DxfVec a = points[0], b = points[1];
    points = {{std::min(a.x, b.x), std::min(a.y, b.y)},
              {std::max(a.x, b.x), std::min(a.y, b.y)},
              {std::max(a.x, b.x), std::max(a.y, b.y)},
              {std::min(a.x, b.x), std::max(a.y, b.y)}};
  }
  polygon.clear();
  for (const DxfVec& p : points) {
    const DxfVec q = to_block.Apply(to_drawing.Apply(p));
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    polygon.push_back(q);
  }
  return true;
}

}  // namespace

DxfFullReader::DxfFullReader(Writer& writer, FindingSink& findings, Extended tolerance,
                             std::vector<std::string> layers)
    : writer_(writer), findings_(kFullFindings, findings), tolerance_(tolerance) {
  for (const std::string& layer : layers) chosen_.push_back(DxfNameKey(layer));
}

DxfFullReader::~DxfFullReader() = default;

void DxfFullReader::Report(DxfFullFinding which, std::size_t line) {
  findings_.Report(which, line);
}

void DxfFullReader::NotMilled(std::string_view type, std::size_t line) {
  auto [it, added] = not_milled_.try_emplace(std::string(type), 0);
  ++it->second;
  if (added && not_milled_.size() == 1) first_not_milled_line_ = line;
}

// --- Group pairs ---------------------------------------------------------------------------

void DxfFullReader::NotAGroupCode(std::string_view text) {
  if (IsBinaryDxf(text))
    throw Error("This is a binary DXF drawing: save it as an ASCII DXF drawing to read it");
  std::string shown(text.substr(0, 40));
  throw Error("'" + shown +
              "' stands where a DXF group code belongs: the file is not an ASCII DXF drawing, or "
              "it is damaged here");
}

void DxfFullReader::Read(const SourceLine& line) {
  if (ended_) return;
  if (first_line_) {
    first_line_ = false;
    if (IsBinaryDxf(line.text)) NotAGroupCode(line.text);
  }
  if (expect_code_) {
    const std::optional<int> code = DxfGroupCode(line.text);
    if (!code) {
      // Blank lines at the very end, after a drawing without EOF, are no group codes either:
      // they are passed over.
      if (TrimDxf(line.text).empty()) return;
      NotAGroupCode(line.text);
    }
    code_ = *code;
    code_line_ = line.index;
    expect_code_ = false;
    return;
  }
  expect_code_ = true;
  Pair(code_, TrimDxf(line.text), code_line_);
}

void DxfFullReader::Pair(int code, std::string_view value, std::size_t line) {
  if (code == 0) {
    EndRecord();
    if (DxfSections::Bounds(value)) {
      // A polyline still gathering belongs to the section before, even one left without its
      // ENDSEC: a block's is never drawn where it stands.
      FlushPolyline();
      sections_.Record(value);
    } else if (value == "EOF") {
      ended_ = true;
    } else {
      record_.Clear();
      record_.type = value;
      record_.line = line;
      in_record_ = true;
    }
    return;
  }
  if (sections_.Name(code, value)) return;
  if (sections_.section() == DxfSection::Header) {
    if (code == 9) {
      header_variable_ = value;
    } else if (code == 70 && DxfUnits::Names(header_variable_)) {
      units_stated_.Take(header_variable_, ParseNumber(value));
    }
    return;
  }
  if (!in_record_) return;
  record_.codes.push_back(code);
  record_.text += value;
  record_.ends.push_back(record_.text.size());
}

void DxfFullReader::EndRecord() {
  if (!in_record_) return;
  in_record_ = false;
  switch (sections_.section()) {
    case DxfSection::Tables:
      if (record_.type == "LAYER") {
        const auto name = Find(record_, 2);
        if (!name) break;
        const long long flags = Int(record_, 70, kDxfLayerFlags);
        const long long colour = Int(record_, 62, kDxfLayerColour);
        layers_[DxfNameKey(*name)].hidden = DxfLayerHidden(flags, colour);
      }
      break;
    case DxfSection::Blocks:
      if (record_.type == "BLOCK") {
        FlushPolyline();
        auto block = std::make_unique<Block>();
        block->name = DxfNameKey(Find(record_, 2).value_or(""));
        block->header = record_;
        block_ = block.get();
        blocks_[block->name] = std::move(block);
      } else if (record_.type == "ENDBLK") {
        FlushPolyline();
        block_ = nullptr;
      } else if (block_) {
        TakeEntity(record_);
      }
      break;
    case DxfSection::Entities:
      TakeEntity(record_);
      break;
    default:
      // OBJECTS: the clipping boundaries of block placements.
      TakeObject(record_);
      break;
  }
}

// A POLYLINE gathers its VERTEX records until SEQEND; an INSERT's attributes are passed over.
void DxfFullReader::TakeEntity(Record& record) {
  if (!attributes_.Takes(record.type)) return;
  if (polyline_) {
    if (record.type == "VERTEX") {
      polyline_->vertices.push_back(record);
      return;
    }
    FlushPolyline();
    if (record.type == "SEQEND") return;
  }
  if (record.type == "POLYLINE") {
    polyline_ = std::make_unique<Record>(record);
    return;
  }
  if (record.type == "INSERT" && Int(record, 66) == 1) attributes_.after_insert = true;
  Deliver(record);
}

void DxfFullReader::FlushPolyline() {
  if (!polyline_) return;
  const std::unique_ptr<Record> polyline = std::move(polyline_);
  Deliver(*polyline);
}

void DxfFullReader::Deliver(const Record& record) {
  // As views: a std::string compared with a literal here outlines every such compare.
  const bool insert = std::string_view(record.type) == "INSERT";
  const bool may_clip = insert && ExtensionDictionary(record);
  if (sections_.section() == DxfSection::Blocks) {
    if (block_) block_->entities.push_back(record);
    insert_dictionaries_in_blocks_ = insert_dictionaries_in_blocks_ || may_clip;
    return;
  }
  if (!units_known_) {
    units_ = Units(record.line);
    units_known_ = true;
  }
  holding_ = holding_ || may_clip || (insert && insert_dictionaries_in_blocks_);
  if (holding_) return held_.push_back(record);
  if (entity_line_) *entity_line_ = record.line;
  Draw(record, Place{units_, {}, 0});
}

// The links from an INSERT's extension dictionary to its SPATIAL_FILTER (ACAD_FILTER, then
// SPATIAL), and the filters.
void DxfFullReader::TakeObject(const Record& record) {
  const std::string_view type = record.type;
  if (type != "DICTIONARY" && type != "SPATIAL_FILTER") return;
  const auto handle = Find(record, 5);
  if (!handle) return;
  if (type == "DICTIONARY") {
    for (std::size_t i = 0; i + 1 < record.codes.size(); ++i) {
      const std::string_view name = record.Value(i);
      const int next = record.codes[i + 1];
      if (record.codes[i] == 3 && (name == "ACAD_FILTER" || name == "SPATIAL") &&
          (next == 350 || next == 360))
        filter_links_[std::string(*handle) + '\n' + std::string(name)] = record.Value(i + 1);
    }
  } else if (type == "SPATIAL_FILTER") {
    auto filter = std::make_unique<Filter>();
    filter->line = record.line;
    filter->on = Int(record, 71) == 1;
    if (filter->on) filter->usable = FilterPolygon(record, filter->polygon);
    filters_[std::string(*handle)] = std::move(filter);
  }
}

// The boundary of an INSERT's copy placed by `m`, inside `outer`: `region` filled where the
// INSERT is clipped and the reading applies it, else `outer` itself.
const DxfClipRegion* DxfFullReader::ClipOf(const Record& insert, const DxfAffine& m,
                                           const DxfClipRegion* outer, DxfClipRegion& region) {
  const auto dictionary = ExtensionDictionary(insert);
  if (!dictionary) return outer;
  const auto link = [&](std::string_view from, std::string_view name) -> const std::string* {
    const auto it = filter_links_.find(std::string(from) + '\n' + std::string(name));
    return it == filter_links_.end() ? nullptr : &it->second;
  };
  const std::string* acad_filter = link(*dictionary, "ACAD_FILTER");
  const std::string* spatial = acad_filter ? link(*acad_filter, "SPATIAL") : nullptr;
  const auto found = spatial ? filters_.find(*spatial) : filters_.end();
  if (found == filters_.end() || !found->second->on) return outer;
  Filter& filter = *found->second;
  filter.used = true;
  if (!filter.usable) {
    Report(F::ClipNotApplied, filter.line);
    return outer;
  }
  Report(F::Clipped, insert.line);
  region.polygon.clear();
  for (const DxfVec& p : filter.polygon) region.polygon.push_back(m.Apply(p));
  region.outer = outer;
  return &region;
}

DxfAffine DxfFullReader::Units(std::size_t line) {
  const Extended factor = units_stated_.Factor();
  if (!units_stated_.Stated()) Report(F::UnitsAssumed, line);
  if (factor != 1) Report(F::UnitsConverted, line);
  return {factor, 0, 0, factor, 0, 0};
}

// --- Entities ------------------------------------------------------------------------------

bool DxfFullReader::Visible(const Record& record, const Place& place, std::string& layer) {
  if (Int(record, 67) == 1) {
    Report(F::PaperSpace, record.line);
    return false;
  }
  if (Int(record, 60) == 1) {
    Report(F::Hidden, record.line);
    return false;
  }
  layer = DxfNameKey(Find(record, 8).value_or("0"));
  if (layer == "0" && !place.layer.empty()) layer = place.layer;
  auto it = layers_.find(layer);
  if (it == layers_.end()) it = layers_.emplace(layer, Layer{}).first;
  if (it->second.hidden) {
    Report(F::Hidden, record.line);
    return false;
  }
  return true;
}

bool DxfFullReader::Chosen(const std::string& layer) const {
  return chosen_.empty() || std::find(chosen_.begin(), chosen_.end(), layer) != chosen_.end();
}

// The object coordinate system by the arbitrary-axis rule, seen from above: the identity for
// the extrusion (0,0,1), a mirror in X for (0,0,-1); false for any other.
bool DxfFullReader::Plane(const Record& record, DxfAffine& ocs) {
  const Extended nx = Num(record, 210), ny = Num(record, 220), nz = Num(record, 230, 1);
  ocs = {};
  const DxfPlane plane = DxfPlaneOf(nx, ny, nz);
  if (plane == DxfPlane::Tilted) {
    Report(F::Tilted, record.line);
    return false;
  }
  if (plane == DxfPlane::Mirrored) ocs.a = -1;
  return true;
}

void DxfFullReader::Heights(const Record& record, std::initializer_list<int> codes) {
  for (const int code : codes)
    if (Num(record, code) != 0) return Report(F::Heights, record.line);
}

void DxfFullReader::Draw(const Record& record, const Place& place) {
  const std::string& type = record.type;
  if (DxfPassedOver(type)) return;
  clip_ = place.clip;
  std::string layer;
  if (!Visible(record, place, layer)) return;
  if (type == "INSERT") return DrawInsert(record, place, layer);
  if (!Chosen(layer)) return;
  DxfAffine ocs;
  if (type == "LINE") {
    Heights(record, {30, 31});
    return DrawLine(record, place);
  }
  if (type == "CIRCLE" || type == "ARC") {
    if (!Plane(record, ocs)) return;
    Heights(record, {30, 38});
    return DrawCircleOrArc(record, ocs.Within(place.m), type == "ARC");
  }
  if (type == "LWPOLYLINE") {
    if (!Plane(record, ocs)) return;
    Heights(record, {38});
    return DrawLwPolyline(record, ocs.Within(place.m));
  }
  if (type == "POLYLINE") return DrawPolyline(record, place);
  if (type == "ELLIPSE") return DrawEllipse(record, place);
  if (type == "SPLINE") return DrawSpline(record, place);
  NotMilled(type, record.line);
}

void DxfFullReader::DrawInsert(const Record& record, const Place& place, const std::string& layer) {
  const std::string name = DxfNameKey(Find(record, 2).value_or(""));
  const auto found = blocks_.find(name);
  if (found == blocks_.end()) return Report(F::BlockUnknown, record.line);
  const Block* block = found->second.get();
  if (place.depth >= kMostNesting ||
      std::find(inserting_.begin(), inserting_.end(), block) != inserting_.end())
    return Report(F::BlockRecursive, record.line);
  DxfAffine ocs;
  if (!Plane(record, ocs)) return;
  const long long columns = std::max(1LL, Int(record, 70, 1));
  const long long rows = std::max(1LL, Int(record, 71, 1));
  if (columns > kMostCopies || rows > kMostCopies || columns * rows > kMostCopies)
    return Report(F::TooManyCopies, record.line);
  const Extended sx = Num(record, 41, 1), sy = Num(record, 42, 1);
  const Extended rotation = DxfRadians(Num(record, 50));
  const Extended column_step = Num(record, 44), row_step = Num(record, 45);
  const DxfVec at{Num(record, 10), Num(record, 20)};
  const DxfVec base{Num(block->header, 10), Num(block->header, 20)};
  Heights(record, {30});
  const Extended cosine = std::cos(rotation), sine = std::sin(rotation);
  // Within the insertion: the base point to the origin, scaled, turned, moved to its place.
  const DxfAffine turned{cosine * sx,
                         -sine * sy,
                         sine * sx,
                         cosine * sy,
                         -(cosine * sx * base.x - sine * sy * base.y),
                         -(sine * sx * base.x + cosine * sy * base.y)};
  inserting_.push_back(block);
  for (long long row = 0; row < rows; ++row) {
    for (long long column = 0; column < columns; ++column) {
      const Extended ox = column * column_step, oy = row * row_step;
      DxfAffine copy = turned;
      copy.tx += at.x + cosine * ox - sine * oy;
      copy.ty += at.y + sine * ox + cosine * oy;
      Place inner{copy.Within(ocs).Within(place.m), layer, place.depth + 1, place.clip};
      DxfClipRegion region;
      inner.clip = ClipOf(record, inner.m, place.clip, region);
      for (const Record& entity : block->entities) {
        if (++block_draws_ > kMostBlockDraws)
          throw Error(
              "The drawing's blocks expand to more than 2,000,000 entities: insert them fewer "
              "times");
        Draw(entity, inner);
      }
    }
  }
  inserting_.pop_back();
}

// --- Cutting -------------------------------------------------------------------------------

double DxfFullReader::Coordinate(Extended value) {
  if (!(std::fabs(value) < kDxfMostCoordinate))
    throw Error("A coordinate beyond 10^9 mm: the drawing is out of any machine's reach");
  return DxfRound3(value);
}

void DxfFullReader::StartAt(double x, double y, int indent) {
  drew_ = true;
  if (!at_depth_ || x != at_x_ || y != at_y_) {
    writer_.Lift();
    writer_.TravelTo({At(x, y), indent});
    writer_.Plunge();
  }
  at_depth_ = true;
  at_x_ = x;
  at_y_ = y;
}

void DxfFullReader::CutTo(double x, double y) {
  writer_.CutTo({At(x, y)});
  at_x_ = x;
  at_y_ = y;
}

void DxfFullReader::DrawLine(const Record& record, const Place& place) {
  const DxfVec a = place.m.Apply({Num(record, 10), Num(record, 20)});
  const DxfVec b = place.m.Apply({Num(record, 11), Num(record, 21)});
  if (clip_) return ClippedSegment(a, b);
  const double x1 = Coordinate(a.x), y1 = Coordinate(a.y);
  const double x2 = Coordinate(b.x), y2 = Coordinate(b.y);
  StartAt(x1, y1, 0);
  CutTo(x2, y2);
}

void DxfFullReader::DrawCircleOrArc(const Record& record, const DxfAffine& m, bool arc) {
  const DxfVec centre{Num(record, 10), Num(record, 20)};
  const Extended radius = Num(record, 40);
  // The span counter-clockwise, in (0, 360]: equal angles are a full circle.
  double a0 = 0, a1 = 360;
  Extended span = 360;
  if (arc) {
    a0 = StoreDouble(Num(record, 50));
    a1 = StoreDouble(Num(record, 51));
    span = DxfArcSpan(a0, a1);
  }
  if (!m.Similar()) {
    // Scaled unevenly: an ellipse, drawn as lines.
    const Extended start = DxfRadians(a0), sweep = DxfRadians(span);
    const Extended norm = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
    const std::size_t n = Pieces(sweep, radius * norm, record.line);
    scratch_.clear();
    for (std::size_t i = 0; i <= n; ++i) {
      const Extended t = start + sweep * i / n;
      scratch_.push_back(
          m.Apply({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)}));
    }
    return DrawChords(scratch_);
  }
  const DxfVec c = m.Apply(centre);
  const Extended r = radius * m.Scale();
  if (!(r < kDxfMostCoordinate)) return Report(F::OutOfRange, record.line);
  const double cx = Coordinate(c.x), cy = Coordinate(c.y), rr = DxfRound3(r);
  if (!(rr > 0)) return Report(F::ZeroRadius, record.line);
  // A circle clipped: arcs clockwise from its top, as it is cut whole.
  if (!arc && clip_ && ClippedArc(c, r, cx, cy, rr, 90, 360, true, record.line)) return;
  if (!arc) return CutCircle(cx, cy, rr);
  // The start angle seen from above; a mirror turns the arc the other way.
  const bool mirrored = m.Det() < 0;
  const Extended turn = std::atan2(m.c, m.a) * 180 / kDxfPi;
  const Extended start = mirrored ? turn - a0 : a0 + turn;
  if (clip_ && ClippedArc(c, r, cx, cy, rr, start, span, mirrored, record.line)) return;
  const ArcEnds ends = DxfArcPoints(cx, cy, rr, start, span, mirrored);
  if (CutsNothing(ends, ends.sx, ends.sy, record.line)) return;
  StartAt(ends.sx, ends.sy, 2);
  CutArc(cx, cy, rr, ends, mirrored, start, span, record.line);
}

void DxfFullReader::CutCircle(double cx, double cy, double r) {
  // As the classic reading states it: the centre's and the quarter points' texts.
  const Extended top = Checked(Extended{cy} + r);
  const Extended right = Checked(Extended{cx} + r);
  const Extended bottom = Checked(Extended{cy} - r);
  const Extended left = Checked(Extended{cx} - r);
  const FullCircle circle{{Number::Of(cx), Number::Of(cy)},     Number::Of(r),
                          {Number::Of(cx), Number::Of(top)},    {Number::Of(right), Number::Of(cy)},
                          {Number::Of(cx), Number::Of(bottom)}, {Number::Of(left), Number::Of(cy)}};
  StartAt(cx, DxfRound3(top), 0);
  writer_.CutCircle(circle);
}

bool DxfFullReader::CutsNothing(const ArcEnds& ends, double sx, double sy, std::size_t line) {
  if (ends.through || sx != ends.ex || sy != ends.ey) return false;
  NoteArcLeftOut(line);
  return true;
}

void DxfFullReader::NoteArcLeftOut(std::size_t line) {
  if (!arc_left_out_) findings_.sink().Report(kArcFindings[ArcFinding::CutsNothing].At(line));
  arc_left_out_ = true;
}

void DxfFullReader::CutArc(double cx, double cy, double r, const ArcEnds& ends, bool clockwise,
                           Extended start, Extended span, std::size_t line) {
  const Turn turn = clockwise ? Turn::Clockwise : Turn::CounterClockwise;
  const DxfArcSplit split =
      DxfQuarterSplit(cx, cy, r, start, span, clockwise, at_x_, at_y_, ends.ex, ends.ey);
  // A piece whose rounded ends are one point is left out (ops/arcs.h): never a G2/G3 from a
  // point to itself.
  double x0 = at_x_, y0 = at_y_;
  const auto piece = [&](double x, double y) {
    if (x == x0 && y == y0) return NoteArcLeftOut(line);
    writer_.ArcTo({turn, At(x, y), Number::Of(r), At(cx, cy), std::nullopt});
    x0 = x, y0 = y;
  };
  for (int k = 0; k + 1 < split.pieces; ++k) piece(split.x[k], split.y[k]);
  piece(ends.ex, ends.ey);
  at_x_ = ends.ex;
  at_y_ = ends.ey;
}

void DxfFullReader::ClippedSegment(DxfVec a, DxfVec b) {
  DxfClipSegment(*clip_, a, b, runs_);
  for (const auto& [u0, u1] : runs_) {
    const double x0 = Coordinate(a.x + u0 * (b.x - a.x)), y0 = Coordinate(a.y + u0 * (b.y - a.y));
    const double x1 = Coordinate(a.x + u1 * (b.x - a.x)), y1 = Coordinate(a.y + u1 * (b.y - a.y));
    if (x0 == x1 && y0 == y1 && !(u0 == 0 && u1 == 1)) continue;  // a cut piece of nothing
    StartAt(x0, y0, 0);
    CutTo(x1, y1);
  }
}

bool DxfFullReader::ClippedArc(DxfVec centre, Extended radius, double cx, double cy, double r,
                               Extended start, Extended span, bool clockwise, std::size_t line) {
  DxfClipArc(*clip_, centre, radius, start, span, clockwise, runs_);
  if (runs_.size() == 1 && runs_[0].first == 0 && runs_[0].second == 1) return false;
  const DxfClipRuns runs = runs_;
  const Extended sign = clockwise ? -1 : 1;
  for (const auto& [u0, u1] : runs) {
    const Extended from = start + sign * span * u0, through = span * (u1 - u0);
    const ArcEnds ends = DxfArcPoints(cx, cy, r, from, through, clockwise);
    if (CutsNothing(ends, ends.sx, ends.sy, line)) continue;
    StartAt(ends.sx, ends.sy, 2);
    CutArc(cx, cy, r, ends, clockwise, from, through, line);
  }
  return true;
}

std::size_t DxfFullReader::Pieces(Extended span, Extended second, std::size_t line) {
  const std::size_t n = DxfPieces(span, second, tolerance_, 1, kMostChords);
  if (n == kMostChords) Report(F::Coarse, line);
  return n;
}

void DxfFullReader::DrawChords(std::span<const DxfVec> points) {
  if (points.empty()) return;
  if (clip_) {
    for (std::size_t i = 1; i < points.size(); ++i) ClippedSegment(points[i - 1], points[i]);
    return;
  }
  StartAt(Coordinate(points[0].x), Coordinate(points[0].y), 0);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double x = Coordinate(points[i].x), y = Coordinate(points[i].y);
    if (x != at_x_ || y != at_y_ || i + 1 == points.size()) CutTo(x, y);
  }
}

// A bulge b from p to q: an arc of 4 atan(b), counter-clockwise where b > 0.
void DxfFullReader::DrawVertices(std::span<const DxfVec> points, std::span<const Extended> bulges,
                                 bool closed, const DxfAffine& m, std::size_t line) {
  const std::size_t n = points.size();
  if (n == 0) return;
  const std::size_t segments = closed ? n : n - 1;
  const bool similar = m.Similar(), mirrored = m.Det() < 0;
  for (std::size_t i = 0; i < segments; ++i) {
    const DxfVec p = points[i], q = points[(i + 1) % n];
    const DxfVec to = m.Apply(q);
    const double tx = Coordinate(to.x), ty = Coordinate(to.y);
    const Extended bulge = bulges[i];
    const Extended dx = q.x - p.x, dy = q.y - p.y;
    const Extended chord = std::hypot(dx, dy);
    const DxfVec from = m.Apply(p);
    const double fx = Coordinate(from.x), fy = Coordinate(from.y);
    // Too flat to be told from its chord: cut straight.
    if (bulge == 0 || !(chord > 0) || std::fabs(bulge) * chord / 2 < 1e-7L) {
      if (clip_) {
        ClippedSegment(from, to);
        continue;
      }
      StartAt(fx, fy, 0);
      CutTo(tx, ty);
      continue;
    }
    const Extended angle = 4 * std::atan(std::fabs(bulge));  // radians, in (0, 2 pi)
    const Extended radius = chord / (2 * std::fabs(std::sin(angle / 2)));
    const Extended h = radius * std::cos(angle / 2) * (bulge > 0 ? 1 : -1);
    const DxfVec centre{(p.x + q.x) / 2 - dy / chord * h, (p.y + q.y) / 2 + dx / chord * h};
    const Extended start = std::atan2(p.y - centre.y, p.x - centre.x) * 180 / kDxfPi;
    const Extended span = angle * 180 / kDxfPi;
    if (!(radius * (similar ? m.Scale() : 1) < kDxfMostCoordinate)) {
      Report(F::OutOfRange, line);
      at_depth_ = false;
      continue;
    }
    if (!similar && clip_) {
      // Unevenly scaled: chords, each clipped.
      const Extended sweep = angle * (bulge > 0 ? 1 : -1);
      const Extended norm = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
      const Extended t0 = DxfRadians(start);
      const std::size_t pieces = Pieces(angle, radius * norm, line);
      DxfVec last = from;
      for (std::size_t k = 1; k <= pieces; ++k) {
        const Extended t = t0 + sweep * k / pieces;
        const DxfVec point =
            k == pieces
                ? to
                : m.Apply({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
        ClippedSegment(last, point);
        last = point;
      }
      continue;
    }
    if (!clip_) StartAt(fx, fy, 0);
    if (!similar) {
      const Extended norm = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
      const Extended sweep = angle * (bulge > 0 ? 1 : -1);
      const Extended t0 = DxfRadians(start);
      const std::size_t pieces = Pieces(angle, radius * norm, line);
      for (std::size_t k = 1; k <= pieces; ++k) {
        const Extended t = t0 + sweep * k / pieces;
        const DxfVec point =
            k == pieces
                ? to
                : m.Apply({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
        CutTo(Coordinate(point.x), Coordinate(point.y));
      }
      continue;
    }
    const DxfVec c = m.Apply(centre);
    const double cx = Coordinate(c.x), cy = Coordinate(c.y), r = DxfRound3(radius * m.Scale());
    if (!(r > 0)) {
      Report(F::ZeroRadius, line);
      if (clip_) {
        ClippedSegment(from, to);
        continue;
      }
      CutTo(tx, ty);
      continue;
    }
    const bool clockwise = (bulge < 0) != mirrored;
    const Extended turn = std::atan2(m.c, m.a) * 180 / kDxfPi;
    const Extended world_start = mirrored ? turn - start : start + turn;
    if (clip_) {
      if (ClippedArc(c, radius * m.Scale(), cx, cy, r, world_start, span, clockwise, line))
        continue;
      StartAt(fx, fy, 0);
    }
    ArcEnds ends = DxfArcPoints(cx, cy, r, world_start, span, clockwise);
    // The ends are the vertices themselves, so that the path stays joined.
    ends.ex = tx;
    ends.ey = ty;
    if (CutsNothing(ends, fx, fy, line)) continue;  // the tool stays where it stands
    CutArc(cx, cy, r, ends, clockwise, world_start, span, line);
  }
}

void DxfFullReader::DrawLwPolyline(const Record& record, const DxfAffine& m) {
  std::vector<DxfVec> points;
  bulges_.clear();
  for (std::size_t i = 0; i < record.codes.size(); ++i) {
    const int code = record.codes[i];
    if (code == 10) {
      points.push_back({ParseNumber(record.Value(i)), 0});
      bulges_.push_back(0);
    } else if (code == 20 && !points.empty()) {
      points.back().y = ParseNumber(record.Value(i));
    } else if (code == 42 && !points.empty()) {
      bulges_.back() = ParseNumber(record.Value(i));
    }
  }
  DrawVertices(points, bulges_, (Int(record, 70) & 1) != 0, m, record.line);
}

void DxfFullReader::DrawPolyline(const Record& record, const Place& place) {
  const long long flags = Int(record, 70);
  if (flags & (16 | 64)) return NotMilled("POLYLINE (mesh)", record.line);
  std::vector<DxfVec> points;
  bulges_.clear();
  for (const Record& vertex : record.vertices) {
    const long long vertex_flags = Int(vertex, 70);
    if (vertex_flags & 16) continue;  // a spline's frame, not the curve
    points.push_back({Num(vertex, 10), Num(vertex, 20)});
    bulges_.push_back(Num(vertex, 42));
    if (Num(vertex, 30) != 0 && (flags & 8)) Report(F::Heights, vertex.line);
  }
  const bool closed = (flags & 1) != 0;
  if (flags & 8) {
    // A 3D polyline: lines in world coordinates, seen from above.
    std::fill(bulges_.begin(), bulges_.end(), 0);
    return DrawVertices(points, bulges_, closed, place.m, record.line);
  }
  DxfAffine ocs;
  if (!Plane(record, ocs)) return;
  Heights(record, {30});
  DrawVertices(points, bulges_, closed, ocs.Within(place.m), record.line);
}

void DxfFullReader::DrawEllipse(const Record& record, const Place& place) {
  const Extended nx = Num(record, 210), ny = Num(record, 220), nz = Num(record, 230, 1);
  if (DxfPlaneOf(nx, ny, nz) == DxfPlane::Tilted) return Report(F::Tilted, record.line);
  Heights(record, {30, 31});
  const DxfVec centre{Num(record, 10), Num(record, 20)};
  const DxfVec major{Num(record, 11), Num(record, 21)};
  const Extended ratio = Num(record, 40, 1);
  const Extended side = nz < 0 ? -1 : 1;
  const DxfVec minor{-major.y * ratio * side, major.x * ratio * side};
  const Extended t0 = Num(record, 41, 0);
  Extended sweep = Num(record, 42, 2 * kDxfPi) - t0;
  sweep = std::fmod(sweep, 2 * kDxfPi);
  if (sweep <= 1e-12L) sweep += 2 * kDxfPi;
  const DxfAffine& m = place.m;
  const Extended norm = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
  const Extended size = std::max(std::hypot(major.x, major.y), std::hypot(minor.x, minor.y));
  const std::size_t n = Pieces(sweep, size * norm, record.line);
  scratch_.clear();
  for (std::size_t i = 0; i <= n; ++i) {
    const Extended t = t0 + sweep * i / n;
    const Extended c = std::cos(t), s = std::sin(t);
    scratch_.push_back(
        m.Apply({centre.x + major.x * c + minor.x * s, centre.y + major.y * c + minor.y * s}));
  }
  DrawChords(scratch_);
}

void DxfFullReader::DrawSpline(const Record& record, const Place& place) {
  DxfSpline spline;
  spline.degree = static_cast<int>(Int(record, 71, 3));
  std::vector<DxfVec> fit;
  std::optional<DxfVec> start, end;
  for (std::size_t i = 0; i < record.codes.size(); ++i) {
    const int code = record.codes[i];
    if (code == 11) {
      fit.push_back({ParseNumber(record.Value(i)), 0});
    } else if (code == 21 && !fit.empty()) {
      fit.back().y = ParseNumber(record.Value(i));
    } else if (code == 12 || code == 13) {
      (code == 12 ? start : end) = DxfVec{ParseNumber(record.Value(i)), 0};
    } else if ((code == 22 && start) || (code == 23 && end)) {
      (code == 22 ? start : end)->y = ParseNumber(record.Value(i));
    } else if (code == 31 && ParseNumber(record.Value(i)) != 0) {
      Report(F::Heights, record.line);
    } else if (code == 40) {
      spline.knots.push_back(ParseNumber(record.Value(i)));
    } else if (code == 41) {
      spline.weights.push_back(ParseNumber(record.Value(i)));
    } else if (code == 10) {
      spline.points.push_back({ParseNumber(record.Value(i)), 0});
    } else if (code == 20 && !spline.points.empty()) {
      spline.points.back().y = ParseNumber(record.Value(i));
    } else if (code == 30 && ParseNumber(record.Value(i)) != 0) {
      Report(F::Heights, record.line);
    }
  }
  if (spline.points.empty() && !fit.empty()) {
    // Given by fit points only: the curve through them, its ends as stated or estimated.
    for (std::optional<DxfVec>* tangent : {&start, &end})
      if (*tangent && (*tangent)->x == 0 && (*tangent)->y == 0) tangent->reset();
    if (fit.size() > kMostChords) {
      // Beyond the chords a curve may have: the fit points joined, as it passes through them.
      Report(F::Coarse, record.line);
      scratch_.clear();
      for (const DxfVec& p : fit) scratch_.push_back(place.m.Apply(p));
      return DrawChords(scratch_);
    }
    if (!DxfFitSpline(std::move(fit), start, end, spline))
      return Report(F::SplineUnread, record.line);
    if (!start || !end) Report(F::SplineTangentsEstimated, record.line);
    // A closed one through distinct ends: its closing, a periodic curve, is not drawn.
    const DxfVec first = spline.points.front(), last = spline.points.back();
    if ((Int(record, 70) & 1) && (first.x != last.x || first.y != last.y))
      Report(F::SplineClosedOpen, record.line);
  }
  for (DxfVec& p : spline.points) p = place.m.Apply(p);
  if (!spline.Valid()) return Report(F::SplineUnread, record.line);
  scratch_.clear();
  if (!spline.Flatten(tolerance_, kMostChords, scratch_)) {
    // Beyond the chords a curve may have: a chord per knot span, no more than the file holds.
    Report(F::Coarse, record.line);
    scratch_.clear();
    const std::size_t p = static_cast<std::size_t>(spline.degree);
    for (std::size_t k = p; k <= spline.points.size(); ++k)
      if (k == p || spline.knots[k] > spline.knots[k - 1])
        scratch_.push_back(spline.At(spline.knots[k]));
  }
  DrawChords(scratch_);
}

// --- The end -------------------------------------------------------------------------------

void DxfFullReader::Finish() {
  EndRecord();
  FlushPolyline();
  // The entities held for their clipping boundaries, in their order.
  const std::vector<Record> held = std::move(held_);
  for (const Record& record : held) {
    if (entity_line_) *entity_line_ = record.line;
    Draw(record, Place{units_, {}, 0});
  }
  for (const auto& [handle, filter] : filters_)
    if (filter->on && !filter->used) Report(F::ClipNotApplied, filter->line);
  if (!not_milled_.empty()) {
    const std::string counts = DxfCounts(not_milled_);  // "3 TEXT, 1 HATCH"
    findings_.ReportEach(F::NotMilled, first_not_milled_line_, counts);
  }
  for (const std::string& layer : chosen_)
    if (!layers_.contains(layer)) Report(F::LayerUnknown, 0);
  if (!drew_) Report(F::NothingCut, 0);
}

}  // namespace velkaro
