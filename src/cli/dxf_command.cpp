// velkaro-cli dxf [PLOT] [--drill DRILL]: the drawing of a plot's path and a drill file's holes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/reading_choice.h"
#include "convert/jobs.h"

namespace velkaro::cli {

int RunDxf(Arguments args) {
  std::optional<std::string> plot_path, drill_path;
  OutputOptions output;
  ReadingChoice reading;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--drill") {
      drill_path = args.TakeValue(word);
    } else if (TakeReadingWord(args, reading)) {
    } else {
      args.TakeCommonWord(output, plot_path, "PLOT");
    }
  }
  if (!plot_path && !drill_path) throw UsageError{"dxf needs a PLOT, a --drill file or both"};
  const Reading& drill_reading = ChosenReading(SourceKind::Excellon, reading);
  const Reading& plot_reading = ChosenReading(SourceKind::Hpgl, reading);

  std::vector<std::string> given;
  for (const auto& path : {plot_path, drill_path})
    if (path) given.push_back(*path);
  if (RefusedOverSource(output, given)) return 1;

  FindingList findings;
  const SourceNames sources{
      {plot_path.value_or("the plot"), drill_path.value_or("the drill file")}};
  return RunConversion(
      output, sources, findings,
      [&](LineList& result, const ConversionOptions& options, std::size_t& failed_pass) {
        // A list not given holds one empty line, as after start-up.
        const auto plot = plot_path ? std::make_unique<LineReader>(*plot_path, plot_reading.nul)
                                    : std::make_unique<LineReader>(LineList::FromBytes("\r\n"));
        const auto drill = drill_path ? std::make_unique<LineReader>(*drill_path) : nullptr;
        DrawingPass pass = DrawingPass::Plot;
        try {
          WriteDrawing(*plot, drill.get(), result, findings, options, &pass, &drill_reading,
                       reading.options, &plot_reading);
        } catch (const Error&) {
          failed_pass = pass == DrawingPass::Plot ? 0 : 1;
          throw;
        }
      });
}

}  // namespace velkaro::cli
