// The sources whose programs are checked for each controller: the corpus (when it is present),
// the fixtures, the example, and small inputs made by the benchmarks' generator.
#pragma once

#include <string>
#include <vector>

#include "convert/kinds.h"
#include "core/lines.h"
#include "write/controller.h"
#include "write/gcode_writer.h"

namespace velkaro::testing {

struct ProgramSource {
  std::string name;
  SourceKind kind;
  LineList lines;
};

// Every file of the corpus as the kind of its folder; none when the corpus is absent.
std::vector<ProgramSource> CorpusSources();
// The fixtures and the example by their extensions (.drl, .plt or .hpgl, .dxf), and generated
// inputs: every clone has these.
std::vector<ProgramSource> OwnSources();

// A source's program for the controller, with the window's fields for its kind, as lines;
// `completed` tells whether the conversion ran to its end (the lines so far otherwise).
std::vector<std::string> ProgramFor(const ProgramSource& source, Controller controller,
                                    bool& completed);

}  // namespace velkaro::testing
