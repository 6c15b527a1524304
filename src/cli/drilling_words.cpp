#include "cli/drilling_words.h"

#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/numbers.h"

namespace velkaro::cli {

namespace {

// A positive plain number (digits, at most one point): what a controller reads as a speed or
// a feed, refused here rather than written into a program that would stop on it.
bool PositivePlain(const std::string& text) {
  bool digit = false, nonzero = false, point = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
      nonzero = nonzero || c != '0';
    } else {
      return false;
    }
  }
  return digit && nonzero;
}

std::string PositiveValue(Arguments& args, const std::string& option, std::string_view what) {
  const std::string value = args.TakeValue(option);
  if (!PositivePlain(value))
    throw UsageError{option + " takes " + std::string(what) + " (a positive number), not '" +
                     value + "'"};
  return value;
}

}  // namespace

bool TakeDrillingWord(Arguments& args, MachiningOptions& machining) {
  const std::string word(args.Peek());
  if (word == "--spindle") {
    machining.spindle = PositiveValue(args, word, "the spindle speed in rpm");
  } else if (word == "--plunge-feed") {
    machining.plunge_feed = PositiveValue(args, word, "a feed in mm/min");
  } else if (word == "--peck") {
    machining.peck = PositiveValue(args, word, "the depth of each peck in mm");
  } else if (word == "--origin") {
    const std::string value = args.TakeValue(word);
    const std::optional<Origin> origin = OriginNamed(value);
    if (!origin) throw UsageError{"--origin takes file, lower-left or centre, not '" + value + "'"};
    machining.origin = *origin;
  } else if (word == "--mirror") {
    const std::string value = args.TakeValue(word);
    std::optional<Extended> axis;
    if (value.starts_with("x=")) {
      try {
        axis = ParseNumber(std::string_view(value).substr(2));
      } catch (const Error&) {
      }
    }
    if (!axis) throw UsageError{"--mirror takes x=VALUE (mm), not '" + value + "'"};
    machining.mirror_x = *axis;
  } else if (word == "--drills") {
    DrillBox box;
    if (const auto problem = ParseDrillBox(args.TakeValue(word), box)) throw UsageError{*problem};
    if (machining.drills) {
      box.mill = machining.drills->mill;
      box.mill_above = machining.drills->mill_above;
    }
    machining.drills = std::move(box);
  } else if (word == "--mill-tool" || word == "--mill-above") {
    const Extended value = ParseNumber(PositiveValue(args, word, "a diameter in mm"));
    if (!machining.drills) machining.drills = DrillBox{};
    (word == "--mill-tool" ? machining.drills->mill : machining.drills->mill_above) = value;
  } else if (word == "--pass-depth") {
    machining.pass_depth = PositiveValue(args, word, "the depth of each turn in mm");
  } else {
    return false;
  }
  return true;
}

}  // namespace velkaro::cli
