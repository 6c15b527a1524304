#include "dxf/drawing_writer.h"

#include <string_view>

namespace velkaro {

namespace {
// Z is " 0.0" in the header and in LINEs but "0.0" in CIRCLEs: readers of these drawings
// rely on the exact texts.
constexpr std::string_view kHeader[] = {
    "  0", "SECTION",  "  2",  "HEADER",       "  9",  "$ACADVER",     "  1",  "AC1009",
    "  9", "$EXTMIN",  " 10",  " 0.0",         " 20",  " 0.0",         " 30",  " 0.0",
    "  9", "$EXTMAX",  " 10",  "300.00000000", " 20",  "300.00000000", " 30",  " 0.0",
    "  0", "ENDSEC",   "  0",  "SECTION",      "  2",  "ENTITIES",
};
}  // namespace

void DxfDrawingWriter::BeginDrawing() {
  output_.clear();
  for (const std::string_view line : kHeader) output_.Append(line);
}

NumberText DxfDrawingWriter::Format(Extended value, Extended last, const NumberText& last_text) const {
  // Equal values have equal texts (both zeros give "0"); a NaN equals nothing and is formatted.
  return has_last_ && value == last ? last_text : FormatNumber(value);
}

void DxfDrawingWriter::AddLine(Extended x1, Extended y1, Extended x2, Extended y2) {
  const NumberText x1_text = Format(x1, last_x_, last_x_text_);
  const NumberText y1_text = Format(y1, last_y_, last_y_text_);
  const NumberText x2_text = FormatNumber(x2);
  const NumberText y2_text = FormatNumber(y2);
  LineList& o = output_;
  o.Append("  0");
  o.Append("LINE");
  o.Append("  8");
  o.Append("0");
  o.Append(" 10");
  o.Append(x1_text);
  o.Append(" 20");
  o.Append(y1_text);
  o.Append(" 30");
  o.Append(" 0.0");
  o.Append(" 11");
  o.Append(x2_text);
  o.Append(" 21");
  o.Append(y2_text);
  o.Append(" 31");
  o.Append(" 0.0");
  has_last_ = true;
  last_x_ = x2;
  last_y_ = y2;
  last_x_text_ = x2_text;
  last_y_text_ = y2_text;
}

void DxfDrawingWriter::AddCircle(Extended x, Extended y, Extended r) {
  LineList& o = output_;
  o.Append("  0");
  o.Append("CIRCLE");
  o.Append("  8");
  o.Append("0");
  o.Append(" 10");
  o.Append(FormatNumber(x));
  o.Append(" 20");
  o.Append(FormatNumber(y));
  o.Append(" 30");
  o.Append("0.0");
  o.Append(" 40");
  o.Append(FormatNumber(r));
}

void DxfDrawingWriter::EndDrawing() {
  output_.Append("  0");
  output_.Append("ENDSEC");
  output_.Append("  0");
  output_.Append("EOF");
}

}  // namespace velkaro
