// The full reading of a DXF drawing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/findings.h"
#include "read/dxf/dxf_clip.h"
#include "read/dxf/dxf_curves.h"
#include "read/dxf/dxf_rules.h"
#include "read/reader.h"

namespace velkaro {

// The full reading's findings, in the order of its table (dxf_full.cpp).
enum class DxfFullFinding : unsigned {
  UnitsAssumed,
  UnitsConverted,
  NotMilled,
  PaperSpace,
  Hidden,
  LayerUnknown,
  Tilted,
  Heights,
  ZeroRadius,
  BlockUnknown,
  BlockRecursive,
  TooManyCopies,
  SplineUnread,
  SplineTangentsEstimated,
  SplineClosedOpen,
  OutOfRange,
  Coarse,
  NothingCut,
  ClipNotApplied,
  Clipped,
  Count,  // not a finding: how many there are
};
inline constexpr std::size_t kDxfFullFindings = static_cast<std::size_t>(DxfFullFinding::Count);

// Reads an ASCII drawing of any release from R12 to 2018 as its maker means it and reports it
// in millimetres in the classic reading's layout (ClassicDxfReader): a LINE is cut from its
// start to its end, a CIRCLE whole and clockwise from its top point, an ARC from its start
// (through its middle point beyond 180 degrees) with the classic travel's indent; every
// coordinate and radius rounded to 0.001 and written as a plain decimal.
//
// What it reads:
//  - group codes as integers whatever their padding, values without surrounding blanks;
//  - LINE, CIRCLE, ARC; LWPOLYLINE and 2D POLYLINE, open or closed, a bulge as an arc either
//    way round; ELLIPSE and SPLINE (rational too) as lines within `tolerance`; 3D
//    POLYLINE as lines seen from above;
//  - INSERT of blocks, nested, with scale (a negative one mirrors and turns arcs the other way),
//    rotation, rows and columns; a block's entities on layer 0 take the layer of their INSERT;
//  - an INSERT's clipping boundary (XCLIP: ACAD_FILTER, SPATIAL_FILTER with clipping on), a
//    rectangle or a polygon, nested too: only what lies inside is cut, arcs as arcs; one it
//    cannot apply (inverted, front or back planes, off the plane) is a warning, the block whole;
//  - the object coordinate system of 2D entities by the arbitrary-axis rule: an extrusion
//    (0,0,-1) mirrors; anything not parallel to the XY plane is left out, with a finding;
//    heights are dropped, with a finding;
//  - units from $INSUNITS, or $MEASUREMENT where it states none, converted to millimetres;
//    millimetres with a finding where neither says;
//  - paper space, invisible entities and entities on frozen or switched-off layers are left
//    out; `layers` (by name, any case) chooses the layers to cut;
//  - POINT, TEXT, MTEXT, HATCH, DIMENSION and every other kind are not milled: one finding at
//    the end counts them by kind.
// Each path (a line, a circle, an arc, a whole polyline, a curve's chords) starts with a lift,
// a travel and a plunge unless the tool already stands at its start at depth. A circle or arc
// whose radius rounds to nothing is left out with a finding, never written as R0; so is an arc
// whose rounded ends are one point (ops/arcs.h).
//
// Hostile drawings end in a result or a message: a block that inserts itself, nesting beyond
// 64 blocks and arrays beyond 100,000 copies are left out with a finding; blocks expanding
// to more than 2,000,000 entities, and numbers beyond 10^9 mm, stop with a message.
class DxfFullReader final : public DirectReader<DxfFullReader> {
 public:
  // `tolerance` in millimetres; `layers` the layers to cut, every layer where empty.
  DxfFullReader(Writer& writer, FindingSink& findings, Extended tolerance,
                std::vector<std::string> layers);
  ~DxfFullReader() override;
  void Read(const SourceLine& line) override;
  void Finish() override;
  // Where each entity's line (an INSERT's for what it places) is written before its
  // operations (ReaderLink::entity_line).
  void TellEntityLines(std::size_t* entity_line) { entity_line_ = entity_line; }

  // One entity's group pairs, the values copied.
  struct Record {
    std::string type;
    std::size_t line = 0;
    std::vector<int> codes;
    std::vector<std::size_t> ends;  // of each value in `text`
    std::string text;
    std::vector<Record> vertices;  // a POLYLINE's VERTEX records
    std::string_view Value(std::size_t i) const {
      const std::size_t begin = i == 0 ? 0 : ends[i - 1];
      return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void Clear() {
      type.clear();
      codes.clear();
      ends.clear();
      text.clear();
      vertices.clear();
    }
  };

 private:
  struct Block;
  struct Place;
  struct Filter;
  class Path;

  using ArcEnds = DxfArcEnds;

