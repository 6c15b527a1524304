#include "write/drawing_writer.h"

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

void DrawingWriter::Begin() {
  for (const std::string_view line : kHeader) out_.Append(line);
  current_x_ = current_y_ = FormatNumber(0);
}

void DrawingWriter::End() {
  out_.Append("  0");
  out_.Append("ENDSEC");
  out_.Append("  0");
  out_.Append("EOF");
}

void DrawingWriter::Drill(const DrillHit& hit) {
  const Extended radius = hit.diameter ? hit.diameter->value() / 2 : 0;
  AddCircle(hit.at.x.Formatted(), hit.at.y.Formatted(), FormatNumber(radius));
}

void DrawingWriter::TravelTo(const Travel& travel) {
  current_x_ = travel.to.x.Formatted();
  current_y_ = travel.to.y.Formatted();
}

void DrawingWriter::CutTo(const Cut& cut) {
  const NumberText x = cut.to.x.Formatted();
  const NumberText y = cut.to.y.Formatted();
  AddLine(current_x_, current_y_, x, y);
  current_x_ = x;
  current_y_ = y;
}

void DrawingWriter::AddLine(std::string_view x1, std::string_view y1, std::string_view x2,
                            std::string_view y2) {
  out_.AppendEach("  0", "LINE", "  8", "0", " 10", x1, " 20", y1, " 30", " 0.0", " 11", x2,
                  " 21", y2, " 31", " 0.0");
}

void DrawingWriter::AddCircle(std::string_view x, std::string_view y, std::string_view r) {
  out_.AppendEach("  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r);
}

}  // namespace velkaro
