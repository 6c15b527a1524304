// velkaro-cli: the window's conversions for batch use and scripts.
//
//   velkaro-cli gcode SOURCE [--kind excellon|hpgl|dxf] [--controller mach3|linuxcnc|grbl]
//                            [--feed T] [--zup T] [--zdown T] [--zzero T] [--ztc T]
//                            [--manual-tool-change on|off] [-o OUT] [--keep-partial]
//   velkaro-cli dxf [PLOT] [--drill DRILL] [-o OUT] [--keep-partial]
//   velkaro-cli check SOURCE... [--kind excellon|hpgl|dxf] [--excellon-format F]
//   velkaro-cli info PROGRAM [--controller C] [--rapid MM/MIN] [--tool-change S]
//   velkaro-cli preview PROGRAM [-o OUT.svg] [--controller C] [--rapid MM/MIN] [--tool-change S]
//   (gcode and dxf also take [--reader classic|full|auto] [--excellon-format F])
//
// Exit status: 0 success, 1 conversion or file error, 2 usage error.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "convert/kinds.h"
#include "core/file_io.h"
#include "write/controller.h"

namespace velkaro::cli {

// The usage text; {kinds}, {controllers}, {readings} and {depths} stand for lists from the
// tables (Usage() puts them in), so that a new row shows here without an edit.
constexpr std::string_view kUsageText =
    "Usage:\n"
    "  velkaro-cli gcode SOURCE... [--kind {kinds}]\n"
    "                              [--controller {controllers}]\n"
    "                              [--feed T] [--zup T] [--zdown T] [--zzero T] [--ztc T]\n"
    "                              [--manual-tool-change on|off] [-o OUT | --output-dir DIR]\n"
    "                              [--keep-partial] [--reader {readings}] [--excellon-format F]\n"
    "                              [--tolerance MM] [--layers A,B] [--text engrave|skip]\n"
    "                              [--paper a4|a3|letter|tabloid]\n"
    "                              [--spindle RPM] [--plunge-feed F] [--peck Q]\n"
    "                              [--origin file|lower-left|centre] [--mirror x=VALUE]\n"
    "                              [--drills D1,D2,...[:-TOL,+TOL]] [--mill-tool D]\n"
    "                              [--mill-above D2] [--pass-depth S]\n"
    "                              [--order file|short] [--order-effort N] [--rapid-rates X,Y]\n"
    "                              [--tool-diameter D] [--side auto|outside|inside|on]\n"
    "                              [--direction climb|conventional] [--depth Z]\n"
    "                              [--tabs N | --tab-every L] [--tab-width W] [--tab-height H]\n"
    "  velkaro-cli dxf [PLOT] [--drill DRILL] [-o OUT] [--keep-partial]\n"
    "                  [--reader {readings}] [--excellon-format F] [--text engrave|skip]\n"
    "                  [--paper a4|a3|letter|tabloid]\n"
    "  velkaro-cli check SOURCE... [--kind {kinds}] [--excellon-format F]\n"
    "  velkaro-cli info PROGRAM [--controller {controllers}] [--rapid MM/MIN]\n"
    "                           [--tool-change S] [--rapid-rates X,Y]\n"
    "  velkaro-cli preview PROGRAM [-o OUT.svg] [the options of info]\n"
    "  velkaro-cli --help | --version\n"
    "\n"
    "gcode  turns an Excellon drill file (.drl), an HPGL plot (.plt) or a DXF drawing (.dxf)\n"
    "       into a G-code program, exactly as the window's Create G-code does after opening it.\n"
    "       The kind comes from the extension unless --kind names it. Field texts are copied\n"
    "       into the program verbatim; their defaults are those of the window: feed 1000,\n"
    "       zup 2, zdown {depths}, zzero 0.05, ztc 50,\n"
    "       manual tool change on. Several sources (or --output-dir) are converted side by\n"
    "       side, each saved as the window proposes, SOURCE-gcode.tap, beside its source or in\n"
    "       DIR, never over a source; a line a source on standard output says where it went or\n"
    "       that it failed. \"-\" is standard input (one source, with --kind).\n"
    "       --controller writes the program for Mach3 (the default: the classic program),\n"
    "       LinuxCNC (modes stated, the spindle restarted after each M6, arcs by centre,\n"
    "       plain numbers, ASCII comments) or GRBL (the same, but a tool change pauses\n"
    "       with M0 instead of M6; at most 4 decimals, lines under 80 characters).\n"
    "dxf    turns an HPGL plot, an Excellon drill file or both into an R12 DXF drawing: the\n"
    "       plot's pen-down path as LINEs and every drill hit as a CIRCLE.\n"
    "check  tells, for each drill file, plot or drawing, where the classic reading\n"
    "       departs from what the file means (inch units, decimal points, a format\n"
    "       other than 3:3, slots; several instructions on a line, coordinate lists,\n"
    "       scaling, arcs; group codes padded otherwise, polylines, blocks, units,\n"
    "       paper space, ...),\n"
    "       a finding a line: \"velkaro-cli: warning: FILE:LINE: text\". gcode and dxf print\n"
    "       the same findings after a conversion by the classic reading.\n"
    "info   reads a G-code program back (Velkaro's own for any controller, or hand edits of\n"
    "       it) and prints what it does: extents in X, Y and Z, cut and rapid lengths,\n"
    "       plunges, tool changes and the machining time, with the feed rates the program\n"
    "       states, rapids at --rapid mm/min (default 3000) and --tool-change seconds for\n"
    "       each tool change (default 10), and rapid travel as the machine moves (each axis\n"
    "       at its own rate: the longer axis of each move, --rapid-rates X,Y for X and Y);\n"
    "       then every line where a controller would stop or\n"
    "       surprise (arcs off their circle, a rapid at cutting depth, a cut with the\n"
    "       spindle stopped, unknown words, ...) as a finding. --controller linuxcnc: M6\n"
    "       stops the spindle.\n"
    "preview  draws the program as SVG, seen from above: rapids dashed, cuts shaded by\n"
    "       depth, drill hits as circles of the tool's size, the origin and the extents.\n"
    "\n"
    "  --reader {readings}  how a source is read: auto (the default: classic where the\n"
    "                  check finds no departure, else full, with a note naming the first),\n"
    "                  classic (as always: every coordinate in thousandths of a\n"
    "                  millimetre) or full (units,\n"
    "                  formats, zeros, decimal points, slots and routes, offsets and\n"
    "                  repeats, everything in millimetres); a plot: classic (one\n"
    "                  instruction a line) or full (every instruction wherever it\n"
    "                  stands, coordinate lists, relative moves, scaling, arcs and circles\n"
    "                  as G2/G3 - as lines in a drawing -, polygons, encoded polylines, labels\n"
    "                  engraved (--text); 0.025 mm a plotter unit); a drawing: every ASCII DXF\n"
    "                  release, lines, circles, arcs, polylines with bulges, ellipses and\n"
    "                  splines (as lines within --tolerance), blocks with scale, mirror,\n"
    "                  rotation and arrays, clipped blocks cut to their boundary, units\n"
    "                  converted to millimetres; paper space, hidden layers and text left\n"
    "                  out, each with a finding\n"
    "  --excellon-format F  what a drill file does not state, or states wrongly: up to\n"
    "                  three of inch|metric, INT:DEC (digits before and after the point) and\n"
    "                  lz|tz|decimal, by commas (inch,2:4,tz); the full reading and the check\n"
    "                  take it instead of the file's own\n"
    "  --tolerance MM  how far a curve the full reading draws as lines may stray from it\n"
    "                  (default 0.01)\n"
    "  --layers A,B    the drawing's layers to cut (full reading; default: every layer)\n"
    "  --spindle RPM   the spindle speed of every spindle start (default 8000)\n"
    "  --plunge-feed F the feed (mm/min) of every feed move down into the work (default:\n"
    "                  the feed)\n"
    "  --peck Q        drill each hole in pecks of Q mm: G83 with R at zzero (Mach3,\n"
    "                  LinuxCNC), the same moves written out for GRBL\n"
    "  --origin file|lower-left|centre  moves the program's extents so that their lower\n"
    "                  left corner or their centre is X0 Y0 (default file: as it stands)\n"
    "  --mirror x=VALUE  X mirrored about x = VALUE, for the back of a board; arcs turn the\n"
    "                  other way\n"
    "  --drills D1,D2,...[:-TOL,+TOL]  the drills on hand (mm): each tool's holes go to\n"
    "                  the nearest drill from TOL smaller to TOL larger (default -0.05,+0.1),\n"
    "                  tools of one drill become one tool change; a diameter no drill fits\n"
    "                  stops the conversion with each such diameter and its hole count\n"
    "  --mill-tool D   an end mill of D mm for the holes over --mill-above D2 (default:\n"
    "                  the largest drill) and those no drill fits, from D up: a helix of\n"
    "                  radius (hole - D)/2, a turn each --pass-depth S (default one turn),\n"
    "                  a flat last turn; over twice D the helix is the first of rings\n"
    "                  outwards, D/2 apart at most\n"
    "  --order file|short  the order of cuts: the file's (the default) or a short one: each\n"
    "                  run of a tool's holes along a short path from where the tool stands\n"
    "                  (the tools in the file's order, every hole once); strokes and open\n"
    "                  contours from their nearer end, closed contours entered nearest and\n"
    "                  each after the closed contours it encloses\n"
    "  --order-effort N  how long the short order searches, in tries (default 20000)\n"
    "  --rapid-rates X,Y  the rapid rates of the X and Y axes (mm/min): the short order\n"
    "                  measures a rapid by its time, the longer of |dx|/X and |dy|/Y;\n"
    "                  info states the rapid time by them\n"
    "  --tool-diameter D  closed contours cut beside their line by the end mill's radius\n"
    "                  (D/2): arcs stay arcs, convex corners rounded, concave ones trimmed;\n"
    "                  a hole narrower than the tool is not cut (a finding names it)\n"
    "  --side auto|outside|inside|on  the side of closed contours: by their nesting (auto,\n"
    "                  the default: a part's edge or an island outside, a hole inside), or\n"
    "                  every one outside, inside or on the line\n"
    "  --direction climb|conventional  climb (the default): outside contours clockwise,\n"
    "                  holes counter-clockwise; conventional the other way round\n"
    "  --depth Z       the total depth of every cut (below Z 0 whatever its sign), strokes\n"
    "                  cut in passes of --pass-depth S evenly spaced, the last at Z\n"
    "  --tabs N, --tab-every L  holding tabs on each outside contour with --depth: N of\n"
    "                  them, or one each L mm, evenly along the path; --tab-width W (3 mm)\n"
    "                  of material left --tab-height H (1 mm) high above the depth\n"
    "  --paper P       the sheet of a plot that sets no P1 and P2 with IP (full reading):\n"
    "                  a4 (the default), a3, letter or tabloid; P1 and P2 are then the\n"
    "                  HP 7475A's for it\n"
    "  --text T        a plot's labels (full reading): engrave (the default), with the\n"
    "                  stroke font of hershey-fonts-data, or skip (each left out with a\n"
    "                  finding)\n"
    "  -o OUT          write to OUT (replaced atomically) instead of standard output\n"
    "  --output-dir DIR  save each program in DIR instead of beside its source\n"
    "  --keep-partial  after a conversion error, still write the lines produced so far\n"
    "\n"
    "Output lines end in CR LF. Exit status: 0 success, 1 conversion or file error,\n"
    "2 usage error; check and info: 0 no findings, 3 findings, 1 a file cannot be read.\n";

std::string Usage() {
  std::vector<std::string> depths;
  for (const KindInfo& row : SourceKinds())
    depths.push_back(std::string(row.default_zdown) + " (" + std::string(row.name) + ")");
  const std::vector<std::string_view> depth_names(depths.begin(), depths.end());
  const std::pair<std::string_view, std::string> lists[] = {
      {"{kinds}", JoinNames(KindNames(), "|", "|")},
      {"{controllers}", JoinNames(ControllerNames(), "|", "|")},
      {"{readings}", JoinNames(ReadingNames(), "|", "|")},
      {"{depths}", JoinNames(depth_names, " / ", " / ")},
  };
  std::string usage(kUsageText);
  for (const auto& [mark, list] : lists)
    for (std::size_t at; (at = usage.find(mark)) != std::string::npos;)
      usage.replace(at, mark.size(), list);
  return usage;
}

namespace {

// The compiler of this build, for --version.
#if defined(__clang__)
constexpr const char* kCompiler = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char* kCompiler = "g++ " __VERSION__;
#else
constexpr const char* kCompiler = "an unknown compiler";
#endif

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("velkaro-cli: no command given\nTry 'velkaro-cli --help'.\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    }
    if (command == "--version") {
      std::printf("velkaro-cli %s (built with %s)\n", VELKARO_VERSION, kCompiler);
      return 0;
    }
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
      }
    }
    if (command == "gcode") return RunGcode(Arguments(argc, argv, 2));
    if (command == "dxf") return RunDxf(Arguments(argc, argv, 2));
    if (command == "check") return RunCheck(Arguments(argc, argv, 2));
    if (command == "info") return RunInfo(Arguments(argc, argv, 2));
    if (command == "preview") return RunPreview(Arguments(argc, argv, 2));
    throw UsageError{"unknown command '" + std::string(command) + "'"};
  } catch (const std::bad_alloc&) {
    // Whatever was being written is dropped with its temporary file; nothing is published.
    std::fputs("velkaro-cli: Out of memory\n", stderr);
    return 1;
  } catch (const UsageError& error) {
    // The one thing that was wrong; the whole usage is a --help away.
    std::fprintf(stderr, "velkaro-cli: %s\nTry 'velkaro-cli --help'.\n", error.message.c_str());
    return 2;
  }
}

}  // namespace
}  // namespace velkaro::cli

int main(int argc, char** argv) {
  // Ctrl-C or a kill during -o leaves no temporary file beside OUT.
  velkaro::RemoveTemporaryFilesOnSignals();
  return velkaro::cli::Main(argc, argv);
}
