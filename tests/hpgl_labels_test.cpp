// Labels engraved by the full reading of plots: each label's ink against the box the plotter's
// layout gives it (cells 1.5 widths by 2 heights, the body one width by the capitals' height,
// sheared by SL, turned by DI and DR, placed by LO), computed here from the layout alone, and
// the findings of what the font lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "core/error.h"
#include "core/line_reader.h"
#include "read/hpgl/hpgl_full.h"
#include "text/hershey.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

struct Engraved {
  std::vector<std::pair<double, double>> cuts;  // millimetres
  std::vector<std::string> findings;            // "id detail"
  std::string error;
};

Engraved Engrave(const std::string& plot, bool engrave = true) {
  Engraved out;
  RecordingWriter writer;
  FindingList findings;
  HpglFullReader reader(writer, findings, 0.01L, false, Paper::kA4, engrave);
  LineReader source(LineList::FromBytes(plot));
  const Pass passes[] = {{source, reader}};
  try {
    Convert(passes, writer, {});
  } catch (const Error& error) {
    out.error = error.what();
  }
  // Every point the tool cuts through: a cut's end, and where a cut starts after a travel.
  std::pair<double, double> travel{};
  bool pending = false;
  for (const RecordedOperation& op : writer.operations()) {
    const auto at = [&] {
      return std::pair{static_cast<double>(op.values[0]), static_cast<double>(op.values[1])};
    };
    if (op.kind == OperationKind::Travel) travel = at(), pending = true;
    if (op.kind != OperationKind::Cut) continue;
    if (pending) out.cuts.push_back(travel);
    pending = false;
    out.cuts.push_back(at());
  }
  for (const RecordedFinding& f : findings.findings()) out.findings.push_back(f.id + " " + f.text);
  return out;
}

bool FontInstalled() {
  return text::InstalledFont() != nullptr;
}

// "HH" from the pen at 4000,3000 plotter units (100, 75 mm), SI 0.4,0.6 cm (4 by 6 mm): the
// ink of H spans its body exactly, so the label's box in its own axes is known.
TEST(HpglLabels, EveryOriginDirectionAndSlant) {
  if (!FontInstalled()) GTEST_SKIP() << "hershey-fonts-data is not installed";
  const double w = 4, h = 6, advance = 1.5 * w, x0 = 100, y0 = 75;
  struct Direction {
    const char* instruction;
    double angle;  // degrees
  };
  const Direction directions[] = {{"DI1,0", 0},    {"DI0,1", 90},  {"DI-1,0", 180},
                                  {"DI0,-1", 270}, {"DI1,1", 45},  {"DI3,-4", -53.130102354},
                                  {"DR1,0", 0},    {"DR0,100", 90}};
  const double slants[] = {0, 0.5, -0.25};
  std::vector<int> origins;
  for (int o = 1; o <= 9; ++o) origins.push_back(o), origins.push_back(o + 10);
  for (const Direction& d : directions) {
    // DR's run and rise are percent of P2 - P1 (A4: 10000 by 7200 units): 0,100 is straight up.
    for (double slant : slants) {
      for (int origin : origins) {
        const std::string plot = "IN;SP1;PA4000,3000;SI0.4,0.6;" + std::string(d.instruction) +
                                 ";SL" + std::to_string(slant) + ";LO" + std::to_string(origin) +
                                 ";LBHH\x03;";
        const std::string name = plot;
        const Engraved e = Engrave(plot);
        ASSERT_EQ(e.error, "") << name;
        ASSERT_FALSE(e.cuts.empty()) << name;
        const double length = advance + w;
        const int column = (origin % 10 - 1) / 3, row = (origin % 10 - 1) % 3;
        const bool away = origin > 10;
        const double u0 = column == 0   ? (away ? w / 2 : 0)
                          : column == 1 ? -length / 2
                                        : -length - (away ? w / 2 : 0);
        const double v0 = row == 0   ? (away ? h / 2 : 0)
                          : row == 1 ? -h / 2
                                     : -h - (away ? h / 2 : 0);
        // The box in the label's axes: the slant moves the top by h * slant.
        const double umin = u0 + std::min(0.0, h * slant),
                     umax = u0 + length + std::max(0.0, h * slant);
        const double vmin = v0, vmax = v0 + h;
        const double a = d.angle * M_PI / 180, c = std::cos(a), s = std::sin(a);
        double lo_u = 1e9, hi_u = -1e9, lo_v = 1e9, hi_v = -1e9;
        for (auto [x, y] : e.cuts) {
          const double du = (x - x0) * c + (y - y0) * s, dv = -(x - x0) * s + (y - y0) * c;
          lo_u = std::min(lo_u, du), hi_u = std::max(hi_u, du);
          lo_v = std::min(lo_v, dv), hi_v = std::max(hi_v, dv);
        }
        EXPECT_NEAR(lo_u, umin, 1e-4) << name;
        EXPECT_NEAR(hi_u, umax, 1e-4) << name;
        EXPECT_NEAR(lo_v, vmin, 1e-4) << name;
        EXPECT_NEAR(hi_v, vmax, 1e-4) << name;
      }
    }
  }
}

