// velkaro-cli gcode SOURCE...: Create G-code, as the window does right after opening SOURCE;
// several sources at once, each saved beside itself (or in --output-dir) under the name the
// window proposes, side by side up to the number of processors.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/drilling_words.h"
#include "cli/milling_words.h"
#include "cli/output.h"
#include "cli/rapid_rates.h"
#include "cli/reading_choice.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "convert/machining.h"
#include "core/file_io.h"
#include "write/controller.h"

namespace velkaro::cli {

namespace {

// Everything of the command line but the sources.
struct GcodeSettings {
  std::optional<SourceKind> kind;
  GcodeFields fields;
  std::optional<std::string> zdown;
  Controller controller = Controller::Mach3;
  ReadingChoice reading;
  MachiningOptions machining;
};

// One source's conversion, as the single-source command runs it. "-" is standard input.
int ConvertOne(const std::string& source_path, const GcodeSettings& settings,
               OutputOptions output) {
  const std::string read_path = source_path == "-" ? "/dev/stdin" : source_path;
  std::optional<SourceKind> kind;
  try {
    kind = KindOfSourceFile(source_path, settings.kind);
  } catch (const Error& error) {
    ReportError(error, nullptr);
    return 1;
  }
  if (!kind) throw KindNotTold(source_path);
  GcodeFields fields = settings.fields;
  fields.zdown = settings.zdown ? *settings.zdown : std::string(DefaultZdown(*kind));
  const Reading& chosen = ChosenReading(*kind, settings.reading);

  FindingList findings;
  SourceNames names{{source_path}};
  if (output.path) names.program = *output.path;
  return RunConversion(output, names, findings,
                       [&](LineList& result, const ConversionOptions& options, std::size_t&) {
                         LineReader source(read_path, chosen.nul);
                         WriteProgram(*kind, chosen, source, fields, result, findings, options,
                                      settings.controller, settings.reading.options,
                                      settings.machining);
                       });
}

// The name the window proposes for a source's program: the source's file name followed by
// "-gcode.tap", beside it or in `folder`.
std::filesystem::path ProposedOutput(const std::string& source,
                                     const std::optional<std::string>& folder) {
  const std::filesystem::path path(source);
  const std::filesystem::path name = path.filename().string() + "-gcode.tap";
  return folder ? std::filesystem::path(*folder) / name : path.parent_path() / name;
}

// "a", "a and b", "a, b and c".
std::string Enumeration(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Every output is known before any conversion starts, and the sources' identities are taken
// once: a job whose output another job would also save, or that would replace a source (met
// through a link or as another source's name), is refused with its message, the others run.
template <typename Job>
void RefuseSharedOutputs(const std::vector<std::string>& sources,
                         const std::optional<std::string>& folder, std::vector<Job>& jobs) {
  using Key = std::pair<dev_t, ino_t>;
  std::map<Key, std::size_t> source_by_identity;  // the first source of each file
  for (std::size_t s = 0; s < sources.size(); ++s)
    if (const std::optional<FileIdentity> identity = IdentityOf(sources[s]))
      source_by_identity.try_emplace({identity->device, identity->inode}, s);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  // Jobs that share an output, as sets joined under their first job (union-find), by the
  // output's full name and, where it exists, by its identity.
  std::vector<std::size_t> first(jobs.size());
  auto root = [&](std::size_t i) {
    while (first[i] != i) i = first[i];
    return i;
  };
  auto join = [&](std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    first[std::max(a, b)] = std::min(a, b);
  };
  std::map<std::string, std::size_t> by_name;
  std::map<Key, std::size_t> by_identity;
  std::vector<std::optional<FileIdentity>> identities(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    first[i] = i;
    jobs[i].output = ProposedOutput(sources[i], folder).string();
    const std::filesystem::path full = (here / jobs[i].output).lexically_normal();
    join(i, by_name.try_emplace(full.string(), i).first->second);
    identities[i] = IdentityOf(jobs[i].output);
    if (identities[i])
      join(i,
           by_identity.try_emplace({identities[i]->device, identities[i]->inode}, i).first->second);
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) first[i] = root(i);
  std::vector<std::vector<std::string>> sharing(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) sharing[first[i]].push_back(sources[i]);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Job& job = jobs[i];
    const std::vector<std::string>& group = sharing[first[i]];
    if (group.size() > 1) {
      job.refused = true;
      if (first[i] == i) {
        const bool two = group.size() == 2;
        CaptureMessages capture(job.messages);
        Say("velkaro-cli: %s would %s be saved as %s: %s is converted\n",
            Enumeration(group).c_str(), two ? "both" : "all", job.output.c_str(),
            two ? "neither" : "none");
      }
      continue;
    }
    if (!identities[i]) continue;
    const auto source = source_by_identity.find({identities[i]->device, identities[i]->inode});
    if (source != source_by_identity.end()) {
      job.refused = true;
      CaptureMessages capture(job.messages);
      Say("velkaro-cli: %s would be written over the source %s: nothing written\n",
          job.output.c_str(), sources[source->second].c_str());
    }
  }
}

// Several sources: every one converted, in parallel, each one's messages and a summary line
// printed in the order given. 1 when any failed.
int ConvertSeveral(const std::vector<std::string>& sources, const GcodeSettings& settings,
                   const OutputOptions& given, const std::optional<std::string>& folder) {
  // Whatever would be a usage error is found before any conversion starts. A source whose
  // kind cannot be told, or that cannot be read, is its own failure, said when it is converted.
  for (const std::string& source : sources) {
    if (source == "-") throw UsageError{"standard input (-) can only be the one SOURCE"};
    std::optional<SourceKind> kind;
    try {
      kind = KindOfSourceFile(source, settings.kind);
    } catch (const Error&) {
      continue;
    }
    if (kind) ChosenReading(*kind, settings.reading);
  }
  // The folder and its parents are made first, as a user who names one expects.
  if (folder) {
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) {
      Say("velkaro-cli: Cannot create folder \"%s\". %s\n", FullPath(*folder).c_str(),
          error.message().c_str());
      return 1;
    }
  }
  struct Job {
    std::string output;
    std::string messages;
    int status = 1;
    bool refused = false;  // not converted: its output is taken or is a source
  };
  std::vector<Job> jobs(sources.size());
  RefuseSharedOutputs(sources, folder, jobs);
  auto run = [&](std::size_t i) {
    Job& job = jobs[i];
    if (job.refused) return;
    CaptureMessages capture(job.messages);
    OutputOptions output = given;
    output.path = job.output;
    try {
      job.status = ConvertOne(sources[i], settings, output);
    } catch (const std::bad_alloc&) {
      Say("velkaro-cli: Out of memory\n");
    } catch (const UsageError& error) {  // its kind cannot be told: this source's failure
      Say("velkaro-cli: %s\n", error.message.c_str());
    }
  };
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) run(i);
  };
  const std::size_t workers =
      std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {  // fewer threads: the others do their share
      break;
    }
  }
  worker();
  for (std::thread& thread : threads) thread.join();

  int status = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::fputs(jobs[i].messages.c_str(), stderr);
    if (jobs[i].status == 0 || jobs[i].status == 3) {  // 3: written, with a danger said
      std::printf("%s -> %s\n", sources[i].c_str(), jobs[i].output.c_str());
      if (jobs[i].status == 3 && status == 0) status = 3;
    } else {
      std::printf("%s failed\n", sources[i].c_str());
      status = 1;
    }
  }
  std::fflush(stdout);
  return status;
}

