// velkaro-cli gcode SOURCE: Create G-code, as the window does right after opening SOURCE.
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/output.h"
#include "convert/jobs.h"
#include "convert/kinds.h"

namespace velkaro::cli {

int RunGcode(Arguments args) {
  std::optional<std::string> source_path;
  std::optional<SourceKind> kind;
  GcodeFields fields;
  std::optional<std::string> zdown;
  OutputOptions output;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--kind") {
      const std::string name = args.TakeValue(word);
      kind = KindNamed(name);
      if (!kind) throw UsageError{"unknown kind '" + name + "' (excellon, hpgl or dxf)"};
    } else if (word == "--feed") {
      fields.feed = args.TakeValue(word);
    } else if (word == "--zup") {
      fields.zup = args.TakeValue(word);
    } else if (word == "--zdown") {
      zdown = args.TakeValue(word);
    } else if (word == "--zzero") {
      fields.zzero = args.TakeValue(word);
    } else if (word == "--ztc") {
      fields.ztc = args.TakeValue(word);
    } else if (word == "--manual-tool-change") {
      const std::string value = args.TakeValue(word);
      if (value != "on" && value != "off")
        throw UsageError{"--manual-tool-change takes on or off, not '" + value + "'"};
      fields.manual_tool_change = value == "on";
    } else {
      args.TakeCommonWord(output, source_path, "SOURCE");
    }
  }
  if (!source_path) throw UsageError{"gcode needs a SOURCE file"};
  if (!kind) kind = KindOfPath(*source_path);
  if (!kind)
    throw UsageError{"cannot tell the kind of '" + *source_path +
                     "' from its extension (.drl, .plt, .dxf): give --kind"};
  fields.zdown = zdown ? *zdown : std::string(DefaultZdown(*kind));

  FindingList findings;
  return RunConversion(output, {{*source_path}}, findings,
                       [&](LineList& result, const ConversionOptions& options, std::size_t&) {
                         LineReader source(*source_path);
                         WriteProgram(*kind, KindInfoOf(*kind)->readings[0], source, fields,
                                      result, findings, options);
                       });
}

}  // namespace velkaro::cli
