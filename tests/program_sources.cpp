#include "program_sources.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "../bench/inputs.h"
#include "core/error.h"
#include "core/file_io.h"
#include "test_support.h"

namespace velkaro::testing {

namespace {

namespace fs = std::filesystem;

// The files of a folder, in name order, with the kind `kind_of` gives them (none: left out).
template <typename KindOf>
void AddFolder(std::vector<ProgramSource>& sources, const std::string& folder, KindOf kind_of) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files)
    if (const std::optional<SourceKind> kind = kind_of(file))
      sources.push_back({file.string(), *kind, LoadLines(file.string())});
}

std::optional<SourceKind> KindOfExtension(const fs::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".drl") return SourceKind::Excellon;
  if (extension == ".plt" || extension == ".hpgl") return SourceKind::Hpgl;
  if (extension == ".dxf") return SourceKind::Dxf;
  return std::nullopt;
}

}  // namespace

std::vector<ProgramSource> CorpusSources() {
  std::vector<ProgramSource> sources;
  const std::string corpus = CorpusDir();
  if (corpus.empty()) return sources;
  for (const auto& [folder, kind] :
       {std::pair{"excellon", SourceKind::Excellon}, std::pair{"hpgl", SourceKind::Hpgl},
        std::pair{"dxf", SourceKind::Dxf}})
    AddFolder(sources, corpus + "/" + folder,
              [kind](const fs::path&) { return std::optional<SourceKind>(kind); });
  return sources;
}

std::vector<ProgramSource> OwnSources() {
  std::vector<ProgramSource> sources;
  AddFolder(sources, VELKARO_FIXTURES_DIR, KindOfExtension);
  AddFolder(sources, VELKARO_EXAMPLES_DIR, KindOfExtension);
  for (const std::uint64_t seed : {1u, 17u}) {
    const std::string tag = " (generated, seed " + std::to_string(seed) + ")";
    sources.push_back({"drill" + tag, SourceKind::Excellon,
                       LineList::FromBytes(bench::MakeExcellon(400, 6, seed))});
    sources.push_back(
        {"plot" + tag, SourceKind::Hpgl, LineList::FromBytes(bench::MakeHpgl(800, 25, seed))});
    sources.push_back(
        {"drawing" + tag, SourceKind::Dxf, LineList::FromBytes(bench::MakeDxf(80, 20, 20, seed))});
  }
  return sources;
}

std::vector<std::string> ProgramFor(const ProgramSource& source, Controller controller,
                                    bool& completed) {
  LineList program;
  completed = true;
  try {
    RunGcodeJob(source.kind, source.lines, FieldsFor(source.kind), program, nullptr, controller);
  } catch (const Error&) {
    completed = false;
  }
  return Lines(program);
}

}  // namespace velkaro::testing