// The order of cuts: --order file|short, --order-effort N, --rapid-rates X,Y (mm/min); true
// when `args` began with one of them, which it took.
bool TakeOrderWord(Arguments& args, OrderSettings& order) {
  const std::string word(args.Peek());
  if (word == "--order") {
    const std::string value = args.TakeValue(word);
    if (value != "file" && value != "short")
      throw UsageError{"--order takes file or short, not '" + value + "'"};
    order.order = value == "short" ? CutOrder::Short : CutOrder::File;
  } else if (word == "--order-effort") {
    const std::string value = args.TakeValue(word);
    std::uint32_t effort = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), effort);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
        effort > 100000000)
      throw UsageError{"--order-effort takes a whole number from 0 to 100000000, not '" + value +
                       "'"};
    order.effort = effort;
  } else if (word == "--rapid-rates") {
    const std::string value = args.TakeValue(word);
    const std::optional<std::pair<double, double>> rates = RapidRates(value);
    if (!rates)
      throw UsageError{"--rapid-rates takes X,Y: two rates in mm/min, not '" + value + "'"};
    order.x_rate = rates->first;
    order.y_rate = rates->second;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int RunGcode(Arguments args) {
  std::vector<std::string> sources;
  std::optional<std::string> folder;
  GcodeSettings settings;
  OutputOptions output;
  while (!args.Done()) {
    const std::string word(args.Peek());
    if (word == "--kind") {
      const std::string name = args.TakeValue(word);
      settings.kind = KindNamed(name);
      if (!settings.kind) throw UnknownKind(name);
    } else if (word == "--controller") {
      const std::string name = args.TakeValue(word);
      const std::optional<Controller> named = ControllerNamed(name);
      if (!named) throw UnknownController(name);
      settings.controller = *named;
    } else if (word == "--feed") {
      settings.fields.feed = args.TakeValue(word);
    } else if (word == "--zup") {
      settings.fields.zup = args.TakeValue(word);
    } else if (word == "--zdown") {
      settings.zdown = args.TakeValue(word);
    } else if (word == "--zzero") {
      settings.fields.zzero = args.TakeValue(word);
    } else if (word == "--ztc") {
      settings.fields.ztc = args.TakeValue(word);
    } else if (word == "--manual-tool-change") {
      const std::string value = args.TakeValue(word);
      if (value != "on" && value != "off")
        throw UsageError{"--manual-tool-change takes on or off, not '" + value + "'"};
      settings.fields.manual_tool_change = value == "on";
    } else if (word == "--output-dir") {
      folder = args.TakeValue(word);
    } else if (TakeReadingWord(args, settings.reading)) {
    } else if (TakeDrillingWord(args, settings.machining)) {
    } else if (TakeMillingWord(args, settings.machining)) {
    } else if (TakeOrderWord(args, settings.machining.order)) {
    } else if (word == "-" || word.empty() || word[0] != '-') {
      sources.push_back(args.Take());
    } else {
      std::optional<std::string> no_positional;
      args.TakeCommonWord(output, no_positional, "SOURCE");
    }
  }
  if (sources.empty()) throw UsageError{"gcode needs a SOURCE file"};
  if (sources.size() == 1 && !folder) {
    if (RefusedOverSource(output, sources)) return 1;
    return ConvertOne(sources[0], settings, output);
  }
  if (output.path) throw UsageError{"-o takes a single SOURCE: give --output-dir DIR for several"};
  return ConvertSeveral(sources, settings, output, folder);
}

}  // namespace velkaro::cli
