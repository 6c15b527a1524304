// The machining settings of a conversion: what stands between its reading and its writer. The
// command line, the window and the tests fill this one struct; every setting is off by
// default, and a conversion with every setting off writes what it always has, through no stage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "ops/stage.h"
#include "stages/drills.h"
#include "stages/offset.h"
#include "stages/order.h"
#include "stages/passes.h"
#include "stages/placement.h"
#include "write/gcode_writer.h"

namespace velkaro {

// Holding tabs: `count` of them along each outside contour, or one each `every` mm.
struct TabSettings {
  int count = 0;
  double every = 0;
  double width = 3, height = 1;
};

struct MachiningOptions {
  // The order of holes (stages/order.h): the file's unless asked.
  OrderSettings order;

  // Stages of the caller's own, in order from the reading towards the writer, after those
  // that the settings make.
  std::vector<MakeStage> stages;

  // --- Speeds and feeds, depth steps: the writer's (each unset: as always) ---
  // The S word of every spindle start (8000 when unset), copied verbatim.
  std::optional<std::string> spindle;
  // The feed of the feed moves down into the work (the feed field when unset), copied verbatim.
  std::optional<std::string> plunge_feed;
  // The depth of each peck of a hole (G83 Q, or its moves for GRBL), copied verbatim.
  std::optional<std::string> peck;
  // The depth of each helical turn of a milled hole (one turn when unset), copied verbatim.
  std::optional<std::string> pass_depth;
  // --- end of speeds and feeds ---

  // --- Placement, for every kind, right after the reading (each unset: as always) ---
  // X mirrored about x = this value (stages/placement.h), for the back of a board.
  std::optional<Extended> mirror_x;
  // The point of the program's extents that becomes X0 Y0; Origin::File leaves it.
  Origin origin = Origin::File;
  // --- end of placement ---

  // --- Drills on hand (unset: every tool as the source names it) ---
  // The drills a drill file's holes are drilled with, and the end mill for the larger holes
  // (stages/drills.h).
  std::optional<DrillBox> drills;
  // --- end of drills on hand ---

  // --- Milling of contours (unset: every contour on its line, as it came) ---
  // The tool's radius offset, the side and the direction of closed contours (stages/offset.h).
  std::optional<OffsetSettings> offset;
  // The total depth of every stroke, cut in passes of pass_depth (stages/passes.h); it is the
  // working depth of every plunge too.
  std::optional<Extended> depth;
  // Holding tabs on outside contours cut through (stages/passes.h), with --depth.
  TabSettings tabs;
  // --- end of milling ---
};

// The writer's fields for a conversion with these settings: `fields` with the settings above
// that are set put in.
GcodeFields WriterFieldsOf(const GcodeFields& fields, const MachiningOptions& machining);

// The stages a conversion with these settings runs, in order from the reading towards the
// writer: none when every setting is off. `entity_line`: where the reading tells the source
// line of each entity (ReaderLink::entity_line), for the stages' findings.
std::vector<MakeStage> StagesOf(const MachiningOptions& machining,
                                const std::size_t* entity_line = nullptr);

}  // namespace velkaro
