#include "read/classic_excellon.h"

#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

ClassicExcellonReader::ClassicExcellonReader(Writer& writer, ClassicRules rules,
                                             ClassicCursor& cursor)
    : writer_(writer), rules_(rules), cursor_(cursor) {}

void ClassicExcellonReader::Read(const SourceLine& source) {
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
    c.x_text = SubText(line, p + 1, c.y_position - p - 1);
  }
  if (const auto p = LastScanned(line, 'C')) {
    diameter = true;
    diameter_text_ = SubText(line, p + 1, c.y_position - c.x_position - 1);
  }
  if (FirstChar(line) == 'T') {
    tool_select = true;
    tool_text_ = SubText(line, 2, c.y_position - c.x_position - 1);
  }
  if (FirstChar(line) == '%') body_ = true;

  const bool drawing = rules_ == ClassicRules::Drawing;
  if (diameter) {
    if (!drawing) {
      writer_.Announce({ordinal_++, diameter_text_});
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
