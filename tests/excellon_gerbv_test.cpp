// The corpus's drill files read by the full reading and by gerbv, a reader of its own (Debian's
// gerbv package): gerbv exports each file as an RS-274X image in inches to six decimals, whose
// flashes are the holes and whose strokes are the slots, and the two must agree within
// 0.0005 mm. Where gerbv disagrees with itself, the table below says how.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "read/excellon/excellon_full.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

struct Hole {
  double x, y, diameter;
};
struct Slot {
  double x1, y1, x2, y2;
};
struct Image {
  std::vector<Hole> holes;
  std::vector<Slot> slots;
};

bool HaveGerbv() {
  return std::system("command -v gerbv >/dev/null 2>&1") == 0;
}

// gerbv's reading: the RS-274X image it exports.
Image ReadByGerbv(const std::string& drill, const testing::TempDir& dir) {
  const std::string image = dir.File("image.gbr");
  const std::string command = "gerbv -x rs274x -o '" + image + "' '" + drill + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Image result;
  std::ifstream in(image);
  std::string line;
  int decimals = 6;
  std::map<int, double> apertures;
  double diameter = 0, last_x = 0, last_y = 0;
  const std::regex format(R"(%FSLAX(\d)(\d)Y\d\d\*%)");
  const std::regex aperture(R"(%ADD(\d+)C,([0-9.]+)\*%)");
  const std::regex select(R"(G54D(\d+)\*)");
  const std::regex move(R"((?:G01)?X(-?\d+)Y(-?\d+)D0([123])\*)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, format)) decimals = std::stoi(m[2]);
    if (std::regex_match(line, m, aperture)) apertures[std::stoi(m[1])] = std::stod(m[2]) * 25.4;
    if (std::regex_match(line, m, select)) diameter = apertures[std::stoi(m[1])];
    if (std::regex_match(line, m, move)) {
      const double scale = 25.4 / std::pow(10.0, decimals);
      const double x = std::stoll(m[1]) * scale, y = std::stoll(m[2]) * scale;
      if (m[3] == "3") result.holes.push_back({x, y, diameter});
      if (m[3] == "1") result.slots.push_back({last_x, last_y, x, y});
      last_x = x;
      last_y = y;
    }
  }
  EXPECT_FALSE(result.holes.empty() && result.slots.empty()) << drill << ": gerbv exported nothing";
  return result;
}

// The full reading's: holes drilled, and each straight cut of a slot or route.
Image ReadFully(const std::string& drill,
                const std::optional<ExcellonFormat>& given = std::nullopt) {
  RecordingWriter writer;
  NoFindings quiet;
  ExcellonFullReader reader(writer, quiet, given);
  LineReader lines(LoadLines(drill));
  const Pass passes[] = {{lines, reader}};
  Convert(passes, writer, {});
  Image result;
  double x = 0, y = 0;
  for (const RecordedOperation& op : writer.operations()) {
    if (op.kind == OperationKind::Drill)
      result.holes.push_back({static_cast<double>(op.values[0]), static_cast<double>(op.values[1]),
                              op.values.size() > 2 ? static_cast<double>(op.values[2]) : 0});
    if (op.kind == OperationKind::Cut)
      result.slots.push_back(
          {x, y, static_cast<double>(op.values[0]), static_cast<double>(op.values[1])});
    if (op.kind == OperationKind::Cut || op.kind == OperationKind::Travel) {
      x = static_cast<double>(op.values[0]);
      y = static_cast<double>(op.values[1]);
    }
  }
  return result;
}

constexpr double kPlace = 0.0005;     // mm
constexpr double kDiameter = 0.0013;  // gerbv's apertures have four decimals of an inch

// Every hole of `a` matched by its own hole of `b` (in any order), and none left over.
void ExpectSameHoles(const std::vector<Hole>& a, const std::vector<Hole>& b,
                     const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  std::vector<bool> used(b.size(), false);
  int unmatched = 0;
  for (const Hole& hole : a) {
    bool found = false;
    for (std::size_t k = 0; k < b.size() && !found; ++k) {
      if (used[k] || std::abs(b[k].x - hole.x) > kPlace || std::abs(b[k].y - hole.y) > kPlace)
        continue;
      EXPECT_NEAR(b[k].diameter, hole.diameter, kDiameter)
          << what << " at " << hole.x << " " << hole.y;
      used[k] = found = true;
    }
    if (!found && ++unmatched <= 5)
      ADD_FAILURE() << what << ": no hole at " << hole.x << " " << hole.y;
  }
  EXPECT_EQ(unmatched, 0) << what;
}

