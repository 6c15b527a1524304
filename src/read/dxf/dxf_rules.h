// The rules of a drawing that more than one DXF reading follows, each in one place: the classic
// reading (ClassicDxfReader), its check (DxfCheck), the full reading (DxfFullReader) and the
// layer list (DxfLayerNames) call these, so that what they compare cannot drift apart. Where the
// classic reading's dialect differs on purpose (its pi), the difference is named here.
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <string>
#include <string_view>

#include "core/numbers.h"

namespace velkaro {

// --- Numbers -------------------------------------------------------------------------------

// Beyond this a coordinate or radius is out of any machine's reach: the full reading stops with
// a message (or leaves a curve out), and the check says where the classic one does not.
inline constexpr Extended kDxfMostCoordinate = 1e9L;

// A coordinate or radius as every DXF reading writes it: rounded to 0.001, stored as a double.
inline double DxfRound3(Extended value) {
  return StoreDouble(RoundToPowerOfTen(-3, value));
}

// An arc's counter-clockwise span from `a0` to `a1` degrees, in (0, 360]: equal angles are a
// full circle.
inline Extended DxfArcSpan(double a0, double a1) {
  Extended span = std::fmod(Extended{a1} - a0, 360.0L);
  if (span <= 0) span += 360;
  return span;
}

// --- Arc points: the full reading's, and the classic dialect's -----------------------------

// Pi as exact as a long double holds it, and degrees to radians by it (the full reading).
inline constexpr Extended kDxfPi = std::numbers::pi_v<long double>;
inline Extended DxfRadians(Extended degrees) {
  return Checked(kDxfPi * degrees) / 180;
}

// An arc's ends as the full reading places them, each rounded to 0.001: from `start` degrees
// about the centre, `span` degrees (0, 360] either way round; beyond 180 degrees through its
// middle point too.
struct DxfArcEnds {
  double sx = 0, sy = 0, ex = 0, ey = 0, mx = 0, my = 0;
  bool through = false;
};
DxfArcEnds DxfArcPoints(double cx, double cy, double r, Extended start, Extended span,
                        bool clockwise);

// An arc of more than 90 degrees in pieces of at most 90 each, the full reading's R form: a
// controller rebuilds a piece's centre from its two ends and the radius, and a chord near 2R
// (or one far shorter than R) turns the ends' rounding into a centre far off. The inner ends
// split the span evenly, each the point of the 0.001 grid among the neighbours of its place
// whose pieces the controller rebuilds nearest the centre (a lattice search), where rounding
// alone leaves a centre up to 0.002 off; `pieces` is 1 for an arc of 90 degrees or less. The
// arc runs from (sx, sy), where the tool stands, to (ex, ey).
struct DxfArcSplit {
  int pieces = 1;
  double x[3] = {}, y[3] = {};
};
DxfArcSplit DxfQuarterSplit(double cx, double cy, double r, Extended start, Extended span,
                            bool clockwise, double sx, double sy, double ex, double ey);

// The classic reading's pi: five decimals, which place an arc's ends up to 0.001 mm and more off
// (the check's dxf.arc-ends).
inline constexpr Extended kClassicPi = 3.14159L;

// The classic reading's point at `degrees` on the circle about (cx, cy) of radius r: its pi,
// the multiplication first, each coordinate rounded to 0.001.
inline void ClassicArcPoint(double cx, double cy, double r, Extended degrees, double& x,
                            double& y) {
  const Extended radians = Checked(kClassicPi * degrees) / 180;
  x = DxfRound3(Checked(std::cos(radians) * r + cx));
  y = DxfRound3(Checked(std::sin(radians) * r + cy));
}

// --- Names, layers, planes -----------------------------------------------------------------

// A name as layer and block names compare: ASCII letters in upper case.
inline std::string DxfNameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// A LAYER record's 70 and 62 where it states none.
inline constexpr long long kDxfLayerFlags = 0;
inline constexpr long long kDxfLayerColour = 7;
// Whether a layer hides its entities: frozen (bit 1 of its 70) or switched off (a negative 62).
// A layer stated again takes its last state.
inline bool DxfLayerHidden(long long flags, long long colour) {
  return (flags & 1) != 0 || colour < 0;
}

// The plane of a 2D entity by its extrusion (210, 220, 230; (0,0,1) where it states none), by
// the arbitrary-axis rule, seen from above: as drawn (also a direction of no length), mirrored
// in X for (0,0,-1), or tilted out of the XY plane.
enum class DxfPlane { Flat, Mirrored, Tilted };
inline DxfPlane DxfPlaneOf(Extended nx, Extended ny, Extended nz) {
  const Extended length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0)) return DxfPlane::Flat;
  if (std::hypot(nx, ny) > 1e-9L * length) return DxfPlane::Tilted;
  return nz < 0 ? DxfPlane::Mirrored : DxfPlane::Flat;
}

