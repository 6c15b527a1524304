// velkaro-cli: the window's conversions for batch use and scripts.
//
//   velkaro-cli gcode SOURCE [--kind excellon|hpgl|dxf] [--feed T] [--zup T] [--zdown T]
//                            [--zzero T] [--ztc T] [--manual-tool-change on|off]
//                            [-o OUT] [--keep-partial]
//   velkaro-cli dxf [PLOT] [--drill DRILL] [-o OUT] [--keep-partial]
//
// Exit status: 0 success, 1 conversion or file error, 2 usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/commands.h"

namespace velkaro::cli {

const char* const kUsage =
    "Usage:\n"
    "  velkaro-cli gcode SOURCE [--kind excellon|hpgl|dxf] [--feed T] [--zup T] [--zdown T]\n"
    "                           [--zzero T] [--ztc T] [--manual-tool-change on|off]\n"
    "                           [-o OUT] [--keep-partial]\n"
    "  velkaro-cli dxf [PLOT] [--drill DRILL] [-o OUT] [--keep-partial]\n"
    "  velkaro-cli --help\n"
    "\n"
    "gcode  turns an Excellon drill file (.drl), an HPGL plot (.plt) or a DXF drawing (.dxf)\n"
    "       into a G-code program, exactly as the window's Create G-code does after opening it.\n"
    "       The kind comes from the extension unless --kind names it. Field texts are copied\n"
    "       into the program verbatim; their defaults are those of the window: feed 1000,\n"
    "       zup 2, zdown -2 (excellon) / -0.35 (hpgl) / -0.5 (dxf), zzero 0.05, ztc 50,\n"
    "       manual tool change on.\n"
    "dxf    turns an HPGL plot, an Excellon drill file or both into an R12 DXF drawing: the\n"
    "       plot's pen-down path as LINEs and every drill hit as a CIRCLE.\n"
    "\n"
    "  -o OUT          write to OUT (replaced atomically) instead of standard output\n"
    "  --keep-partial  after a conversion error, still write the lines produced so far\n"
    "\n"
    "Output lines end in CR LF. Exit status: 0 success, 1 conversion or file error,\n"
    "2 usage error.\n";

namespace {

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
      }
    }
    if (command == "gcode") return RunGcode(Arguments(argc, argv, 2));
    if (command == "dxf") return RunDxf(Arguments(argc, argv, 2));
    throw UsageError{"unknown command '" + std::string(command) + "'"};
  } catch (const UsageError& error) {
    std::fprintf(stderr, "velkaro-cli: %s\n\n%s", error.message.c_str(), kUsage);
    return 2;
  }
}

}  // namespace
}  // namespace velkaro::cli

int main(int argc, char** argv) { return velkaro::cli::Main(argc, argv); }
