// Drawings (DXF): the readings this program has of them, their findings, and their layers.
//
// The auto reading (the default) is the classic one where its check finds no departure and the
// full one where it finds one (convert/jobs.h). The classic reading cuts the LINE, CIRCLE and ARC
// entities of the AutoCAD 2000 text layout as it always has, its check beside it in one line loop;
// the full reading reads entities, blocks and placements, curves as chords, units and layers.
// Drawings are not drawn again as drawings.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_reader.h"
#include "read/reading.h"

namespace velkaro::dxf {

// The classic reading with its check, for Create G-code.
std::unique_ptr<Reader> ClassicProgram(Writer& writer, FindingSink& findings, ReaderLink& link);
// The check alone: findings only, where the classic reading departs from the drawing.
std::unique_ptr<Reader> Check(Writer& writer, FindingSink& findings, ReaderLink& link);
// The full reading, for Create G-code.
std::unique_ptr<Reader> Full(Writer& writer, FindingSink& findings, ReaderLink& link);

inline constexpr Reading kReadings[] = {
    {"classic", ClassicProgram, nullptr, Check},
    {"full", Full, nullptr},
    {"auto", ClassicProgram, nullptr, Check, "full"},
};

}  // namespace velkaro::dxf

namespace velkaro {

// Every finding id of the DXF readings (the check's and the full reading's), for the window's
// table of texts and its tests.
std::span<const std::string_view> DxfFindingIds();

// The drawing's layer names: those of its LAYER table, then those its entities name (group 8
// in the ENTITIES section and inside blocks) that the table lacks, each once, in the order of
// first appearance, spelt as first met. Names compare without regard to ASCII case, as the full
// reading compares them; an entity that names no layer is on layer "0". Group pairs are read as
// the full reading reads them; the list ends at the first line that is no group code where one
// is due (the full reading stops there with its error), so a binary or broken drawing gives
// what came before. Errors: the source's own, when it cannot be read.
std::vector<std::string> DxfLayerNames(LineReader& source);

}  // namespace velkaro
