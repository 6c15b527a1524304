// velkaro-cli info PROGRAM and velkaro-cli preview PROGRAM -o FILE.svg: a G-code program read
// back, its summary and findings, or its drawing.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/rapid_rates.h"
#include "cli/reading_choice.h"
#include "convert/kinds.h"
#include "core/numbers.h"
#include "program/gcode_reader.h"
#include "program/rapid_travel.h"
#include "program/summary.h"
#include "program/svg_drawing.h"
#include "write/controller.h"

namespace velkaro::cli {

namespace {

struct ProgramChoice {
  std::optional<std::string> path;
  OutputOptions output;
  GcodeReadingOptions reading;
  MachineRates rates;
  std::optional<std::pair<double, double>> axis_rates;  // --rapid-rates X,Y
};

// The rapid rate of each axis: X and Y as --rapid-rates gives them, else at --rapid, and Z at
// --rapid.
AxisRates AxisRatesOf(const ProgramChoice& choice) {
  const double rapid = choice.rates.rapid;
  if (!choice.axis_rates) return {rapid, rapid, rapid};
  return {choice.axis_rates->first, choice.axis_rates->second, rapid};
}

// A rate: a plain positive decimal, at most `most`.
double Rate(Arguments& args, const std::string& option, double most) {
  const std::string text = args.TakeValue(option);
  bool plain = !text.empty() && text.size() <= 16;
  for (const char c : text) plain = plain && ((c >= '0' && c <= '9') || c == '.');
  double value = 0;
  if (plain) {
    try {
      value = static_cast<double>(ParseNumber(text));
    } catch (const Error&) {
      plain = false;
    }
  }
  if (!plain || !(value > 0 && value <= most))
    throw UsageError{option + " takes a number above 0 and up to " +
                     std::string(FormatNumber(most).view()) + ", not '" + text + "'"};
  return value;
}

ProgramChoice TakeProgramWords(Arguments& args, bool output) {
  ProgramChoice choice;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--controller") {
      const std::string name = args.TakeValue(word);
      const std::optional<Controller> named = ControllerNamed(name);
      if (!named) throw UnknownController(name);
      choice.reading.tool_change_stops_spindle = *named == Controller::LinuxCnc;
    } else if (word == "--rapid") {
      choice.rates.rapid = Rate(args, word, 1e6);
    } else if (word == "--rapid-rates") {
      const std::string value = args.TakeValue(word);
      choice.axis_rates = RapidRates(value);
      if (!choice.axis_rates)
        throw UsageError{"--rapid-rates takes X,Y: two rates in mm/min, not '" + value + "'"};
    } else if (word == "--tool-change") {
      choice.rates.tool_change = Rate(args, word, 1e5);
    } else if (!output && (word == "-o" || word == "--keep-partial")) {
      throw UsageError{"info prints to standard output: it takes no " + word};
    } else {
      args.TakeCommonWord(choice.output, choice.path, "PROGRAM");
    }
  }
  if (!choice.path) throw UsageError{"a PROGRAM file is needed"};
  return choice;
}

// Whether a file's first bytes show a source rather than a program: a drawing or a plot by
// their own words, a drill file by M48 or by holes with no motion word (G0 to G3, G00 to G03),
// which a program has and a drill file's "%" and T, X, Y words alone do not tell apart.
std::optional<SourceKind> SourceRatherThanProgram(std::string_view head) {
  const std::optional<SourceKind> kind = KindOfContent(head);
  if (kind != SourceKind::Excellon || head.find("M48") != std::string_view::npos) return kind;
  for (std::size_t g = head.find_first_of("Gg"); g != std::string_view::npos;
       g = head.find_first_of("Gg", g + 1)) {
    std::size_t digits = g + 1;
    while (digits < head.size() && head[digits] == '0') ++digits;
    const bool motion =
        digits < head.size() && head[digits] >= '0' && head[digits] <= '3' &&
        (digits + 1 == head.size() || head[digits + 1] < '0' || head[digits + 1] > '9');
    const bool zero =
        digits > g + 1 && (digits == head.size() || head[digits] < '0' || head[digits] > '9');
    if (motion || zero) return std::nullopt;
  }
  return kind;
}

// Reads the program; false, with the message said, when it cannot be read or is a source for
// Velkaro to convert (a drill file, a plot, a drawing), whose lines would be a flood of unknown
// words.
bool ReadProgram(const ProgramChoice& choice, ToolpathSink& toolpath, FindingList& findings) {
  try {
    if (*choice.path != "-") {
      if (const std::optional<SourceKind> kind =
              SourceRatherThanProgram(HeadOfFile(*choice.path))) {
        ReportError(
            Error("'" + *choice.path +
                  "' is no G-code program: its first bytes show a source of kind " +
                  std::string(KindInfoOf(*kind)->name) + ", to convert with 'velkaro-cli gcode'"),
            nullptr);
        return false;
      }
    }
    LineReader source(*choice.path);
    ReadGcode(source, toolpath, findings, choice.reading);
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return false;
  }
  return true;
}

}  // namespace

int RunInfo(Arguments args) {
  const ProgramChoice choice = TakeProgramWords(args, false);
  // The summary alone keeps no moves: the memory stays the same whatever the program's size.
  ProgramSummary summary(choice.rates);
  RapidTravel travel(summary, AxisRatesOf(choice));
  FindingList findings;
  if (!ReadProgram(choice, travel, findings)) return 1;
  const std::string text = summary.Describe() + travel.Describe();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  PrintFindings(findings, {{*choice.path}});
  return findings.empty() ? 0 : 3;
}

int RunPreview(Arguments args) {
  const ProgramChoice choice = TakeProgramWords(args, true);
  SvgToolpath toolpath(choice.rates);
  RapidTravel travel(toolpath, AxisRatesOf(choice));
  FindingList findings;
  if (!ReadProgram(choice, travel, findings)) return 1;
  Result result(choice.output);
  WriteToolpathSvg(
      toolpath, [&](std::string_view piece) { result.WriteBytes(piece); }, travel.Describe());
  try {
    result.Publish();
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return 1;
  }
  PrintFindings(findings, {{*choice.path}});
  return 0;
}

}  // namespace velkaro::cli
