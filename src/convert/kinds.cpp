#include "convert/kinds.h"

#include "convert/checked_reader.h"
#include "read/classic_dxf.h"
#include "read/classic_excellon.h"
#include "read/classic_hpgl.h"
#include "read/dxf_check.h"
#include "read/dxf_full.h"
#include "read/excellon_check.h"
#include "read/excellon_full.h"
#include "read/hpgl_check.h"
#include "read/hpgl_full.h"

namespace velkaro {

namespace {

// The classic reading of a drill file with its check beside it, in one line loop.
template <ClassicRules rules>
std::unique_ptr<Reader> CheckedClassicExcellon(Writer& writer, FindingSink& findings,
                                               ReaderLink& link) {
  return std::make_unique<CheckedReader<ExcellonCheck, ClassicExcellonReader>>(
      [&] { return ExcellonCheck(findings, rules, link.classic, link.options.excellon_format); },
      [&] { return ClassicExcellonReader(writer, rules, link.classic); });
}

std::unique_ptr<Reader> ExcellonCheckAlone(Writer&, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<ExcellonCheck>(findings, ClassicRules::Program, link.classic,
                                         link.options.excellon_format);
}

std::unique_ptr<Reader> FullExcellon(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<ExcellonFullReader>(writer, findings, link.options.excellon_format);
}

// The classic reading of a plot with its check beside it, in one line loop.
template <ClassicRules rules>
std::unique_ptr<Reader> CheckedClassicHpgl(Writer& writer, FindingSink& findings,
                                           ReaderLink& link) {
  return std::make_unique<CheckedReader<HpglCheck, ClassicHpglReader>>(
      [&] { return HpglCheck(findings, link.classic); },
      [&] { return ClassicHpglReader(writer, rules, link.classic); });
}

std::unique_ptr<Reader> HpglCheckAlone(Writer&, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<HpglCheck>(findings, link.classic);
}

// The full reading of a plot; the drawing draws no arcs, so it takes them as chords.
template <bool chords>
std::unique_ptr<Reader> FullHpgl(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<HpglFullReader>(writer, findings, link.options.tolerance, chords);
}

// The classic reading of a drawing with its check beside it, in one line loop.
std::unique_ptr<Reader> CheckedClassicDxf(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<CheckedReader<DxfCheck, ClassicDxfReader>>(
      [&] { return DxfCheck(findings, link.options.layers); },
      [&] { return ClassicDxfReader(writer); });
}

std::unique_ptr<Reader> DxfCheckAlone(Writer&, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<DxfCheck>(findings, link.options.layers);
}

std::unique_ptr<Reader> FullDxf(Writer& writer, FindingSink& findings, ReaderLink& link) {
  return std::make_unique<DxfFullReader>(writer, findings, link.options.tolerance,
                                         link.options.layers);
}

constexpr Reading kExcellonReadings[] = {
    {"classic", CheckedClassicExcellon<ClassicRules::Program>,
     CheckedClassicExcellon<ClassicRules::Drawing>, ExcellonCheckAlone},
    {"full", FullExcellon, FullExcellon},
};
constexpr Reading kHpglReadings[] = {
    {"classic", CheckedClassicHpgl<ClassicRules::Program>,
     CheckedClassicHpgl<ClassicRules::Drawing>, HpglCheckAlone},
    {"full", FullHpgl<false>, FullHpgl<true>},
};
constexpr Reading kDxfReadings[] = {
    {"classic", CheckedClassicDxf, nullptr, DxfCheckAlone},
    {"full", FullDxf, nullptr},
};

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
     kExcellonReadings},
    {SourceKind::Hpgl,
     "hpgl",
     kHpglExtensions,
     "-0.35",
     "hpgl (.plt)|*.plt|",
     false,
     {3, 2, 5, 2},
     kHpglReadings},
    {SourceKind::Dxf,
     "dxf",
     kDxfExtensions,
     "-0.5",
     "AutoCad 2000 (.dxf)|*.dxf|",
     true,
     {1, 4, 1, 2},
     kDxfReadings},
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

}  // namespace velkaro
