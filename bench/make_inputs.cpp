// velkaro-bench-inputs DIR [--scale S]: writes the large sources that bench/run converts.
//
//   drill.drl    Excellon, 1,000,000 holes over 20 tools
//   plot.plt     HPGL, 1,000,000 PA lines, a pen change every 50
//   drawing.dxf  DXF (AutoCAD 2000 layout), 300,000 LINEs, 50,000 CIRCLEs, 50,000 ARCs
//   pair.plt     HPGL, 500,000 PA lines  } the plot and drill pair of "velkaro-cli dxf"
//   pair.drl     Excellon, 200,000 holes }
//
// --scale multiplies every count (0.01 for a quick try). The bytes depend only on the counts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "inputs.h"

namespace {

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "velkaro-bench-inputs: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\t%zu bytes\n", path.c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkaro::bench;
  std::string folder;
  double scale = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (folder.empty() && argv[i][0] != '-') {
      folder = argv[i];
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty() || !(scale > 0)) {
    std::fputs("usage: velkaro-bench-inputs DIR [--scale S]\n", stderr);
    return 2;
  }
  auto count = [&](double n) { return static_cast<std::size_t>(n * scale + 0.5); };
  const bool ok = Write(folder + "/drill.drl", MakeExcellon(count(1e6), 20, 1)) &&
                  Write(folder + "/plot.plt", MakeHpgl(count(1e6), 50, 2)) &&
                  Write(folder + "/drawing.dxf", MakeDxf(count(3e5), count(5e4), count(5e4), 3)) &&
                  Write(folder + "/pair.plt", MakeHpgl(count(5e5), 50, 4)) &&
                  Write(folder + "/pair.drl", MakeExcellon(count(2e5), 20, 5));
  return ok ? 0 : 1;
}
