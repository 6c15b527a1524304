#include "read/hpgl/classic_hpgl.h"

#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

ClassicHpglReader::ClassicHpglReader(Writer& writer, ClassicRules rules, ClassicCursor& cursor)
    : writer_(writer), rules_(rules), cursor_(cursor) {}

void ClassicHpglReader::Read(const SourceLine& source) {
  if (rules_ == ClassicRules::Program) {
    ReadBy<ClassicRules::Program>(source.text);
  } else {
    ReadBy<ClassicRules::Drawing>(source.text);
  }
}

template <ClassicRules kRules>
void ClassicHpglReader::ReadBy(std::string_view line) {
  const hpgl::ClassicScan::Found found = scan_.Line<kRules>(line, cursor_);
  if (found.a || kRules == ClassicRules::Drawing) {
    const NumberText x = FormatPlotterMillimetres(cursor_.x_text);
    const NumberText y = FormatPlotterMillimetres(cursor_.y_text);
    const Point to{Number::Written(x), Number::Written(y)};
    if (scan_.pen_down) {
      writer_.CutTo({to});
    } else {
      writer_.TravelTo({to});
    }
  }
  if (found.down) writer_.Plunge();
  if (found.up) writer_.Lift();
}

}  // namespace velkaro
