// What every reading of a source shares: the user's word on the sources, what one source's
// reader hands to the next, and the row that names a reading and makes its readers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_reader.h"
#include "core/numbers.h"
#include "ops/findings.h"
#include "ops/operations.h"
#include "read/classic_scan.h"
#include "read/excellon/excellon_format.h"
#include "read/reader.h"

namespace velkaro {

// What the user tells the readings of a conversion about its sources: a drill file's format,
// for files that state none or state it wrongly; how far a curve drawn as lines may stray from
// itself; which layers of a drawing to cut; the sheet a plot is drawn on.
// The sheet a plot is drawn on, where the plot does not set its frame: its P1 and P2 are a
// plotter's for the sheet (hpgl_rules.h: kPaperFrames). Named by kPaperNames, in this order.
enum class Paper : unsigned char { kA4, kA3, kLetter, kTabloid };
inline constexpr std::string_view kPaperNames[] = {"a4", "a3", "letter", "tabloid"};

// Lettering: each reading's own way unless the user says. A plot's labels are engraved by its
// full reading unless skipped. Named by kTextNames (kDefault has no name).
enum class TextChoice : unsigned char { kDefault, kSkip, kEngrave };
inline constexpr std::string_view kTextNames[] = {"", "skip", "engrave"};

struct ReadingOptions {
  std::optional<ExcellonFormat> excellon_format;
  Extended tolerance = 0.01L;       // millimetres, for curves the full readings draw as lines
  std::vector<std::string> layers;  // the drawing's layers to cut; empty: every layer
  Paper paper = Paper::kA4;         // a plot's sheet
  TextChoice text = TextChoice::kDefault;
};

// What the readers of one conversion share: the options, and what they hand from one source to
// the next (a drawing's drill file is read from where its plot left the classic scans).
struct ReaderLink {
  ClassicCursor classic;
  ReadingOptions options;
  // Where a drawing's reading writes the source line of the entity whose operations follow,
  // for a stage's findings (the check of the file's order); none where nobody asks.
  std::size_t* entity_line = nullptr;
};

using MakeReader = std::unique_ptr<Reader> (*)(Writer& writer, FindingSink& findings,
                                               ReaderLink& link);

// One way of reading a kind of source.
struct Reading {
  std::string_view name;  // "classic", "full", "auto"
  MakeReader program;     // for Create G-code
  MakeReader drawing;     // for the drawing commands; null where the kind is not drawn
  // The reading's check alone, for the program's rules: a reader that reports findings only,
  // where this reading departs from what the file means. Where a reading has one, its program
  // and drawing readers run it beside them (CheckedReader), so that every conversion by the
  // reading reports them. Null where there is none.
  MakeReader check = nullptr;
  // The kind's reading (by name) that writes the program instead where the check finds a
  // departure (CheckSort::Departure): the auto reading, whose program and drawing readers are
  // the classic ones with the check. Empty: this reading writes whatever its check finds.
  std::string_view on_departure = {};
  // How its sources' lines take a NUL (LineReader): a reading that passes over NUL bytes itself
  // (a print job's padding) reads them as bytes.
  NulRule nul = NulRule::kEndsText;
};

}  // namespace velkaro
