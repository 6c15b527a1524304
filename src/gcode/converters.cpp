// The one place that knows which converter belongs to which source kind.
#include "gcode/dxf_milling.h"
#include "gcode/excellon.h"
#include "gcode/hpgl.h"
#include "gcode/job.h"

namespace velkaro {

std::unique_ptr<Converter> MakeConverter(SourceKind kind, const JobContext& context) {
  switch (kind) {
    case SourceKind::Excellon:
      return std::make_unique<ExcellonDrillingConverter>(context);
    case SourceKind::Hpgl:
      return std::make_unique<HpglEngravingConverter>(context);
    case SourceKind::Dxf:
      return std::make_unique<DxfMillingConverter>(context);
    case SourceKind::None:
      break;
  }
  return nullptr;
}

}  // namespace velkaro
