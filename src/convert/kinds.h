// The one table of source kinds: what the program knows of each kind of source, and its
// readings. Adding a kind or a reading is a row here and the reader's own files.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/findings.h"
#include "ops/operations.h"
#include "read/classic_scan.h"
#include "read/excellon_format.h"
#include "read/reader.h"

namespace velkaro {

enum class SourceKind { None, Excellon, Hpgl, Dxf };

// What the user tells the readings of a conversion about its sources: a drill file's format,
// for files that state none or state it wrongly; how far a curve drawn as lines may stray from
// itself; which layers of a drawing to cut.
struct ReadingOptions {
  std::optional<ExcellonFormat> excellon_format;
  Extended tolerance = 0.01L;       // millimetres, for curves the full readings draw as lines
  std::vector<std::string> layers;  // the drawing's layers to cut; empty: every layer
};

// What the readers of one conversion share: the options, and what they hand from one source to
// the next (a drawing's drill file is read from where its plot left the classic scans).
struct ReaderLink {
  ClassicCursor classic;
  ReadingOptions options;
};

using MakeReader = std::unique_ptr<Reader> (*)(Writer& writer, FindingSink& findings,
                                               ReaderLink& link);

// One way of reading a kind of source.
struct Reading {
  std::string_view name;  // "classic", "full"
  MakeReader program;     // for Create G-code
  MakeReader drawing;     // for the drawing commands; null where the kind is not drawn
  // The reading's check alone, for the program's rules: a reader that reports findings only,
  // where this reading departs from what the file means. Where a reading has one, its program
  // and drawing readers run it beside them (CheckedReader), so that every conversion by the
  // reading reports them. Null where there is none.
  MakeReader check = nullptr;
};

// Room to reserve for a program held whole: per source line and per source byte, as fractions.
struct ReserveRatios {
  int lines_numerator, lines_denominator;
  int bytes_numerator, bytes_denominator;
};

struct KindInfo {
  SourceKind kind;
  std::string_view name;                         // "excellon", as --kind names it
  std::span<const std::string_view> extensions;  // lower case, without the dot
  std::string_view default_zdown;                // the working depth the open command puts
  std::string_view open_filter;                  // the open dialog's filter
  bool returns_home;                             // the program ends lifting and returning to X0 Y0
  ReserveRatios reserve;
  std::span<const Reading> readings;  // the first is the classic reading, the default
};

// Every kind but None, in menu order.
std::span<const KindInfo> SourceKinds();

// The row of a kind; None has none.
const KindInfo* KindInfoOf(SourceKind kind);

// The kind a name or a path's extension (any case) stands for.
std::optional<SourceKind> KindNamed(std::string_view name);
std::optional<SourceKind> KindOfPath(std::string_view path);

// The working depth each open command puts into the field: "-2", "-0.35", "-0.5" ("-2" for None).
std::string_view DefaultZdown(SourceKind kind);

// A kind's reading by name; null when it has no such reading.
const Reading* ReadingNamed(SourceKind kind, std::string_view name);

}  // namespace velkaro
