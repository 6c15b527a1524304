// The G-code program: operations rendered for the controller chosen (Mach3 by default).
#pragma once

#include <memory>
#include <string>

#include "core/lines.h"
#include "ops/operations.h"
#include "write/controller.h"

namespace velkaro {

// The parameter texts of the window. They are copied verbatim into the program, never parsed,
// for every controller: a text a controller refuses (a comma, an exponent, letters) reaches the
// program as typed.
struct GcodeFields {
  std::string feed = "1000";   // G1 F...
  std::string zup = "2";       // safe height
  std::string zdown = "-2";    // working depth; each source kind has its own default
  std::string zzero = "0.05";  // drilling start height
  std::string ztc = "50";      // lift for a manual tool change
  bool manual_tool_change = true;
  friend bool operator==(const GcodeFields&, const GcodeFields&) = default;

  // --- Speeds and depth steps: the machining settings the writers render (MachiningOptions
  // fills them; their defaults write what Velkaro has always written). Texts copied verbatim.
  std::string spindle = "8000";  // the S word of every spindle start
  std::string plunge_feed = "";  // F of every feed move down into the work; empty: the feed
  std::string peck = "";         // the depth of each peck of a hole (G83 Q); empty: one plunge
  std::string pass_depth = "";   // the depth of each turn of a milled hole; empty: one turn
};

// The program for `controller`, appended to `output` one operation at a time: Mach3's is
// Mach3Writer's (write/mach3_writer.h), exactly what Velkaro has always written; LinuxCNC's and
// GRBL's are LinuxCncGrblWriter's (write/linuxcnc_grbl.h). `fields` must outlive the writer.
std::unique_ptr<Writer> MakeGcodeWriter(LineList& output, const GcodeFields& fields,
                                        Controller controller = Controller::Mach3);

}  // namespace velkaro
