#include "convert/kinds.h"

#include <algorithm>

#include "read/dxf/dxf.h"
#include "read/excellon/excellon.h"
#include "read/hpgl/hpgl.h"

namespace velkaro {

namespace {

constexpr std::string_view kExcellonExtensions[] = {"drl", "drd", "xln", "exc", "cnc", "ncd"};
constexpr std::string_view kHpglExtensions[] = {"plt", "hpgl", "hpg", "hp", "hgl", "gl"};
constexpr std::string_view kDxfExtensions[] = {"dxf"};
// Drill files as Eagle and Altium name them (.txt) and as CNC programs are named (.nc): names
// that other files carry too, so their first bytes tell.
constexpr std::string_view kExcellonShared[] = {"txt", "nc"};

// A program from a drill file is about three times its bytes in four times its lines, from a
// plot twice the bytes in as many lines, from a drawing a third of the bytes in a tenth of the
// lines: reserving that room up front means a held program rarely moves as it grows.
constexpr KindInfo kKinds[] = {
    {SourceKind::Excellon,
     "excellon",
     kExcellonExtensions,
     kExcellonShared,
     "-2",
     "Excellon",
     false,
     {9, 2, 7, 2},
     excellon::kReadings,
     "auto"},
    {SourceKind::Hpgl,
     "hpgl",
     kHpglExtensions,
     {},
     "-0.35",
     "hpgl",
     false,
     {3, 2, 5, 2},
     hpgl::kReadings,
     "auto"},
    {SourceKind::Dxf,
     "dxf",
     kDxfExtensions,
     {},
     "-0.5",
     "AutoCad 2000",
     true,
     {1, 4, 1, 2},
     dxf::kReadings,
     "auto"},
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

namespace {

// The extension of a path's file name, without its dot; empty where it has none.
std::string_view ExtensionOf(std::string_view path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// The head's lines, blanks and tabs around each trimmed, to `step` until it returns true.
template <typename Step>
bool AnyLine(std::string_view head, Step&& step) {
  std::string_view previous;
  while (!head.empty()) {
    const std::size_t end = head.find_first_of("\r\n");
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (step(previous, line)) return true;
    previous = line;
  }
  return false;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A drawing: a section opened by group code 0 and SECTION.
bool LooksLikeDxf(std::string_view head) {
  return AnyLine(head, [](std::string_view previous, std::string_view line) {
    return previous == "0" && line == "SECTION";
  });
}

// A drill file: its header's M48, or a "%" with tool and coordinate words after it.
bool LooksLikeExcellon(std::string_view head) {
  bool percent = false;
  return AnyLine(head, [&](std::string_view, std::string_view line) {
    if (line.starts_with("M48")) return true;
    if (line == "%") {
      percent = true;
      return false;
    }
    const bool word = line.size() > 1 && (line[0] == 'T' || line[0] == 'X' || line[0] == 'Y') &&
                      (IsDigit(line[1]) || line[1] == '-' || line[1] == '+' || line[1] == '.');
    return percent && word;
  });
}

// A plot: the usual instructions (IN, PU, PD, PA, SP) with what follows them, or the escapes of
// a printer language around HP-GL/2 (ESC E, ESC %, @PJL).
bool LooksLikeHpgl(std::string_view head) {
  if (head.find("\x1b"
                "E") != std::string_view::npos ||
      head.find("\x1b%") != std::string_view::npos || head.find("@PJL") != std::string_view::npos)
    return true;
  constexpr std::string_view kInstructions[] = {"IN", "PU", "PD", "PA", "SP"};
  for (std::size_t i = 0; i + 2 < head.size(); ++i) {
    for (const std::string_view name : kInstructions) {
      if (head.compare(i, 2, name) != 0) continue;
      const char next = head[i + 2];
      if (next == ';' || next == '-' || IsDigit(next)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<SourceKind> KindOfPath(std::string_view path) {
  const std::string_view extension = ExtensionOf(path);
  if (extension.empty()) return std::nullopt;
  for (const KindInfo& row : kKinds)
    for (const std::string_view known : row.extensions)
      if (SameIgnoringCase(extension, known)) return row.kind;
  return std::nullopt;
}

std::optional<SourceKind> KindOfContent(std::string_view head) {
  if (head.size() > kHeadBytes) head = head.substr(0, kHeadBytes);
  if (LooksLikeDxf(head)) return SourceKind::Dxf;
  if (LooksLikeExcellon(head)) return SourceKind::Excellon;
  if (LooksLikeHpgl(head)) return SourceKind::Hpgl;
  return std::nullopt;
}

bool ContentDecides(std::string_view path) {
  const std::string_view extension = ExtensionOf(path);
  for (const KindInfo& row : kKinds)
    for (const std::string_view shared : row.shared_extensions)
      if (SameIgnoringCase(extension, shared)) return true;
  return !KindOfPath(path);
}

std::optional<SourceKind> KindOfSource(std::string_view path, std::string_view head) {
  if (!ContentDecides(path)) return KindOfPath(path);
  return KindOfContent(head);
}

std::string OpenFilterOf(SourceKind kind) {
  const KindInfo& row = *KindInfoOf(kind);
  std::string filter(row.open_title);
  filter += '|';
  const char* between = "";
  for (const auto* list : {&row.extensions, &row.shared_extensions}) {
    for (const std::string_view extension : *list) {
      filter.append(between).append("*.").append(extension);
      between = ";";
    }
  }
  filter += "|Все файлы|*|";
  return filter;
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

const Reading& ClassicReading(SourceKind kind) {
  return KindInfoOf(kind)->readings.front();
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