// --- Units ---------------------------------------------------------------------------------

// The drawing's units, from the 70 of the header's $INSUNITS, or of $MEASUREMENT where that
// states none (0: inches, 1: millimetres).
struct DxfUnits {
  int insunits = -1;
  int measurement = -1;

  // Whether a header variable (its 9, without blanks) is one of the units'.
  static bool Names(std::string_view variable) {
    return variable == "$INSUNITS" || variable == "$MEASUREMENT";
  }
  // The 70 of `variable` (one that Names): beyond 999 either way it states nothing.
  void Take(std::string_view variable, Extended value) {
    const int n = std::fabs(value) < 1000 ? static_cast<int>(value) : -1;
    (variable == "$INSUNITS" ? insunits : measurement) = n;
  }
  // Millimetres a unit: 1 where neither says (millimetres are assumed).
  Extended Factor() const;
  // Whether either states the units.
  bool Stated() const;
};

// --- Kinds ---------------------------------------------------------------------------------

// Records of ENTITIES that neither reading cuts nor counts as left out: they belong to others.
inline bool DxfPassedOver(std::string_view type) {
  return type == "VIEWPORT" || type == "ATTDEF" || type == "SEQEND" || type == "VERTEX";
}

// An INSERT whose 66 is 1 is followed by its ATTRIB records and a SEQEND that ends them: they are
// its own, not entities of the drawing.
struct DxfAttributes {
  bool after_insert = false;  // the INSERT before said 66 1, and no other entity came since
  // Whether a record of ENTITIES (or a block) is an entity of its own.
  bool Takes(std::string_view type) {
    if (!after_insert) return true;
    if (type == "ATTRIB") return false;
    after_insert = false;
    return type != "SEQEND";
  }
};

// The detail of a finding that counts kinds: "2 SPLINE, 1 ELLIPSE", in the order of their names.
std::string DxfCounts(const std::map<std::string, std::size_t>& kinds);

// --- Sections ------------------------------------------------------------------------------

enum class DxfSection { None, Header, Tables, Blocks, Entities, Other };

// Where a drawing's group pairs stand, as the full reading walks them: a SECTION record opens a
// section named by the first pair after it where that pair's code is 2 (any other leaves it
// unnamed), and ENDSEC closes it.
class DxfSections {
 public:
  DxfSection section() const { return section_; }
  // Whether the next pair may name the section just opened.
  bool name_next() const { return name_next_; }

  // Whether a record's type (a code 0's value, without blanks) opens or closes a section.
  static bool Bounds(std::string_view type) { return type == "SECTION" || type == "ENDSEC"; }
  // A record's type: true where it opens or closes a section, which it takes.
  bool Record(std::string_view type) {
    if (type == "SECTION") {
      section_ = DxfSection::Other;
      name_next_ = true;
      return true;
    }
    if (type == "ENDSEC") {
      section_ = DxfSection::None;
      return true;
    }
    return false;
  }
  // A pair of another code, its value without blanks: true where it names the section.
  bool Name(int code, std::string_view value) {
    if (!name_next_) return false;
    name_next_ = false;
    if (code != 2) return false;
    section_ = value == "HEADER"     ? DxfSection::Header
               : value == "TABLES"   ? DxfSection::Tables
               : value == "BLOCKS"   ? DxfSection::Blocks
               : value == "ENTITIES" ? DxfSection::Entities
                                     : DxfSection::Other;
    return true;
  }
  // The section's name is no longer looked for (the check's, DxfCheck::StartKind).
  void Unnamed() { name_next_ = false; }

 private:
  DxfSection section_ = DxfSection::None;
  bool name_next_ = false;
};

}  // namespace velkaro
