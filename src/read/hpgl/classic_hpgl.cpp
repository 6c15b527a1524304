#include "read/hpgl/classic_hpgl.h"

#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

ClassicHpglReader::ClassicHpglReader(Writer& writer, ClassicRules rules, ClassicCursor& cursor)
    : writer_(writer), rules_(rules), cursor_(cursor) {}

void ClassicHpglReader::Read(const SourceLine& source) {
  const std::string_view line = source.text;
  ClassicCursor& c = cursor_;
  const bool program = rules_ == ClassicRules::Program;

  long long down = 0, up = 0;
  if (program) {
    if (const auto p = LastScanned(line, ';')) semicolon_position_ = p;
  } else {
    // Any "D" wins over a "U"; the pen is set before the coordinates are cut.
    if (Scanned(line, 'U')) pen_down_ = false;
    if (Scanned(line, 'D')) pen_down_ = true;
  }
  if (const auto p = LastScanned(line, ',')) {
    c.y_position = p;
    const std::string_view y = SubText(line, p + 1, program ? semicolon_position_ - p - 1 : -1);
    c.y_text = SubText(y, 1, static_cast<long long>(y.size()) - 1);  // drops the terminator
  }
  const auto a = LastScanned(line, 'A');
  if (a) {
    c.x_position = a;
    c.x_text = SubText(line, a + 1, c.y_position - a - 1);
  }
  if (program) {
    // The last "D" or "U" of the line decides the pen.
    down = LastScanned(line, 'D');
    up = LastScanned(line, 'U');
    if (down || up) pen_down_ = down > up;
  }

  if (a || !program) {
    const NumberText x = FormatPlotterMillimetres(c.x_text);
    const NumberText y = FormatPlotterMillimetres(c.y_text);
    const Point to{Number::Written(x), Number::Written(y)};
    if (pen_down_) {
      writer_.CutTo({to});
    } else {
      writer_.TravelTo({to});
    }
  }
  if (down) writer_.Plunge();
  if (up) writer_.Lift();
}

}  // namespace velkaro
