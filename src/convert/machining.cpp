#include "convert/machining.h"

#include <cmath>
#include <string>

namespace velkaro {

std::vector<MakeStage> StagesOf(const MachiningOptions& machining, const std::size_t* entity_line) {
  std::vector<MakeStage> stages;
  // Placement first: every later stage sees the board where the machine will drill it.
  if (machining.mirror_x) stages.push_back(MirrorStage(*machining.mirror_x));
  if (machining.origin != Origin::File) stages.push_back(OriginStage(machining.origin));
  // The drills on hand, before any ordering: the holes of merged tools are ordered together.
  if (machining.drills) stages.push_back(DrillsStage(*machining.drills));
  // Contours beside their lines, before the order: the paths cut are what is ordered.
  if (machining.offset) stages.push_back(OffsetStage(*machining.offset, entity_line));
  // The order last of the stages that settings make: of the holes as they will be drilled.
  if (machining.order.order == CutOrder::Short) stages.push_back(OrderStage(machining.order));
  // The passes after the order: each stroke as it will be cut, down to the total depth.
  if (machining.depth) {
    PassSettings passes{*machining.depth,
                        machining.pass_depth ? ParseNumber(*machining.pass_depth) : 0};
    passes.tabs = machining.tabs.count;
    passes.tab_every = machining.tabs.every;
    passes.tab_width = machining.tabs.width;
    passes.tab_height = machining.tabs.height;
    if (machining.offset) {
      passes.tool_diameter = machining.offset->tool_diameter;
      passes.climb = machining.offset->direction == CutDirection::Climb;
    }
    stages.push_back(PassesStage(passes));
  }
  // The caller's own.
  stages.insert(stages.end(), machining.stages.begin(), machining.stages.end());
  return stages;
}

GcodeFields WriterFieldsOf(const GcodeFields& fields, const MachiningOptions& machining) {
  GcodeFields written = fields;
  if (machining.spindle) written.spindle = *machining.spindle;
  if (machining.plunge_feed) written.plunge_feed = *machining.plunge_feed;
  if (machining.peck) written.peck = *machining.peck;
  if (machining.pass_depth) written.pass_depth = *machining.pass_depth;
  if (machining.depth)
    written.zdown = std::string(FormatNumber(-std::fabs(*machining.depth)).view());
  return written;
}

}  // namespace velkaro
