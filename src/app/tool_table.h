// A drill file's tools as the window's table lists them: each tool the file changes to, its
// diameter, its holes, and what the machining settings make of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/machining.h"
#include "core/lines.h"
#include "read/reading.h"

namespace velkaro::app {

struct ToolRow {
  std::string tool;                  // as the file names it at the change (T01)
  std::optional<Extended> diameter;  // mm, where the file defines the tool's size
  struct Hole {
    Extended x = 0, y = 0;  // mm, as the full reading places it
  };
  std::vector<Hole> holes;
  // What the settings make of it, in the window's words: as the file says, the drill on hand
  // it maps to (stages/drills.h), milled with the end mill, pecked.
  std::string made;
};

// The tools of a drill file by its full reading, which knows every tool's size in millimetres;
// the drills on hand mapped by the drills stage itself. A file the reading cannot take gives
// the rows read up to its error. Never throws for the source's content.
std::vector<ToolRow> ToolTable(const LineList& source, const ReadingOptions& options,
                               const MachiningOptions& machining);

}  // namespace velkaro::app
