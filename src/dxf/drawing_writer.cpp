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
  LineList& o = output_;
  o.Append("  0");
  o.Append("LINE");
  o.Append("  8");
  o.Append("0");
  o.Append(" 10");
  o.Append(FormatNumber(x1));
  o.Append(" 20");
  o.Append(FormatNumber(y1));
  o.Append(" 30");
  o.Append(" 0.0");
  o.Append(" 11");
  o.Append(FormatNumber(x2));
  o.Append(" 21");
  o.Append(FormatNumber(y2));
  o.Append(" 31");
  o.Append(" 0.0");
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
