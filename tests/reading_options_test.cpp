// What the user tells the readings: the layers a drawing offers to choose from, and the
// tolerance of curves as the command line and the window take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/tolerance.h"
#include "core/line_reader.h"
#include "read/dxf/dxf.h"
#include "test_support.h"

namespace velkaro {
namespace {

std::vector<std::string> LayersOf(const std::string& bytes) {
  LineReader source(LineList::FromBytes(bytes));
  return DxfLayerNames(source);
}

TEST(DxfLayerNames, AreTheTablesLayersThenThoseEntitiesName) {
  // The fixture's own: its LAYER table lists 0, Contour and Engrave, and an entity is on each
  // of the last two.
  LineReader fixture(testing::FixturePath("two-layers.dxf"));
  EXPECT_EQ(DxfLayerNames(fixture), (std::vector<std::string>{"0", "Contour", "Engrave"}));

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> layers;
  };
  const std::string tables =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n"
      "0\nLAYER\n2\nCut\n70\n0\n0\nLAYER\n2\nHoles\n70\n1\n0\nENDTAB\n0\nENDSEC\n";
  const Case cases[] = {
      {"table and entities, names in any case and padding",
       tables +
           "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nCUT\n 10\n0\n  0\nCIRCLE\n  8\n  Text  "
           "\n  0\nARC\n  8\nholes\n  0\nENDSEC\n  0\nEOF\n",
       {"Cut", "Holes", "Text"}},
      {"an entity naming no layer is on 0, also the last one",
       "0\nSECTION\n2\nENTITIES\n0\nLINE"
       "\n10\n1\n0\nENDSEC\n0\nEOF\n",
       {"0"}},
      {"blocks: what stands between BLOCK and ENDBLK, not the block's own records",
       "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\nDEFINED\n2\nB\n0\nLINE\n8\nINSIDE\n0\nENDBLK\n8\n"
       "ENDED\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\nPLACED\n2\nB\n0\nENDSEC\n",
       {"INSIDE", "PLACED"}},
      {"the TABLE record and the header name no layer",
       "0\nSECTION\n2\nHEADER\n9\n$CLAYER\n8\nCURRENT\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\n"
       "TABLE\n2\nLAYER\n0\nENDTAB\n0\nENDSEC\n",
       {}},
      {"the list ends where the pairs are lost",
       "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\nnot a code\n0\nLINE\n8\nB\n",
       {"A"}},
      {"blank lines where a code is due are passed over", tables + "\n\n", {"Cut", "Holes"}},
      {"a binary drawing", "AutoCAD Binary DXF\r\n", {}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayersOf(c.bytes), c.layers) << c.name;
}

// ezdxf's layers of each drawing, upper case: its layer table and the layers of the entities of
// every layout and block, by a script the test writes.
std::map<std::string, std::set<std::string>> EzdxfLayers(const std::vector<std::string>& paths,
                                                         const testing::TempDir& dir) {
  const std::string script = dir.Write("layers.py", R"(import sys
from ezdxf import recover
for path in sys.argv[1:]:
    doc, auditor = recover.readfile(path)
    names = {layer.dxf.name for layer in doc.layers}
    for group in list(doc.layouts) + list(doc.blocks):
        for e in group:
            names.add(e.dxf.get("layer", "0") if e.dxf.is_supported("layer") else "0")
    for name in names:
        print(path + "\t" + name.upper())
)");
  std::string command = "/usr/bin/python3 '" + script + "'";
  for (const std::string& path : paths) command += " '" + path + "'";
  command += " > '" + dir.File("layers.txt") + "' 2>/dev/null";
  std::map<std::string, std::set<std::string>> layers;
  if (std::system(command.c_str()) != 0) return layers;
  std::ifstream listing(dir.File("layers.txt"));
  for (std::string line; std::getline(listing, line);) {
    const std::size_t tab = line.find('\t');
    layers[line.substr(0, tab)].insert(line.substr(tab + 1));
  }
  return layers;
}

TEST(DxfLayerNames, AgreeWithEzdxfOnTheCorpusAndTheFixtures) {
  VELKARO_REQUIRE_CORPUS();
  if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
    GTEST_SKIP() << "ezdxf (Debian's python3-ezdxf) is not installed";
  std::vector<std::string> paths;
  for (const std::string& folder : {testing::CorpusDir() + "/dxf", testing::FixturePath("")})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".dxf") paths.push_back(entry.path().string());
  // A drawing ezdxf cannot take whole (a layer without a name) is left to the rows above.
  std::erase_if(paths, [](const std::string& path) { return path.find("issue1106") != path.npos; });
  std::sort(paths.begin(), paths.end());
  const testing::TempDir dir;
  const auto ezdxf = EzdxfLayers(paths, dir);
  ASSERT_EQ(ezdxf.size(), paths.size()) << "ezdxf did not read every drawing";
  for (const std::string& path : paths) {
    LineReader source(path);
    std::set<std::string> ours;
    for (std::string name : DxfLayerNames(source)) {
      for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      ours.insert(name);
    }
    std::set<std::string> theirs = ezdxf.at(path);
    // ezdxf adds the layers 0 and DEFPOINTS to every drawing it reads.
    for (const char* own : {"0", "DEFPOINTS"})
      if (!ours.contains(own)) theirs.erase(own);
    EXPECT_EQ(ours, theirs) << path;
  }
}

TEST(ParseTolerance, TakesPlainMillimetresFromATenThousandthToTen) {
  struct Case {
    const char* text;
    std::optional<Extended> value;
  };
  const Case cases[] = {
      {"0.01", 0.01L},
      {"0.0001", 0.0001L},
      {"10", 10.0L},
      {"10.000", 10.0L},
      {".5", 0.5L},
      {"0.00009", {}},
      {"10.0001", {}},
      {"0", {}},
      {"-1", {}},
      {"+1", {}},
      {"1e-3", {}},
      {"0,01", {}},
      {" 1", {}},
      {"1 ", {}},
      {"", {}},
      {"1.2.3", {}},
      {".", {}},
      {"inf", {}},
      {"nan", {}},
      {"0.000000000000000000000000000001", {}},    // 32 characters, below the range
      {"00000000000000000000000000000001.0", {}},  // 34 characters: too long however small
  };
  for (const Case& c : cases) {
    const std::optional<Extended> value = ParseTolerance(c.text);
    EXPECT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value && c.value) {
      EXPECT_EQ(*value, *c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace velkaro
