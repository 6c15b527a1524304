#include "tool_table.h"

#include <map>
#include <utility>

#include "convert/conversion.h"
#include "convert/kinds.h"
#include "core/error.h"
#include "core/line_reader.h"
#include "ops/findings.h"
#include "ops/stage.h"
#include "stages/drills.h"

namespace velkaro::app {
namespace {

// The tool changes and holes that reach it, nothing written.
class Tally final : public ForwardingWriter {
 public:
  struct Hit {
    ToolRow::Hole at;
    bool milled = false;
  };
  struct Tool {
    std::string text;
    std::optional<Extended> diameter;
    std::vector<Hit> hits;
  };

  Tally() : ForwardingWriter(null_) {}
  void ChangeTool(const ToolChange& change) override {
    tools.push_back({"T" + std::string(change.tool_text), std::nullopt, {}});
  }
  void Drill(const DrillHit& hit) override {
    if (tools.empty()) tools.push_back({});
    Tool& tool = tools.back();
    if (hit.diameter && !tool.diameter) tool.diameter = hit.diameter->value();
    tool.hits.push_back({{hit.at.x.value(), hit.at.y.value()}, hit.mill.has_value()});
  }

  std::vector<Tool> tools;

 private:
  NullWriter null_;
};

// Reads the file fully into `last` through `stages`; false where the reading stopped.
bool ReadInto(const LineList& source, const ReadingOptions& options,
              std::span<const MakeStage> stages, Writer& last) {
  const Reading* full = ReadingNamed(SourceKind::Excellon, "full");
  if (!full) return false;
  FindingList findings;
  try {
    StageChain chain(last, stages, findings);
    ReaderLink link;
    link.options = options;
    const std::unique_ptr<Reader> reader = full->program(chain.first(), findings, link);
    LineReader lines(source);
    const Pass pass{lines, *reader};
    Convert(std::span(&pass, 1), chain.first(), {});
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::string Mm(Extended value) {
  return std::string(FormatNumber(value).view());
}

}  // namespace

std::vector<ToolRow> ToolTable(const LineList& source, const ReadingOptions& options,
                               const MachiningOptions& machining) {
  Tally plain;
  ReadInto(source, options, {}, plain);
  // Where each hole went through the drills stage: its tool there, and whether it is milled.
  std::map<std::pair<Extended, Extended>, std::pair<std::string, bool>> staged;
  bool staged_whole = false;
  if (machining.drills) {
    Tally drilled;
    const MakeStage stage = DrillsStage(*machining.drills);
    staged_whole = ReadInto(source, options, std::span(&stage, 1), drilled);
    for (const Tally::Tool& tool : drilled.tools)
      for (const Tally::Hit& hit : tool.hits)
        staged.emplace(std::pair(hit.at.x, hit.at.y), std::pair(tool.text, hit.milled));
  }
  std::vector<ToolRow> rows;
  for (Tally::Tool& tool : plain.tools) {
    if (!tool.diameter && tool.hits.empty()) continue;  // the unloading (T0), no tool
    ToolRow row;
    row.tool = tool.text;
    row.diameter = tool.diameter;
    for (const Tally::Hit& hit : tool.hits) row.holes.push_back(hit.at);
    if (!machining.drills) {
      row.made = "как в файле";
    } else if (!tool.diameter) {
      row.made = "нет размера";
    } else if (const auto drill = DrillFor(*machining.drills, *tool.diameter);
               !staged_whole || row.holes.empty()) {
      // The stage stopped (a diameter no drill fits) or has nothing of this tool: the drill the
      // box offers, by its own rule.
      row.made =
          drill ? "сверло " + Mm(machining.drills->diameters[*drill]) : std::string("нет сверла");
    } else {
      const auto at = staged.find(std::pair(row.holes.front().x, row.holes.front().y));
      if (at == staged.end())
        row.made = "нет сверла";
      else if (at->second.second)
        row.made = at->second.first + ", фреза " + Mm(*machining.drills->mill);
      else
        row.made = at->second.first + ", сверло " +
                   (drill ? Mm(machining.drills->diameters[*drill]) : std::string("?"));
    }
    if (machining.peck && row.made.find("фреза") == std::string::npos)
      row.made += ", клевками " + *machining.peck;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velkaro::app
