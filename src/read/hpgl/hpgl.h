// Plots (HPGL): the readings this program has of them, and their findings.
//
// The auto reading (the default) is the classic one where its check finds no departure and the
// full one where it finds one (convert/jobs.h). The classic reading writes what a plot's
// classic program has always been, its check beside it
// in one line loop; the full reading reads every instruction wherever it stands (scaling, arcs,
// polygons, encoded polylines; 0.025 mm a plotter unit).
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "read/reading.h"

namespace velkaro::hpgl {

// The classic reading with its check, by Create G-code's rules and by the drawing commands'.
std::unique_ptr<Reader> ClassicProgram(Writer& writer, FindingSink& findings, ReaderLink& link);
std::unique_ptr<Reader> ClassicDrawing(Writer& writer, FindingSink& findings, ReaderLink& link);
// The check alone: findings only, where the classic reading departs from the file.
std::unique_ptr<Reader> Check(Writer& writer, FindingSink& findings, ReaderLink& link);
// The full reading: arcs as arcs for programs, as chords for drawings (which draw no arcs).
std::unique_ptr<Reader> FullProgram(Writer& writer, FindingSink& findings, ReaderLink& link);
std::unique_ptr<Reader> FullDrawing(Writer& writer, FindingSink& findings, ReaderLink& link);

inline constexpr Reading kReadings[] = {
    {"classic", ClassicProgram, ClassicDrawing, Check},
    {"full", FullProgram, FullDrawing, nullptr, {}, NulRule::kByte},
    {"auto", ClassicProgram, ClassicDrawing, Check, "full"},
};

}  // namespace velkaro::hpgl

namespace velkaro {

// Every finding id of the HPGL readings (the check's and the full reading's), for the window's
// table of texts and its tests.
std::span<const std::string_view> HpglFindingIds();

}  // namespace velkaro
