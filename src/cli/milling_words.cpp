#include "cli/milling_words.h"

#include <cmath>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/numbers.h"

namespace velkaro::cli {

bool TakeMillingWord(Arguments& args, MachiningOptions& machining) {
  const std::string word(args.Peek());
  if (word == "--depth") {
    const std::string value = args.TakeValue(word);
    std::optional<Extended> depth;
    try {
      depth = ParseNumber(value);
    } catch (const Error&) {
    }
    if (!depth || *depth == 0 || !std::isfinite(static_cast<double>(*depth)))
      throw UsageError{"--depth takes the total depth in mm (a number other than 0), not '" +
                       value + "'"};
    machining.depth = *depth;
    return true;
  }
  if (word == "--tabs" || word == "--tab-every" || word == "--tab-width" ||
      word == "--tab-height") {
    const std::string value = args.TakeValue(word);
    std::optional<double> number;
    try {
      number = static_cast<double>(ParseNumber(value));
    } catch (const Error&) {
    }
    const bool whole = word != "--tabs" || (number && *number == std::floor(*number));
    if (!number || !(*number > 0) || !std::isfinite(*number) || !whole)
      throw UsageError{word + " takes a positive number" +
                       (word == "--tabs" ? std::string(" of tabs") : std::string(" in mm")) +
                       ", not '" + value + "'"};
    TabSettings& tabs = machining.tabs;
    if (word == "--tabs") tabs.count = static_cast<int>(*number);
    if (word == "--tab-every") tabs.every = *number;
    if (word == "--tab-width") tabs.width = *number;
    if (word == "--tab-height") tabs.height = *number;
    return true;
  }
  if (word != "--tool-diameter" && word != "--side" && word != "--direction") return false;
  const std::string value = args.TakeValue(word);
  OffsetSettings settings = machining.offset.value_or(OffsetSettings{});
  if (word == "--tool-diameter") {
    std::optional<double> diameter;
    try {
      diameter = static_cast<double>(ParseNumber(value));
    } catch (const Error&) {
    }
    if (!diameter || !(*diameter > 0) || !std::isfinite(*diameter))
      throw UsageError{
          "--tool-diameter takes the end mill's diameter in mm (a positive number), "
          "not '" +
          value + "'"};
    settings.tool_diameter = *diameter;
  } else if (word == "--side") {
    const std::optional<CutSide> side = CutSideNamed(value);
    if (!side) throw UsageError{"--side takes auto, outside, inside or on, not '" + value + "'"};
    settings.side = *side;
  } else {
    const std::optional<CutDirection> direction = CutDirectionNamed(value);
    if (!direction)
      throw UsageError{"--direction takes climb or conventional, not '" + value + "'"};
    settings.direction = *direction;
  }
  machining.offset = settings;
  return true;
}

}  // namespace velkaro::cli
