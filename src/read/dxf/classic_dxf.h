// The classic reading of a DXF drawing (AutoCAD 2000 text layout).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "read/reader.h"

namespace velkaro {

// Recognises lines only by their whole, exact text ("ENTITIES", "LINE", " 10", ...). Inside the
// ENTITIES section, LINE, CIRCLE and ARC each raise a flag that stays on until the entity's
// completing group code (" 21", " 40", " 51"); a group code takes the next line as its value
// without skipping it. Coordinates and radii are rounded to 0.001, angles are not.
//
// A LINE travels to its start unless the tool stands there, then cuts to its end. A CIRCLE is
// cut whole, clockwise from its top point; an ARC counter-clockwise from its start, through its
// middle point when it spans more than 180 degrees (a full circle when both angles are equal),
// since a positive R word alone makes the controller take the short way. Both begin with a
// travel, after which the tool stands at the top point or the arc's end. An arc of 180 degrees
// or less whose rounded ends are one point is left out, with the note of ops/arcs.h where
// `findings` is given.
class ClassicDxfReader final : public DirectReader<ClassicDxfReader> {
 public:
  // `entity_line`: where each entity's line is written before its operations, when given.
  explicit ClassicDxfReader(Writer& writer, FindingSink* findings = nullptr,
                            std::size_t* entity_line = nullptr)
      : writer_(writer), findings_(findings), entity_line_(entity_line) {}
  void Read(const SourceLine& line) override;

 private:
  void CompleteLine();
  void CompleteCircle();
  void CompleteArc();
  void TravelTo(const Point& to, int indent);  // lift, travel, plunge

  Writer& writer_;
  FindingSink* findings_;
  std::size_t* entity_line_;
  std::size_t line_line_ = 0, circle_line_ = 0;  // where the line or circle being read starts
  bool arc_left_out_ = false;                    // the note said once
  std::size_t arc_line_ = 0;                     // where the arc being read starts
  bool in_entities_ = false;
  bool in_line_ = false;
  bool in_circle_ = false;
  bool in_arc_ = false;
  // Value texts by group code; 10, 20 and 40 are shared by every entity kind.
  std::string v10_, v20_, v11_, v21_, v40_, v50_, v51_;
  double previous_x_ = 0;
  double previous_y_ = 0;
};

// The number of a text written as a group code is compared with, " 10" to " 51": exactly a blank
// and two digits; -1 for any other text.
inline int ClassicDxfGroupCode(std::string_view text) {
  if (text.size() != 3 || text[0] != ' ') return -1;
  const unsigned tens = static_cast<unsigned char>(text[1]) - '0';
  const unsigned ones = static_cast<unsigned char>(text[2]) - '0';
  return tens < 10 && ones < 10 ? static_cast<int>(tens * 10 + ones) : -1;
}

// In the header, so that a check's line loop (CheckedReader) inlines it too.
inline void ClassicDxfReader::Read(const SourceLine& source) {
  const std::string_view line = source.text;
  // Every text looked for has 3, 4, 6 or 8 characters (ClassicDxfWordLength, spelt out here as
  // this loop is fastest with it: bench/micro row BM_WriteProgram_Dxf_WithoutCheck): a line of
  // another length (a handle, a name, a value: most lines of a drawing) changes nothing.
  const std::size_t n = line.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return;
  if (line == "ENTITIES") in_entities_ = true;
  if (line == "ENDSEC") in_entities_ = false;
  if (!in_entities_) return;
  if (line == "LINE") {
    in_line_ = true;
    line_line_ = source.index;
  }
  if (line == "CIRCLE") {
    in_circle_ = true;
    circle_line_ = source.index;
  }
  if (line == "ARC") {
    in_arc_ = true;
    arc_line_ = source.index;
  }
  int code = ClassicDxfGroupCode(line);
  if (code < 0) return;

  // A matched group code turns the current text into its value, the text of the next line; the
  // later comparisons of this step then see that value.
  auto take = [&](int wanted, std::string& value) {
    if (code != wanted) return false;
    const std::string_view next = source.next();
    value = next;
    code = ClassicDxfGroupCode(next);
    return true;
  };
  if (in_line_) {
    take(10, v10_);
    take(20, v20_);
    take(11, v11_);
    if (take(21, v21_)) CompleteLine();
  }
  if (in_circle_) {
    take(10, v10_);
    take(20, v20_);
    if (take(40, v40_)) CompleteCircle();
  }
  if (in_arc_) {
    take(10, v10_);
    take(20, v20_);
    take(40, v40_);
    take(50, v50_);
    if (take(51, v51_)) CompleteArc();
  }
}

// The classic reading's keywords, the one statement of them that its check (DxfCheck) follows.
// Whether a text's length is one of the words' (3, 4, 6 or 8 characters: most lines of a drawing,
// handles, names and values, are passed by their length alone).
constexpr bool ClassicDxfWordLength(std::size_t n) {
  return n == 3 || n == 4 || n == 6 || n == 8;
}
// The same as bits by length, for a loop that tests it beside others (the check's): bit n for
// length n, up to 8.
inline constexpr unsigned kClassicDxfWordLengths = [] {
  unsigned lengths = 0;
  for (unsigned n = 0; n < 9; ++n)
    if (ClassicDxfWordLength(n)) lengths |= 1u << n;
  return lengths;
}();
// Whether the text is a word it reacts to wherever it stands: a group code " dd", a section's
// bounds, or an entity it cuts.
inline bool ClassicDxfWord(std::string_view t) {
  switch (t.size()) {
    case 3:
      // A group code " dd", as ClassicDxfGroupCode reads it, or an arc.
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
// Whether it keeps the value of a group code " dd" (the codes Read takes).
constexpr bool ClassicDxfKeeps(unsigned code) {
  return code == 10 || code == 20 || code == 11 || code == 21 || code == 40 || code == 50 ||
         code == 51;
}

}  // namespace velkaro