void ExpectSameSlots(const std::vector<Slot>& a, const std::vector<Slot>& b,
                     const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_NEAR(a[k].x1, b[k].x1, kPlace) << what << " slot " << k;
    EXPECT_NEAR(a[k].y1, b[k].y1, kPlace) << what << " slot " << k;
    EXPECT_NEAR(a[k].x2, b[k].x2, kPlace) << what << " slot " << k;
    EXPECT_NEAR(a[k].y2, b[k].y2, kPlace) << what << " slot " << k;
  }
}

enum class Agreement {
  Same,
  // gerbv reads a number with leading zeros kept (LZ) but fewer digits than the format from the
  // right, as if trailing zeros were kept: X03185 in 2:4 is 0.3185 inch to it, beside X031378 at
  // 3.1378. It agrees with the full reading told "tz", on every hole.
  ShortLeadingZerosFromTheRight,
  // gerbv does not read routes (G00, M15, G01, M16): it drills three holes of its own. The
  // routes are the file's own, written out below.
  NoRoutes,
};

TEST(ExcellonCorpus, FullReadingAgreesWithGerbv) {
  VELKARO_REQUIRE_CORPUS();
  if (!HaveGerbv())
    GTEST_SKIP() << "gerbv is not installed (Debian package gerbv, in ./setup's list)";
  const std::map<std::string, Agreement> exceptions = {
      {"altium-usbvil-pic18f14k50.txt", Agreement::ShortLeadingZerosFromTheRight},
      {"protel-se-sg-if-v2.txt", Agreement::ShortLeadingZerosFromTheRight},
      {"mentor-boardstation-ekf-jj1.drl", Agreement::NoRoutes},
  };
  testing::TempDir dir;
  int files = 0, holes = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::CorpusDir() + "/excellon")) {
    const std::string path = entry.path().string(), name = entry.path().filename().string();
    const auto exception = exceptions.find(name);
    const Agreement agreement = exception == exceptions.end() ? Agreement::Same : exception->second;
    const Image gerbv = ReadByGerbv(path, dir);
    const Image full = ReadFully(path);
    ++files;
    holes += static_cast<int>(full.holes.size());
    switch (agreement) {
      case Agreement::Same:
        ExpectSameHoles(full.holes, gerbv.holes, name);
        ExpectSameSlots(full.slots, gerbv.slots, name);
        break;
      case Agreement::ShortLeadingZerosFromTheRight: {
        ExcellonFormat tz;
        tz.zeros = ExcellonFormat::Zeros::Trailing;
        ExpectSameHoles(ReadFully(path, tz).holes, gerbv.holes, name + " read with tz");
        // Where every number has the format's digits, the two readings agree anyway.
        int same = 0;
        for (std::size_t k = 0; k < full.holes.size(); ++k)
          same += std::abs(full.holes[k].x - ReadFully(path, tz).holes[k].x) < kPlace;
        EXPECT_GT(same, 0) << name;
        break;
      }
      case Agreement::NoRoutes: {
        EXPECT_TRUE(full.holes.empty()) << name;
        const std::vector<Slot> routes = {{2.55, 80, 2.55, 79.5},   {2.55, 79.5, 2.55, 80.5},
                                          {8.25, 77.3, 8.55, 77.3}, {8.55, 77.3, 7.95, 77.3},
                                          {8.25, 82.7, 8.55, 82.7}, {8.55, 82.7, 7.95, 82.7}};
        ExpectSameSlots(full.slots, routes, name);
        EXPECT_EQ(gerbv.holes.size(), 3u) << name;
        break;
      }
    }
  }
  EXPECT_GE(files, 17);
  EXPECT_GT(holes, 4000);
}

}  // namespace
}  // namespace velkaro
