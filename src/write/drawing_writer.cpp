#include "write/drawing_writer.h"

#include <cstring>
#include <string_view>

namespace velkaro {

namespace {

// Z is " 0.0" in the header and in LINEs but "0.0" in CIRCLEs: readers of these drawings
// rely on the exact texts.
constexpr std::string_view kHeader[] = {
    "  0", "SECTION", "  2", "HEADER",       "  9", "$ACADVER",     "  1", "AC1009",
    "  9", "$EXTMIN", " 10", " 0.0",         " 20", " 0.0",         " 30", " 0.0",
    "  9", "$EXTMAX", " 10", "300.00000000", " 20", "300.00000000", " 30", " 0.0",
    "  0", "ENDSEC",  "  0", "SECTION",      "  2", "ENTITIES",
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

namespace {
[[gnu::noinline]] void KeepFormatted(Extended value, NumberText& kept) {
  const NumberText formatted = FormatNumber(value);
  kept = formatted;
}
}  // namespace

void DrawingWriter::Keep(const Number& n, NumberText& kept) {
  const std::string_view text = n.text();
  if (!n.written() || text.size() > kept.chars.size()) [[unlikely]] {
    KeepFormatted(n.value(), kept);
    return;
  }
  // Two overlapping moves of a fixed length, where a library copy of a length known only here
  // costs a call: a plot's pen-down line keeps two texts.
  char* to = kept.chars.data();
  const char* from = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size != 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
  kept.size = static_cast<std::uint8_t>(size);
}

void DrawingWriter::Drill(const DrillHit& hit) {
  const Extended radius = hit.diameter ? hit.diameter->value() / 2 : 0;
  AddCircle(TextOf(hit.at.x, rooms_[0]), TextOf(hit.at.y, rooms_[1]), FormatNumber(radius));
}

void DrawingWriter::TravelTo(const Travel& travel) {
  Keep(travel.to.x, current_x_);
  Keep(travel.to.y, current_y_);
}

void DrawingWriter::CutTo(const Cut& cut) {
  const std::string_view x = TextOf(cut.to.x, rooms_[0]);
  const std::string_view y = TextOf(cut.to.y, rooms_[1]);
  AddLine(current_x_, current_y_, x, y);
  Keep(cut.to.x, current_x_);
  Keep(cut.to.y, current_y_);
}

void DrawingWriter::AddLine(std::string_view x1, std::string_view y1, std::string_view x2,
                            std::string_view y2) {
  out_.AppendEach("  0", "LINE", "  8", "0", " 10", x1, " 20", y1, " 30", " 0.0", " 11", x2, " 21",
                  y2, " 31", " 0.0");
}

void DrawingWriter::AddCircle(std::string_view x, std::string_view y, std::string_view r) {
  out_.AppendEach("  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r);
}

}  // namespace velkaro