  // Out of the line loop: DirectReader flattens Read, and drawing a block recurses.
  [[noreturn, gnu::noinline]] static void NotAGroupCode(std::string_view text);
  [[gnu::noinline]] void Pair(int code, std::string_view value, std::size_t line);
  void EndRecord();
  void TakeEntity(Record& record);
  void FlushPolyline();
  void Deliver(const Record& record);
  // Clipping is rare: out of line and cold, so that the usual entities' code stays as it is.
  [[gnu::cold, gnu::noinline]] void TakeObject(const Record& record);
  [[gnu::cold, gnu::noinline]] const DxfClipRegion* ClipOf(const Record& insert, const DxfAffine& m,
                                                           const DxfClipRegion* outer,
                                                           DxfClipRegion& region);
  // The parts of a segment or arc inside the clipping boundary in force (clip_), drawn.
  [[gnu::cold, gnu::noinline]] void ClippedSegment(DxfVec a, DxfVec b);
  // False where the whole arc lies inside: the caller cuts it as it would unclipped.
  [[gnu::cold, gnu::noinline]] bool ClippedArc(DxfVec centre, Extended radius, double cx, double cy,
                                               double r, Extended start, Extended span,
                                               bool clockwise, std::size_t line);
  DxfAffine Units(std::size_t line);

  void Draw(const Record& record, const Place& place);
  void DrawInsert(const Record& record, const Place& place, const std::string& layer);
  void DrawLine(const Record& record, const Place& place);
  void DrawCircleOrArc(const Record& record, const DxfAffine& m, bool arc);
  void DrawLwPolyline(const Record& record, const DxfAffine& m);
  void DrawPolyline(const Record& record, const Place& place);
  void DrawEllipse(const Record& record, const Place& place);
  void DrawSpline(const Record& record, const Place& place);
  void DrawVertices(std::span<const DxfVec> points, std::span<const Extended> bulges, bool closed,
                    const DxfAffine& m, std::size_t line);
  void DrawChords(std::span<const DxfVec> points);
  bool Visible(const Record& record, const Place& place, std::string& layer);
  bool Chosen(const std::string& layer) const;
  bool Plane(const Record& record, DxfAffine& ocs);
  void Heights(const Record& record, std::initializer_list<int> codes);
  void Report(DxfFullFinding which, std::size_t line);  // once each, at its first line
  void NotMilled(std::string_view type, std::size_t line);
  std::size_t Pieces(Extended span, Extended second, std::size_t line);

  // The tool's way: a path travels to its start only where the tool does not stand there at
  // depth already. Coordinates are rounded to 0.001 first (Coordinate).
  double Coordinate(Extended value);
  void StartAt(double x, double y, int indent);
  void CutTo(double x, double y);
  void CutCircle(double cx, double cy, double r);
  void CutArc(double cx, double cy, double r, const ArcEnds& ends, bool clockwise, Extended start,
              Extended span, std::size_t line);
  // Whether an arc from (sx, sy) to its end cuts nothing the program can state (ops/arcs.h):
  // its rounded ends are one point and it has no middle point; the note is said once.
  bool CutsNothing(const ArcEnds& ends, double sx, double sy, std::size_t line);
  void NoteArcLeftOut(std::size_t line);

  Writer& writer_;
  std::size_t* entity_line_ = nullptr;
  FindingsOnce<DxfFullFinding, kDxfFullFindings> findings_;
  bool arc_left_out_ = false;  // an arc cutting nothing was noted (ops/arcs.h)
  Extended tolerance_;

  // The pair being read.
  bool expect_code_ = true;
  int code_ = 0;
  std::size_t code_line_ = 0;
  bool first_line_ = true;
  bool ended_ = false;  // after EOF

  // Where the reading stands.
  DxfSections sections_;
  std::string header_variable_;
  Record record_;
  bool in_record_ = false;
  std::unique_ptr<Record> polyline_;  // a POLYLINE gathering its vertices
  DxfAttributes attributes_;          // an INSERT's
  std::string block_name_;
  Block* block_ = nullptr;
  std::map<std::string, std::unique_ptr<Block>> blocks_;

  // What the drawing states.
  DxfUnits units_stated_;
  bool units_known_ = false;
  DxfAffine units_;
  struct Layer {
    bool hidden = false;  // frozen or switched off
  };
  std::map<std::string, Layer> layers_;  // by upper-case name
  std::vector<std::string> chosen_;      // upper case

  // The tool.
  bool at_depth_ = false;
  double at_x_ = 0, at_y_ = 0;
  bool drew_ = false;
  std::size_t block_draws_ = 0;

  // The counts of entities left out.
  std::map<std::string, std::size_t> not_milled_;
  std::size_t first_not_milled_line_ = 0;
  std::vector<DxfVec> scratch_;
  std::vector<Extended> bulges_;
  std::vector<const Block*> inserting_;  // the blocks being drawn, outermost first

  // Clipping boundaries stand in OBJECTS, after the entities: from the first INSERT that may be
  // clipped on, the entities are held and drawn in their order once the objects are read.
  bool insert_dictionaries_in_blocks_ = false;
  bool holding_ = false;
  std::vector<Record> held_;
  std::map<std::string, std::string> filter_links_;  // dictionary handle + entry name: handle
  std::map<std::string, std::unique_ptr<Filter>> filters_;  // SPATIAL_FILTER by handle
  const DxfClipRegion* clip_ = nullptr;                     // in force while drawing
  DxfClipRuns runs_;
};

// The full reading's finding ids (DxfFindingIds has every DXF reading's).
std::span<const std::string_view> DxfFullFindingIds();

}  // namespace velkaro