// Control characters, CP and ES move the next character by whole cells and lines.
TEST(HpglLabels, CellsLinesAndMoves) {
  if (!FontInstalled()) GTEST_SKIP() << "hershey-fonts-data is not installed";
  struct Row {
    const char* name;
    const char* label;    // after "IN;SP1;PA4000,3000;SI0.4,0.6;"
    double left, bottom;  // the last H's body, millimetres
  };
  // A cell is 6 mm wide and 12 mm high; ES 0.5,1 makes them 9 and 24.
  const Row rows[] = {
      {"alone", "LBH\x03", 100, 75},
      {"backspace", "LBH\x08\x08H\x03", 94, 75},
      {"line end", "LBHH\nH\x03", 100, 63},
      {"line end CR LF", "LBHH\r\nH\x03", 100, 63},
      {"CP spaces", "CP2,0;LBH\x03", 112, 75},
      {"CP lines", "CP0,-1.5;LBH\x03", 100, 57},
      {"CP alone", "LBHHH\x03;CP;LBH\x03", 100, 63},
      {"extra space", "ES0.5,1;LBHH\nH\x03", 100, 51},
      {"extra space along", "ES0.5,1;LBHH\x03", 109, 75},
      {"two labels", "LBH\x03LBH\x03", 106, 75},
  };
  for (const Row& row : rows) {
    const Engraved e = Engrave(std::string("IN;SP1;PA4000,3000;SI0.4,0.6;") + row.label);
    ASSERT_EQ(e.error, "") << row.name;
    ASSERT_GE(e.cuts.size(), 3u) << row.name;
    // The last H: its last three cuts are the left bar's foot... take its cross-bar's ends.
    double left = 1e9, right = -1e9, bottom = 1e9;
    for (std::size_t i = e.cuts.size() - 3; i < e.cuts.size(); ++i) {
      left = std::min(left, e.cuts[i].first);
      right = std::max(right, e.cuts[i].first);
      bottom = std::min(bottom, e.cuts[i].second);
    }
    EXPECT_NEAR(left, row.left, 1e-4) << row.name;
    EXPECT_NEAR(right, row.left + 4, 1e-4) << row.name;
    EXPECT_NEAR(bottom, row.bottom, 1e-4) << row.name;
  }
}

TEST(HpglLabels, FindingsOfTheFontAndTheSets) {
  if (!FontInstalled()) GTEST_SKIP() << "hershey-fonts-data is not installed";
  struct Row {
    const char* name;
    std::string plot;
    std::vector<std::string> findings;
  };
  const Row rows[] = {
      {"latin and cyrillic", "IN;SP1;LBAz\xC0\xFF\x03;", {}},
      {"lacks",
       "IN;SP1;LBA\xA8\xC9\xA8\x03;",
       {"hpgl.glyph-missing a label's character the stroke font does not hold is left as a "
        "space: \"\xA8\" (byte 168)",
        "hpgl.glyph-missing a label's character the stroke font does not hold is left as a "
        "space: \"\xC9\" (byte 201)"}},
      {"alternate set",
       "IN;SP1;CA7;LBA\x0E"
       "B\x03;",
       {"hpgl.character-set a label is drawn in a character set other than ASCII (CS, CA): its "
        "characters are engraved as the ASCII set's"}},
      {"skipped", "IN;SP1;LBAz\x03;", {}},
  };
  for (const Row& row : rows) {
    const Engraved e = Engrave(row.plot, std::string(row.name) != "skipped");
    EXPECT_EQ(e.error, "") << row.name;
    if (std::string(row.name) == "skipped") {
      EXPECT_TRUE(e.cuts.empty());
      EXPECT_EQ(e.findings, std::vector<std::string>{"hpgl.label a label is not engraved: \"Az\""});
      continue;
    }
    EXPECT_FALSE(e.cuts.empty()) << row.name;
    EXPECT_EQ(e.findings, row.findings) << row.name;
  }
}

}  // namespace
}  // namespace velkaro
