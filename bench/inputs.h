// Large, realistic sources for the benchmarks, made deterministically from a seed: the same
// arguments give the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velkaro::bench {

// An Excellon drill file as board tools write it: "M48", a format line, one "TnC<diameter>"
// definition per tool, "%", then per tool its select line "Tn" and its hits "X<int>Y<int>"
// (three implied decimals: X12700 is 12.7 mm), and "M30". Rows of pins at 2.54 mm pitch mixed
// with scattered vias. CR LF line ends.
std::string MakeExcellon(std::size_t holes, int tools, std::uint64_t seed);

// An HPGL plot of a sign: "IN;", "SP1;", then strokes of `stroke` "PAx,y;" lines each, a stroke
// being "PU;", its first point, "PD;" and the rest of its points; "PU;", "SP0;" at the end. LF
// line ends.
std::string MakeHpgl(std::size_t moves, std::size_t stroke, std::uint64_t seed);

// A DXF drawing in the AutoCAD 2000 text layout (group codes right-aligned in three characters,
// " 10"): HEADER, TABLES, BLOCKS (with a small block of its own), ENTITIES holding `lines` LINEs
// (mostly chained end to start), `circles` CIRCLEs and `arcs` ARCs interleaved, and OBJECTS.
// Values are written the way CAD programs do: "12.5", "100.0", or the shortest text of a
// computed double ("232.90381914424071"). CR LF line ends.
std::string MakeDxf(std::size_t lines, std::size_t circles, std::size_t arcs, std::uint64_t seed);

}  // namespace velkaro::bench
