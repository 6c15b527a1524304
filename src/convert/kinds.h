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
#include "read/reading.h"

namespace velkaro {

enum class SourceKind { None, Excellon, Hpgl, Dxf };

// Room to reserve for a program held whole: per source line and per source byte, as fractions.
struct ReserveRatios {
  int lines_numerator, lines_denominator;
  int bytes_numerator, bytes_denominator;
};

struct KindInfo {
  SourceKind kind;
  std::string_view name;                         // "excellon", as --kind names it
  std::span<const std::string_view> extensions;  // lower case, without the dot
  // Extensions its files often carry that other files carry too (.txt): listed by its open
  // dialog, but a source of such a name is told by its first bytes (ContentDecides).
  std::span<const std::string_view> shared_extensions;
  std::string_view default_zdown;  // the working depth the open command puts
  std::string_view open_title;     // the open dialog's name for the kind: "Excellon"
  bool returns_home;               // the program ends lifting and returning to X0 Y0
  ReserveRatios reserve;
  std::span<const Reading> readings;  // in the order the usage text lists them
  std::string_view default_reading;   // the name of the one a conversion takes unless told
};

// Every kind but None, in menu order.
std::span<const KindInfo> SourceKinds();

// The row of a kind; None has none.
const KindInfo* KindInfoOf(SourceKind kind);

// The kind a name or a path's extension (any case) stands for.
std::optional<SourceKind> KindNamed(std::string_view name);
std::optional<SourceKind> KindOfPath(std::string_view path);

// How many of a source's first bytes KindOfContent looks at.
inline constexpr std::size_t kHeadBytes = 4096;

// The kind a source's first bytes show (at most kHeadBytes of `head` are looked at): a drawing
// where group code 0 opens a SECTION; a drill file with M48, or "%" and then tool or coordinate
// words (T1, X..., Y...); a plot with IN, PU, PD, PA or SP followed by a number, ";" or "-", or
// the escapes of a printer job (ESC E, ESC %, @PJL). Tried in that order; none where nothing
// shows.
std::optional<SourceKind> KindOfContent(std::string_view head);

// Whether a path's own name leaves its kind open: an extension several kinds' files carry
// (.txt, .nc), one no kind has, or none.
bool ContentDecides(std::string_view path);

// A source's kind: from its extension where that is a kind's own, else from its first bytes.
std::optional<SourceKind> KindOfSource(std::string_view path, std::string_view head);

// The open dialog's filter for the kind, in UTF-8: "TITLE|*.a;*.b|Все файлы|*|" (the dialog
// shows each name with its patterns), every extension of its row, its own then the shared ones.
std::string OpenFilterOf(SourceKind kind);

// The working depth each open command puts into the field: "-2", "-0.35", "-0.5" ("-2" for None).
std::string_view DefaultZdown(SourceKind kind);

// A kind's reading by name; null when it has no such reading.
const Reading* ReadingNamed(SourceKind kind, std::string_view name);

// The reading a kind's conversions take unless told otherwise (KindInfo::default_reading).
const Reading& DefaultReading(SourceKind kind);

// The kind's first reading, the classic one: what the conversions in code take where no reading
// is named (a null reading of JobReading, WriteDrawing), as they always have.
const Reading& ClassicReading(SourceKind kind);

// The kind's reading whose check `velkaro-cli check` and the window run on a source alone: the
// first of its readings that has one; null where none has.
const Reading* CheckedReading(SourceKind kind);

// Names joined for the usage text and messages, derived from the tables so that a new row
// shows everywhere: `between` separates them and `last` stands before the last one
// ("excellon, hpgl or dxf"; "excellon|hpgl|dxf" with "|" for both).
std::string JoinNames(std::span<const std::string_view> names, std::string_view between,
                      std::string_view last);
// Every kind's name, in menu order.
std::vector<std::string_view> KindNames();
// Every reading's name that some kind has, each once, in the order the rows give them.
std::vector<std::string_view> ReadingNames();
// Every kind's extensions with their dots, in menu order: ".drl", ".plt", ".dxf".
std::vector<std::string_view> KindExtensions();

}  // namespace velkaro
