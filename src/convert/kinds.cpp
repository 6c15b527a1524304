#include "convert/kinds.h"

#include <algorithm>

#include "read/dxf/dxf.h"
#include "read/excellon/excellon.h"
#include "read/hpgl/hpgl.h"

namespace velkaro {

namespace {

constexpr std::string_view kExcellonExtensions[] = {"drl"};
constexpr std::string_view kHpglExtensions[] = {"plt"};
constexpr std::string_view kDxfExtensions[] = {"dxf"};

// A program from a drill file is about three times its bytes in four times its lines, from a
// plot twice the bytes in as many lines, from a drawing a third of the bytes in a tenth of the
// lines: reserving that room up front means a held program rarely moves as it grows.
constexpr KindInfo kKinds[] = {
    {SourceKind::Excellon,
     "excellon",
     kExcellonExtensions,
     "-2",
     "Excellon (.drl)|*.drl|",
     false,
     {9, 2, 7, 2},
     excellon::kReadings,
     "classic"},
    {SourceKind::Hpgl,
     "hpgl",
     kHpglExtensions,
     "-0.35",
     "hpgl (.plt)|*.plt|",
     false,
     {3, 2, 5, 2},
     hpgl::kReadings,
     "classic"},
    {SourceKind::Dxf,
     "dxf",
     kDxfExtensions,
     "-0.5",
     "AutoCad 2000 (.dxf)|*.dxf|",
     true,
     {1, 4, 1, 2},
     dxf::kReadings,
     "classic"},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

std::span<const KindInfo> SourceKinds() {
  return kKinds;
}

const KindInfo* KindInfoOf(SourceKind kind) {
  for (const KindInfo& row : kKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

std::optional<SourceKind> KindNamed(std::string_view name) {
  for (const KindInfo& row : kKinds)
    if (row.name == name) return row.kind;
  return std::nullopt;
}

std::optional<SourceKind> KindOfPath(std::string_view path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::nullopt;
  const std::string_view extension = path.substr(dot + 1);
  for (const KindInfo& row : kKinds)
    for (const std::string_view known : row.extensions)
      if (SameIgnoringCase(extension, known)) return row.kind;
  return std::nullopt;
}

std::string_view DefaultZdown(SourceKind kind) {
  const KindInfo* row = KindInfoOf(kind);
  return row ? row->default_zdown : "-2";
}

const Reading* ReadingNamed(SourceKind kind, std::string_view name) {
  if (const KindInfo* row = KindInfoOf(kind))
    for (const Reading& reading : row->readings)
      if (reading.name == name) return &reading;
  return nullptr;
}

const Reading& DefaultReading(SourceKind kind) {
  const KindInfo& row = *KindInfoOf(kind);
  return *ReadingNamed(kind, row.default_reading);
}

const Reading* CheckedReading(SourceKind kind) {
  if (const KindInfo* row = KindInfoOf(kind))
    for (const Reading& reading : row->readings)
      if (reading.check) return &reading;
  return nullptr;
}

std::string JoinNames(std::span<const std::string_view> names, std::string_view between,
                      std::string_view last) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += i + 1 == names.size() ? last : between;
    joined += names[i];
  }
  return joined;
}

std::vector<std::string_view> KindNames() {
  std::vector<std::string_view> names;
  for (const KindInfo& row : kKinds) names.push_back(row.name);
  return names;
}

std::vector<std::string_view> ReadingNames() {
  std::vector<std::string_view> names;
  for (const KindInfo& row : kKinds)
    for (const Reading& reading : row.readings)
      if (std::find(names.begin(), names.end(), reading.name) == names.end())
        names.push_back(reading.name);
  return names;
}

std::vector<std::string_view> KindExtensions() {
  // The texts live in the rows; a dot before each is found in a table of its own.
  static const std::vector<std::string> dotted = [] {
    std::vector<std::string> all;
    for (const KindInfo& row : kKinds)
      for (const std::string_view extension : row.extensions)
        all.push_back("." + std::string(extension));
    return all;
  }();
  return {dotted.begin(), dotted.end()};
}

}  // namespace velkaro
