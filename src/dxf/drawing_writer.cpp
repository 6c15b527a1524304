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

void DxfDrawingWriter::AddLine(Extended x1, Extended y1, Extended x2, Extended y2) {
  AddLine(FormatNumber(x1), FormatNumber(y1), FormatNumber(x2), FormatNumber(y2));
}

void DxfDrawingWriter::AddLine(std::string_view x1, std::string_view y1, std::string_view x2,
                               std::string_view y2) {
  LineList& o = output_;
  o.Append("  0");
  o.Append("LINE");
  o.Append("  8");
  o.Append("0");
  o.Append(" 10");
  o.Append(x1);
  o.Append(" 20");
  o.Append(y1);
  o.Append(" 30");
  o.Append(" 0.0");
  o.Append(" 11");
  o.Append(x2);
  o.Append(" 21");
  o.Append(y2);
  o.Append(" 31");
  o.Append(" 0.0");
}

void DxfDrawingWriter::AddCircle(Extended x, Extended y, Extended r) {
  AddCircle(FormatNumber(x), FormatNumber(y), FormatNumber(r));
}

void DxfDrawingWriter::AddCircle(std::string_view x, std::string_view y, std::string_view r) {
  LineList& o = output_;
  o.Append("  0");
  o.Append("CIRCLE");
  o.Append("  8");
  o.Append("0");
  o.Append(" 10");
  o.Append(x);
  o.Append(" 20");
  o.Append(y);
  o.Append(" 30");
  o.Append("0.0");
  o.Append(" 40");
  o.Append(r);
}

void DxfDrawingWriter::EndDrawing() {
  output_.Append("  0");
  output_.Append("ENDSEC");
  output_.Append("  0");
  output_.Append("EOF");
}

}  // namespace velkaro
