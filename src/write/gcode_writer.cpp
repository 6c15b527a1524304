#include "write/gcode_writer.h"

#include "write/linuxcnc_grbl.h"
#include "write/mach3_writer.h"

namespace velkaro {

std::unique_ptr<Writer> MakeGcodeWriter(LineList& output, const GcodeFields& fields,
                                        Controller controller) {
  if (controller == Controller::Mach3) return std::make_unique<Mach3Writer>(output, fields);
  return std::make_unique<LinuxCncGrblWriter>(output, fields, controller);
}

}  // namespace velkaro
