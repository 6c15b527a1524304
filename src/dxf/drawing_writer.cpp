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
  output_.AppendEach("  0", "LINE", "  8", "0", " 10", x1, " 20", y1, " 30", " 0.0", " 11", x2,
                     " 21", y2, " 31", " 0.0");
}

void DxfDrawingWriter::AddCircle(Extended x, Extended y, Extended r) {
  AddCircle(FormatNumber(x), FormatNumber(y), FormatNumber(r));
}

void DxfDrawingWriter::AddCircle(std::string_view x, std::string_view y, std::string_view r) {
  output_.AppendEach("  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r);
}

void DxfDrawingWriter::EndDrawing() {
  output_.Append("  0");
  output_.Append("ENDSEC");
  output_.Append("  0");
  output_.Append("EOF");
}

}  // namespace velkaro
