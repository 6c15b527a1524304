// Drill files (Excellon): the readings this program has of them, and their findings.
//
// The auto reading (the default) is the classic one where its check finds no departure and the
// full one where it finds one (convert/jobs.h). The classic reading writes what the drill
// file's classic program has always been, its check
// beside it in one line loop (every conversion by it reports the check's findings); the full
// reading reads units, formats, zeros, slots and routes as the file means them.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "read/reading.h"

namespace velkaro::excellon {

// The classic reading with its check, by Create G-code's rules and by the drawing commands'.
std::unique_ptr<Reader> ClassicProgram(Writer& writer, FindingSink& findings, ReaderLink& link);
std::unique_ptr<Reader> ClassicDrawing(Writer& writer, FindingSink& findings, ReaderLink& link);
// The check alone: findings only, where the classic reading departs from the file.
std::unique_ptr<Reader> Check(Writer& writer, FindingSink& findings, ReaderLink& link);
// The full reading, for programs and drawings alike.
std::unique_ptr<Reader> Full(Writer& writer, FindingSink& findings, ReaderLink& link);

inline constexpr Reading kReadings[] = {
    {"classic", ClassicProgram, ClassicDrawing, Check},
    {"full", Full, Full},
    {"auto", ClassicProgram, ClassicDrawing, Check, "full"},
};

}  // namespace velkaro::excellon

namespace velkaro {

// Every finding id of the Excellon readings (the check's and the full reading's), for the
// window's table of texts and its tests.
std::span<const std::string_view> ExcellonFindingIds();

}  // namespace velkaro
