// The classic reading of an Excellon drill file.
#pragma once

#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "read/classic_scan.h"
#include "read/reader.h"

namespace velkaro {

// Knows Excellon only through five characters: "Y", "X" and "C" found by scans, a leading "T"
// and a leading "%". The text after the last "Y" is the Y coordinate, the text between the last
// "X" and that "Y" the X coordinate (positions carry over from earlier lines), and every
// coordinate is an integer count of thousandths (three implied decimals), written as such.
//
// Each line, in this order:
//  - a "C" announces a drill: its text (cut like the X text) is the diameter, announced with an
//    ordinal counting from 1 (Program rules); or, unless it is "H" (INCH names no diameter),
//    read as a number into the next entry of the tool table (Drawing rules);
//  - nothing more until the first line that starts with "%";
//  - a leading "T" changes the tool: its text runs from the second character for as many
//    characters as the X text had, copied verbatim (Program) or read as an integer (Drawing);
//  - an "X" or a "Y" drills a hole at both texts, X read first; under Drawing rules with the
//    diameter of table entry `tool` where there is one.
class ClassicExcellonReader final : public DirectReader<ClassicExcellonReader> {
 public:
  ClassicExcellonReader(Writer& writer, ClassicRules rules, ClassicCursor& cursor);
  void Read(const SourceLine& line) override;

  // Drawing rules: the diameter the next hole is drawn with (0 where none was read for the
  // tool), for the check beside this reading.
  double DrawingDiameter() const {
    const bool known = tool_ >= 1 && static_cast<std::size_t>(tool_) <= diameters_.size();
    return known ? diameters_[tool_ - 1] : 0;
  }

  // The classic width rule, its one home (the check judges the usual lines by it): a text is
  // taken for as many characters as lie between `from` and the last Y (SubText's count: the
  // X text from its X; the C and T texts from the last X), and it loses characters where that
  // width is less than its length (0 leaves none; a negative width takes the rest of the line).
  static constexpr long long CutWidth(long long from, long long y_position) {
    return y_position - from - 1;
  }
  static constexpr bool CutsShort(long long width, long long length) {
    return width >= 0 && width < length;
  }

  // The tool a line such as "T1C0.8" defines: the digits after its leading "T", at most six
  // (the program's texts do not depend on it; a writer that names the tool at a pause does).
  static std::optional<int> DefinedTool(std::string_view line) {
    if (FirstChar(line) != 'T') return std::nullopt;
    int tool = 0;
    std::size_t i = 1;
    for (; i < line.size() && i < 7 && line[i] >= '0' && line[i] <= '9'; ++i)
      tool = tool * 10 + (line[i] - '0');
    return i > 1 ? std::optional<int>(tool) : std::nullopt;
  }

 private:
  Writer& writer_;
  ClassicRules rules_;
  ClassicCursor& cursor_;
  std::string diameter_text_;
  std::string tool_text_;
  int ordinal_ = 1;
  bool body_ = false;              // from the "%" line on
  std::vector<double> diameters_;  // Drawing: the k-th diameter read is entry k
  int tool_ = 0;                   // Drawing: the tool number read last
};

inline void ClassicExcellonReader::Read(const SourceLine& source) {
  const std::string_view line = source.text;
  ClassicCursor& c = cursor_;
  bool coordinates = false;
  bool tool_select = false;
  bool diameter = false;

  // Only the last match of each scan counts, and a scan never sees the line's last character.
  if (const auto p = LastScanned(line, 'Y')) {
    coordinates = true;
    c.y_position = p;
    c.y_text = SubText(line, p + 1, -1);
  }
  if (const auto p = LastScanned(line, 'X')) {
    coordinates = true;
    c.x_position = p;
    c.x_text = SubText(line, p + 1, CutWidth(p, c.y_position));
  }
  if (const auto p = LastScanned(line, 'C')) {
    diameter = true;
    diameter_text_ = SubText(line, p + 1, CutWidth(c.x_position, c.y_position));
  }
  if (FirstChar(line) == 'T') {
    tool_select = true;
    tool_text_ = SubText(line, 2, CutWidth(c.x_position, c.y_position));
  }
  if (FirstChar(line) == '%') body_ = true;

  const bool drawing = rules_ == ClassicRules::Drawing;
  if (diameter) {
    if (!drawing) {
      writer_.Announce({ordinal_++, diameter_text_, DefinedTool(line)});
    } else if (diameter_text_ != "H") {  // INCH names no diameter
      diameters_.push_back(StoreDouble(ParseNumber(diameter_text_)));
    }
  }
  if (!body_) return;
  if (tool_select) {
    if (drawing) tool_ = ParseInteger(tool_text_);
    writer_.ChangeTool({tool_text_, drawing ? std::optional<int>(tool_) : std::nullopt});
  }
  if (coordinates) {
    // Both coordinates are read, X first, before the hole is reported.
    const NumberText x = FormatThousandths(c.x_text);
    const NumberText y = FormatThousandths(c.y_text);
    DrillHit hit{{Number::Written(x), Number::Written(y)}, std::nullopt};
    if (drawing) {
      // A tool without a diameter read for it (0, negative, or beyond the table) has none.
      const bool known = tool_ >= 1 && static_cast<std::size_t>(tool_) <= diameters_.size();
      hit.diameter = Number::Of(known ? diameters_[tool_ - 1] : 0);
    }
    writer_.Drill(hit);
  }
}

}  // namespace velkaro
