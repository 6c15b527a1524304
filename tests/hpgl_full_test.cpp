// The full reading of HPGL plots: one known geometry written in every style the reading
// claims and read back to the same cut path, the findings it raises, and its messages.
#include "read/hpgl/hpgl_full.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/jobs.h"
#include "convert/kinds.h"
#include "core/error.h"
#include "core/line_reader.h"
#include "test_support.h"
#include "write/gcode_writer.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;
constexpr double kPi = 3.14159265358979323846;

struct P {
  double x = 0, y = 0;
};
using Stroke = std::vector<P>;

struct FullReading {
  RecordingWriter writer;
  V findings;  // "id@line" (1-based)
  V texts;
  std::string error = "(no error)";
};

std::unique_ptr<FullReading> ReadFull(std::string_view text, bool chords = false,
                                      double tolerance = 0.01) {
  auto result = std::make_unique<FullReading>();
  FindingList findings;
  HpglFullReader reader(result->writer, findings, tolerance, chords);
  LineReader source(LineList::FromBytes(std::string(text)));
  const Pass passes[] = {{source, reader}};
  try {
    Convert(passes, result->writer, {});
  } catch (const Error& error) {
    result->error = error.what();
  }
  for (const RecordedFinding& f : findings.findings()) {
    result->findings.push_back(f.id + "@" + std::to_string(f.line + 1));
    result->texts.push_back(f.text);
  }
  return result;
}

// The cut path of a reading's operations, as strokes of points at most 0.05 mm apart, with
// every arc followed along its circle. A travel with the tool down, or a cut or arc with it
// up, fails the test: the program must lift before it travels and plunge before it cuts.
std::vector<Stroke> CutPath(const std::vector<RecordedOperation>& ops) {
  std::vector<Stroke> strokes;
  P at;
  bool down = false, in_stroke = false;
  auto add = [&](P p) {
    if (!in_stroke) strokes.push_back({at}), in_stroke = true;
    strokes.back().push_back(p);
  };
  for (const RecordedOperation& op : ops) {
    switch (op.kind) {
      case OperationKind::Travel:
        EXPECT_FALSE(down) << "a travel at depth to " << op.Describe();
        at = {double(op.values[0]), double(op.values[1])};
        in_stroke = false;
        break;
      case OperationKind::Plunge:
        down = true;
        break;
      case OperationKind::Lift:
        down = false;
        in_stroke = false;
        break;
      case OperationKind::Cut: {
        EXPECT_TRUE(down) << "a cut in the air to " << op.Describe();
        const P to{double(op.values[0]), double(op.values[1])};
        const int n = std::max(1, int(std::ceil(std::hypot(to.x - at.x, to.y - at.y) / 0.05)));
        for (int i = 1; i <= n; ++i)
          add({at.x + (to.x - at.x) * i / n, at.y + (to.y - at.y) * i / n});
        at = to;
        break;
      }
      case OperationKind::Arc: {
        EXPECT_TRUE(down) << "an arc in the air to " << op.Describe();
        const P to{double(op.values[0]), double(op.values[1])};
        const double r = double(op.values[2]);
        const P c{double(op.values[3]), double(op.values[4])};
        EXPECT_NEAR(std::hypot(at.x - c.x, at.y - c.y), r, 1e-5) << op.Describe();
        EXPECT_NEAR(std::hypot(to.x - c.x, to.y - c.y), r, 1e-5) << op.Describe();
        const double a0 = std::atan2(at.y - c.y, at.x - c.x);
        double sweep = std::atan2(to.y - c.y, to.x - c.x) - a0;
        if (op.integer == 3) {
          while (sweep <= 0) sweep += 2 * kPi;
        } else {
          while (sweep >= 0) sweep -= 2 * kPi;
        }
        // Stated by its radius, an arc must be the short way round.
        EXPECT_LE(std::fabs(sweep), kPi + 1e-9) << op.Describe();
        const int n = std::max(2, int(std::ceil(std::fabs(sweep) * r / 0.05)));
        for (int i = 1; i <= n; ++i) {
          const double a = a0 + sweep * i / n;
          add({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        at = to;
        break;
      }
      default:
        break;
    }
  }
  return strokes;
}

double DistanceToSegment(P p, P a, P b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
  double t = l == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / l;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The largest distance from a point of `from` to the nearest stroke of `to`.
double Farthest(const std::vector<Stroke>& from, const std::vector<Stroke>& to) {
  double worst = 0;
  for (const Stroke& s : from)
    for (const P& p : s) {
      double best = 1e300;
      for (const Stroke& t : to)
        for (std::size_t i = 0; i + 1 < t.size() && best > 1e-9; ++i)
          best = std::min(best, DistanceToSegment(p, t[i], t[i + 1]));
      if (to.empty()) best = 1e300;
      worst = std::max(worst, best);
    }
  return worst;
}

// --- The known geometry, in user units --------------------------------------------------

// Points along a circle of centre c through `from`, `sweep` degrees, every degree.
Stroke ArcPoints(P c, P from, double sweep) {
  Stroke s;
  const double r = std::hypot(from.x - c.x, from.y - c.y);
  const double a0 = std::atan2(from.y - c.y, from.x - c.x);
  const int n = int(std::ceil(std::fabs(sweep)));
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * kPi / 180 * i / n;
    s.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return s;
}

const std::vector<Stroke> kPolylines = {
    {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 50}},
    {{200, 50}, {300, 50}, {250, 120}, {200, 50}},
    {{350, 40}, {380, 60}},
};

std::vector<Stroke> Curves() {
  std::vector<Stroke> s;
  s.push_back(ArcPoints({400, 100}, {450, 100}, 360));     // CI50 at 400,100
  s.push_back(ArcPoints({600, 100}, {650, 100}, 90));      // AA600,100,90 from 650,100
  s.push_back(ArcPoints({800, 100}, {850, 100}, -180));    // AR-50,0,-180 from 850,100
  s.push_back(ArcPoints({1100, 100}, {1050, 100}, -180));  // AT1100,150,1150,100 from 1050,100
  Stroke bezier;                                           // BZ from 1300,100
  const P b[4] = {{1300, 100}, {1350, 200}, {1450, 0}, {1500, 100}};
  for (int i = 0; i <= 400; ++i) {
    const double t = i / 400.0, u = 1 - t;
    bezier.push_back(
        {u * u * u * b[0].x + 3 * u * u * t * b[1].x + 3 * u * t * t * b[2].x + t * t * t * b[3].x,
         u * u * u * b[0].y + 3 * u * u * t * b[1].y + 3 * u * t * t * b[2].y +
             t * t * t * b[3].y});
  }
  s.push_back(bezier);
  s.push_back({{1600, 50}, {1700, 50}, {1700, 150}, {1600, 150}, {1600, 50}});  // EA
  Stroke wedge = {{1900, 100}};                                                 // EW50,0,90
  for (const P& p : ArcPoints({1900, 100}, {1950, 100}, 90)) wedge.push_back(p);
  wedge.push_back({1900, 100});
  s.push_back(wedge);
  return s;
}

const char* const kCurvesPlot =
    "PU400,100;CI50;"
    "PU650,100;PD;AA600,100,90;PU;"
    "PU850,100;PD;AR-50,0,-180;PU;"
    "PU1050,100;PD;AT1100,150,1150,100;PU;"
    "PU1300,100;PD;BZ1350,200,1450,0,1500,100;PU;"
    "PU1600,50;EA1700,150;"
    "PU1900,100;EW50,0,90;";

std::string Number(double v) {
  std::string text = std::to_string(v);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string Pair(P p) {
  return Number(p.x) + "," + Number(p.y);
}

// The polylines written in one style.
std::string PerLine(const std::vector<Stroke>& strokes) {
  std::string t = "IN;\nSP1;\n";
  for (const Stroke& s : strokes) {
    t += "PU;\nPA" + Pair(s[0]) + ";\nPD;\n";
    for (std::size_t i = 1; i < s.size(); ++i) t += "PA" + Pair(s[i]) + ";\n";
  }
  return t + "PU;\n";
}

std::string OneLineNoTerminators(const std::vector<Stroke>& strokes) {
  std::string t = "INSP1";
  for (const Stroke& s : strokes) {
    t += "PU" + Number(s[0].x) + " " + Number(s[0].y) + "PD";
    for (std::size_t i = 1; i < s.size(); ++i)
      t += (i > 1 ? " " : "") + Number(s[i].x) + " " + Number(s[i].y);
  }
  return t + "PU";
}

std::string Lists(const std::vector<Stroke>& strokes) {
  std::string t = "IN;SP1;PA;";
  for (const Stroke& s : strokes) {
    t += "PU" + Pair(s[0]) + ";\r\nPD";
    for (std::size_t i = 1; i < s.size(); ++i) t += (i > 1 ? "," : "") + Pair(s[i]);
    t += ";\r\n";
  }
  return t + "PU;";
}

std::string Relative(const std::vector<Stroke>& strokes) {
  std::string t = "IN;SP1;PU0,0;PR;";
  P at{0, 0};
  for (const Stroke& s : strokes) {
    t += "PU" + Pair({s[0].x - at.x, s[0].y - at.y}) + ";PD";
    for (std::size_t i = 1; i < s.size(); ++i)
      t += (i > 1 ? "," : "") + Pair({s[i].x - s[i - 1].x, s[i].y - s[i - 1].y});
    t += ";\n";
    at = s.back();
  }
  return t + "PU;PA;";
}

// PE: each number's sign in its lowest bit, digits least significant first.
std::string Encode(long value, bool base32) {
  unsigned long raw = value < 0 ? (static_cast<unsigned long>(-value) << 1) | 1 : value << 1;
  const unsigned long base = base32 ? 32 : 64;
  std::string t;
  while (raw >= base) {
    t += static_cast<char>(63 + raw % base);
    raw /= base;
  }
  t += static_cast<char>((base32 ? 95 : 191) + raw);
  return t;
}

std::string Encoded(const std::vector<Stroke>& strokes, bool base32) {
  std::string t = "IN;SP1;PE";
  if (base32) t += "7";
  P at{0, 0};
  for (const Stroke& s : strokes) {
    // The first point absolute and with the pen up, the rest relative.
    t += "<=" + Encode(long(s[0].x), base32) + Encode(long(s[0].y), base32);
    for (std::size_t i = 1; i < s.size(); ++i)
      t += Encode(long(s[i].x - s[i - 1].x), base32) + Encode(long(s[i].y - s[i - 1].y), base32);
    at = s.back();
  }
  return t + ";PU;";
}

struct Style {
  std::string name;
  std::string plot;
  std::function<P(P)> to_mm;  // user units to millimetres
};

P Plotter(P u) {
  return {u.x / 40, u.y / 40};
}

std::vector<Stroke> Mapped(const std::vector<Stroke>& strokes, const std::function<P(P)>& map) {
  std::vector<Stroke> out;
  for (const Stroke& s : strokes) {
    Stroke m;
    for (const P& p : s) m.push_back(map(p));
    out.push_back(m);
  }
  return out;
}

void ExpectPath(const Style& style, const std::vector<Stroke>& geometry, bool chords = false) {
  SCOPED_TRACE(style.name + (chords ? " (chords)" : ""));
  const auto reading = ReadFull(style.plot, chords, 0.005);
  ASSERT_EQ(reading->error, "(no error)");
  const std::vector<Stroke> path = CutPath(reading->writer.operations());
  const std::vector<Stroke> expected = Mapped(geometry, style.to_mm);
  EXPECT_LE(Farthest(path, expected), 0.01);
  EXPECT_LE(Farthest(expected, path), 0.01);
  if (chords) {
    for (const RecordedOperation& op : reading->writer.operations())
      EXPECT_NE(op.kind, OperationKind::Arc);
  }
}

TEST(HpglFull, EveryStyleOfPolylinesGivesTheGeometry) {
  const auto& g = kPolylines;
  const std::string pcl_start =
      "\x1b%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n\x1b"
      "E\x1b*b3W\x01\x02\x03\x1b%0B";
  const std::string pcl_end =
      "\x1b%0A\x1b"
      "E\x1b%-12345X@PJL EOJ\r\n";
  const std::string device = "\x1b.(;\x1b.I81;;17:\x1b.N;19:";
  const Style styles[] = {
      {"one instruction per line", PerLine(g), Plotter},
      {"one line, no terminators", OneLineNoTerminators(g), Plotter},
      {"coordinate lists, CR LF", Lists(g), Plotter},
      {"relative", Relative(g), Plotter},
      {"PE base 64", Encoded(g, false), Plotter},
      {"PE base 32", Encoded(g, true), Plotter},
      {"in PCL and PJL", pcl_start + Lists(g) + pcl_end, Plotter},
      {"device control escapes", device + OneLineNoTerminators(g), Plotter},
      {"SC anisotropic", "IN;IP0,0,8000,4000;SC0,1000,0,1000;" + Lists(g).substr(3),
       [](P u) {
         return P{u.x / 5, u.y / 10};
       }},
      {"SC anisotropic, 5 values", "IN;IP0,0,8000,4000;SC0,1000,0,1000,0;" + Lists(g).substr(3),
       [](P u) {
         return P{u.x / 5, u.y / 10};
       }},
      {"SC isotropic, centred", "IN;IP0,0,8000,4000;SC0,1000,0,1000,1;" + Lists(g).substr(3),
       [](P u) {
         return P{(2000 + 4 * u.x) / 40, u.y / 10};
       }},
      {"SC isotropic, placed", "IN;IP0,0,8000,4000;SC0,1000,0,1000,1,25,100;" + Lists(g).substr(3),
       [](P u) {
         return P{(1000 + 4 * u.x) / 40, u.y / 10};
       }},
      {"SC point factor", "IN;IP400,800;SC-100,4,-200,2.5,2;" + Relative(g).substr(3),
       [](P u) {
         return P{(400 + (u.x + 100) * 4) / 40, (800 + (u.y + 200) * 2.5) / 40};
       }},
      {"SC mirrored", "IN;IP0,0,4000,4000;SC1000,0,0,1000;" + Lists(g).substr(3),
       [](P u) {
         return P{(4000 - 4 * u.x) / 40, u.y / 10};
       }},
      {"RO 90", "IN;RO90;" + Lists(g).substr(3),
       [](P u) {
         return P{-u.y / 40, u.x / 40};
       }},
      {"SC off again", "IN;SC0,1,0,1;SC;" + Lists(g).substr(3), Plotter},
  };
  for (const Style& style : styles) ExpectPath(style, g);
}

// A plot sent through a printer driver: NUL padding, PJL, then the plot's own set-up (BP, IN,
// PS, RO, IP, IR, SC) right after ENTER LANGUAGE, or after ESC % 1 B or ESC % 0 B; the set-up's
// scale holds (100 user units are 100 mm), where a NUL ending the text would leave nothing to
// cut and PJL text running to the next escape would lose the scale.
TEST(HpglFull, PrintJobsArePassedOverToThePlotAndItsSetUp) {
  const std::vector<Stroke> expected = {{{0, 0}, {100, 0}, {100, 50}}};
  auto path_of = [](const std::string& file, NulRule nul) {
    auto result = std::make_unique<FullReading>();
    FindingList findings;
    HpglFullReader reader(result->writer, findings, 0.01, false);
    LineReader source(file, nul);
    const Pass passes[] = {{source, reader}};
    Convert(passes, result->writer, {});
    for (const RecordedFinding& f : findings.findings()) result->findings.push_back(f.id);
    return result;
  };
  const std::string fixture = std::string(VELKARO_FIXTURES_DIR) + "/print-job.plt";
  const auto job = path_of(fixture, NulRule::kByte);
  const std::vector<Stroke> path = CutPath(job->writer.operations());
  EXPECT_LE(Farthest(path, expected), 0.01);
  EXPECT_LE(Farthest(expected, path), 0.01);
  EXPECT_EQ(job->findings, V{"hpgl.pcl-text"});
  // The full reading's row reads NULs as bytes; with NUL ending the text, nothing is cut.
  EXPECT_EQ(ReadingNamed(SourceKind::Hpgl, "full")->nul, NulRule::kByte);
  EXPECT_EQ(ReadingNamed(SourceKind::Hpgl, "classic")->nul, NulRule::kEndsText);
  EXPECT_TRUE(CutPath(path_of(fixture, NulRule::kEndsText)->writer.operations()).empty());

  const std::string padding(3000, '\0');
  const std::string setup =
      "BP;IN;PS8000,4000;RO0;IP0,0,4000,4000;IR;SC0,100,0,100;SP1;PU0,0;"
      "PD100,0,100,50;PU;";
  const struct {
    std::string name, job;
  } cases[] = {
      {"ENTER LANGUAGE, any case and blanks",
       "\x1b%-12345X@PJL\r\n@PJL enter language=hp-gl/2\r\n" + setup},
      {"ENTER LANGUAGE=HPGL, LF", "@PJL ENTER LANGUAGE=HPGL\n" + setup},
      {"ESC % 1 B", "\x1b%-12345X@PJL JOB\r\n\x1b%1B" + setup},
      {"ESC % 0 B after PCL",
       "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b"
       "E\x1b%0B" +
           setup},
      {"PJL after the plot", setup + "\x1b%-12345X@PJL EOJ\r\nPD0,0;"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = path_of(dir.Write("job.plt", padding + c.job + padding), NulRule::kByte);
    const std::vector<Stroke> cut = CutPath(read->writer.operations());
    EXPECT_LE(Farthest(cut, expected), 0.01);
    EXPECT_LE(Farthest(expected, cut), 0.01);
  }
}

// Without IP, SC scales to the frame a plotter sets for the paper, the HP 7475A's P1 and P2
// (A4 by default), at the start, after IN and after IP without values, with a warning that
// names the frame; the command line's word reaches the reading through its options.
TEST(HpglFull, ScWithoutIpScalesToThePapersFrame) {
  const struct {
    Paper paper;
    std::string frame;
    P p1, p2;
  } papers[] = {
      {Paper::kA4, "A4, P1 603,521 and P2 10603,7721", {603, 521}, {10603, 7721}},
      {Paper::kA3, "A3, P1 170,602 and P2 15370,10602", {170, 602}, {15370, 10602}},
      {Paper::kLetter, "letter, P1 250,596 and P2 10250,7796", {250, 596}, {10250, 7796}},
      {Paper::kTabloid, "tabloid, P1 522,259 and P2 15722,10259", {522, 259}, {15722, 10259}},
  };
  const std::string plots[] = {"SC0,100,0,100;SP1;PU0,0;PD100,100;",
                               "IP0,0,50,50;IN;SC0,100,0,100;SP1;PU0,0;PD100,100;",
                               "IN;IP10,10,20,20;IP;SC0,100,0,100;SP1;PU0,0;PD100,100;"};
  for (const auto& c : papers) {
    for (const std::string& plot : plots) {
      SCOPED_TRACE(plot);
      RecordingWriter writer;
      FindingList findings;
      HpglFullReader reader(writer, findings, 0.01, false, c.paper);
      LineReader source(LineList::FromBytes(plot));
      const Pass passes[] = {{source, reader}};
      Convert(passes, writer, {});
      const std::vector<Stroke> expected = {
          {{c.p1.x / 40, c.p1.y / 40}, {c.p2.x / 40, c.p2.y / 40}}};
      const std::vector<Stroke> path = CutPath(writer.operations());
      EXPECT_LE(Farthest(path, expected), 0.01);
      EXPECT_LE(Farthest(expected, path), 0.01);
      ASSERT_EQ(findings.findings().size(), 1u);
      EXPECT_EQ(findings.findings()[0].id, "hpgl.scaling-points-assumed");
      EXPECT_NE(findings.findings()[0].text.find(c.frame), std::string::npos)
          << findings.findings()[0].text;
    }
  }
  // IP without values after RO: the same frame on paper, P1 at its corner that is the rotated
  // plot's lower left (the diagonal of the frame drawn from P1 to P2 lands on the frame's
  // other diagonal at 90 and 270 degrees).
  const struct {
    std::string_view ro;
    P from, to;  // in plotter units, where the reading's rotation about the origin puts them
  } turns[] = {{"RO90;", {10603, 521}, {603, 7721}},
               {"RO180;", {10603, 7721}, {603, 521}},
               {"RO270;", {603, 7721}, {10603, 521}}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.ro);
    RecordingWriter writer;
    FindingList findings;
    HpglFullReader reader(writer, findings, 0.01, false, Paper::kA4);
    const std::string plot =
        std::string("IN;") + std::string(t.ro) + "IP;SC0,100,0,100;SP1;PU0,0;PD100,100;";
    LineReader source(LineList::FromBytes(plot));
    const Pass passes[] = {{source, reader}};
    Convert(passes, writer, {});
    const std::vector<Stroke> expected = {
        {{t.from.x / 40, t.from.y / 40}, {t.to.x / 40, t.to.y / 40}}};
    const std::vector<Stroke> path = CutPath(writer.operations());
    EXPECT_LE(Farthest(path, expected), 0.01);
    EXPECT_LE(Farthest(expected, path), 0.01);
  }
  // IR with four values (as printer drivers write IR0,0,100,100): P1 and P2 at percentages of
  // the same frame as it lies in the rotated system, 10000 x 7200 units, P1 taken as 0,0; the
  // reading's rotation then turns the plot onto the paper.
  const struct {
    std::string_view ro;
    P to;
  } relative[] = {{"RO0;", {5000, 3600}}, {"RO90;", {-5000, 3600}}};
  for (const auto& r : relative) {
    SCOPED_TRACE(r.ro);
    RecordingWriter writer;
    FindingList findings;
    HpglFullReader reader(writer, findings, 0.01, false, Paper::kA4);
    const std::string plot =
        std::string("IN;") + std::string(r.ro) + "IR10,20,60,70;SC0,100,0,100;SP1;PU0,0;PD100,100;";
    LineReader source(LineList::FromBytes(plot));
    const Pass passes[] = {{source, reader}};
    Convert(passes, writer, {});
    const std::vector<Stroke> expected = {{{0, 0}, {r.to.x / 40, r.to.y / 40}}};
    const std::vector<Stroke> path = CutPath(writer.operations());
    EXPECT_LE(Farthest(path, expected), 0.01);
    EXPECT_LE(Farthest(expected, path), 0.01);
    EXPECT_EQ(std::count_if(findings.findings().begin(), findings.findings().end(),
                            [](const auto& f) { return f.id == "hpgl.relative-frame"; }),
              1);
  }
  JobReading job;
  job.reading = ReadingNamed(SourceKind::Hpgl, "full");
  job.options.paper = Paper::kA3;
  LineList program;
  RunGcodeJob(SourceKind::Hpgl, LineList::FromBytes("SC0,100,0,100;SP1;PU100,100;PD;"), {}, program,
              nullptr, Controller::Mach3, job);
  EXPECT_NE(program.ToBytes().find("G0 X384.25 Y265.05\r\n"), std::string::npos)
      << program.ToBytes();
}

// PCL data (ESC * b <count> W and its bytes) is skipped by its count, a line end in it being
// the bytes it was: the plot after the data is read from its first byte, in HP-GL/2 and after
// a switch back from PCL, and nothing the data's bytes would draw is drawn (or in PCL, taken as
// text). Where the count ends at the CR of a CR LF, the LF that follows is the plot's.
TEST(HpglFull, PclDataIsSkippedByItsCountWhateverItsLineEnds) {
  struct Case {
    std::string name;
    std::string data;   // counted
    std::string after;  // the plot's bytes between the data and the polylines
  };
  const std::string draw = "PD;PA8000,8000;";  // what the data would draw, read as the plot
  const Case cases[] = {
      {"CR LF", "\x01" + draw + "\r\n" + draw + "\x02", ""},
      {"CR LF, the data's last bytes", draw + "\r\n", ""},
      {"two CR LF", "\r\n\r\n" + draw, ""},
      {"lone CR", "\x01\r" + draw, ""},
      {"lone LF", draw + "\n" + draw, ""},
      {"LF CR, two line ends", "\n\r" + draw, ""},
      {"CR, then CR LF", draw + "\r\r\n" + draw, ""},
      {"the count ends between CR and LF", draw + "\r", "\n"},
  };
  const std::string polylines = Lists(kPolylines);  // "IN;SP1;PA;PU50,50;..."
  for (const Case& c : cases) {
    const std::string block = "\x1b*b" + std::to_string(c.data.size()) + "W" + c.data + c.after;
    const Style styles[] = {
        {c.name + ", in HP-GL/2", "IN;SP1;PA;" + block + polylines.substr(10), Plotter},
        {c.name + ", in PCL", "\033E\033*r1A" + block + "\033%0B" + polylines, Plotter},
    };
    for (const Style& style : styles) {
      ExpectPath(style, kPolylines);
      EXPECT_EQ(ReadFull(style.plot)->findings, V{}) << style.name;
    }
  }
  // Which sequences carry data: a W, and the X of ESC & p (transparent data), not that of
  // ESC * p (the cursor's place).
  const Case sequences[] = {
      {"transparent data", "\033&p" + std::to_string(draw.size()) + "X" + draw, ""},
      {"the cursor placed", "\033*p100X", ""},
      {"the cursor placed, two values", "\033*p100x200Y", ""},
      {"no data", "\033*b0W", ""},
  };
  for (const Case& c : sequences) {
    const Style style{c.name, "\033E" + c.data + "\033%0B" + polylines, Plotter};
    ExpectPath(style, kPolylines);
    EXPECT_EQ(ReadFull(style.plot)->findings, V{}) << style.name;
  }
}

TEST(HpglFull, ArcsCirclesCurvesAndShapesGiveTheGeometry) {
  const std::vector<Stroke> g = Curves();
  const std::string plot = std::string("IN;SP1;") + kCurvesPlot;
  const Style styles[] = {
      {"plotter units", plot, Plotter},
      {"SC isotropic", "IN;SP1;IP0,0,4000,4000;SC0,1000,0,1000;" + std::string(kCurvesPlot),
       [](P u) {
         return P{u.x / 10, u.y / 10};
       }},
      {"SC mirrored", "IN;SP1;IP0,0,4000,4000;SC1000,0,0,1000;" + std::string(kCurvesPlot),
       [](P u) {
         return P{(4000 - 4 * u.x) / 40, u.y / 10};
       }},
      // Circles drawn as ellipses.
      {"SC anisotropic", "IN;SP1;IP0,0,8000,4000;SC0,1000,0,1000;" + std::string(kCurvesPlot),
       [](P u) {
         return P{u.x / 5, u.y / 10};
       }},
      {"RO 270", "IN;SP1;RO270;" + std::string(kCurvesPlot),
       [](P u) {
         return P{u.y / 40, -u.x / 40};
       }},
  };
  for (const Style& style : styles) {
    ExpectPath(style, g);
    ExpectPath(style, g, true);
  }
}

TEST(HpglFull, PolygonsAreOutlined) {
  const Style styles[] = {
      {"PM EP", "IN;SP1;PU50,50;PM0;PD150,50,150,150,50,150;PM2;EP;", Plotter},
      {"PM FP", "IN;SP1;PU50,50;PM0;PD150,50,150,150,50,150;PM2;FP;", Plotter},
      {"PM EP FP, outlined once", "IN;SP1;PU50,50;PM0;PD150,50,150,150,50,150;PM2;EP;FP;", Plotter},
      {"RA", "IN;SP1;PU50,50;RA150,150;", Plotter},
      {"RR", "IN;SP1;PU50,50;RR100,100;", Plotter},
  };
  for (const Style& style : styles) ExpectPath(style, {kPolylines[0]});
  EXPECT_EQ(ReadFull(styles[2].plot)->writer.Described(),
            ReadFull(styles[0].plot)->writer.Described());
  // Two parts, and a circle in the buffer.
  const Style parts{
      "PM1", "IN;SP1;PU50,50;PM0;PD150,50,150,150,50,150;PM1;PU200,50;PD300,50,250,120;PM2;EP;",
      Plotter};
  ExpectPath(parts, {kPolylines[0], kPolylines[1]});
  // A kind no int holds (found by the hpgl_full fuzz target) starts a part, as PM1 does.
  std::string beyond = parts.plot;
  beyond.replace(beyond.find("PM1;"), 4, "PM9066666663;");
  EXPECT_EQ(ReadFull(beyond)->writer.Described(), ReadFull(parts.plot)->writer.Described());
  const Style circle{"PM CI", "IN;SP1;PA400,100;PM0;CI50;PM2;EP;", Plotter};
  ExpectPath(circle, {ArcPoints({400, 100}, {450, 100}, 360)});
}

TEST(HpglFull, TheProgramKeepsTheClassicLayout) {
  const auto r = ReadFull("IN;SP1;PU40,80;PD;PA80,80,80,120;PU;PA0,0;\n");
  EXPECT_EQ(r->writer.Described(), (V{"begin", "lift", "travel 1 2", "plunge", "cut 2 2", "cut 2 3",
                                      "lift", "travel 0 0", "end"}));
  // Every number a plain decimal: a thousandth of a unit is 0.000025 mm.
  LineList program;
  const GcodeFields fields;
  const std::unique_ptr<Writer> gcode_made = MakeGcodeWriter(program, fields);
  Writer& gcode = *gcode_made;
  NoFindings quiet;
  HpglFullReader reader(gcode, quiet, 0.01L, false);
  // P1 at the origin: the paper's frame would place it at A4's P1.
  LineReader source(LineList::FromBytes("IN;IP0,0;SC0,1,0,1,2;PU0.001,0.001;PD;AA0,0,90;"));
  const Pass passes[] = {{source, reader}};
  Convert(passes, gcode, {});
  EXPECT_EQ(program[5], "G0 X0.000025 Y0.000025");
  EXPECT_EQ(program[7], "G3 X-0.000025 Y0.000025 R0.000035");
}

// A "PA<x>,<y>;" line of its own is read on a short path in whole units; the same plot on one
// line is read byte by byte. Both must write the same program, also where the pen stands off
// the whole units (an arc's end, a scaling), where scaling, rotation, a polygon or pen 0 is in
// force, and for numbers the short path leaves to the bytes.
TEST(HpglFull, TheUsualLineIsReadAsItsBytes) {
  const std::vector<std::vector<std::string>> plots = {
      {"IN;", "SP1;", "PA40,80;", "PD;", "PA80,80;", "PA80,80;", "PA-0,-40;", "PU;", "PA0,0;",
       "PA0,0;", "PD;", "PU;", "PA000123,-0007;"},
      {"IN;", "SP1;", "PA10,10;", "PD;", "AA0,0,45;", "PA100,100;", "PU;", "AA0,0,30;",
       "PA100,100;", "PD;", "PA101,100;"},
      {"IN;",    "SP1;",  "PD;",    "PA1,1;", "SC0,100,0,100;", "PA2,2;", "SC;",
       "PA3,3;", "RO90;", "PA4,4;", "RO0;",   "PA5,5;",         "PM0;",   "PA6,6;",
       "PM2;",   "EP;",   "PA7,7;", "SP0;",   "PA8,8;",         "SP2;",   "PA9,9;"},
      {"IN;", "SP1;", "PD;", "PA333333333333333333333;", "PA1,1;"},
      {"IN;", "SP1;", "PD;", "PA999999999,-999999999;", "PA1000000000,1;", "PA1,1;", "PA+1,2;",
       "PA 1,2;", "pa1,3;", "PA1,4", "PA1,5,6,7;", "PA-1,-5;"},
      {"IN;", "SP1;", "IP0,0,4000,4000;", "SC0,10,0,10;", "PA1,1;", "PD;", "PA2,1;", "IN;", "SP1;",
       "PD;", "PA2,1;", "PA3,1;"},
  };
  for (const auto& lines : plots) {
    std::string each, joined;
    for (const std::string& line : lines) each += line + "\n", joined += line;
    const auto quick = ReadFull(each);
    const auto bytes = ReadFull(joined);
    EXPECT_EQ(quick->writer.Described(), bytes->writer.Described()) << joined;
    EXPECT_EQ(quick->texts, bytes->texts) << joined;
    EXPECT_EQ(quick->error, bytes->error) << joined;
  }
  // The drawing's dots too, where the usual lines plunge.
  const std::string dots = "IN;\nSP1;\nPA40,80;\nPD;\nPA40,80;\nPU;\nPA80,80;\nPD;\nPA80,80;\n";
  LineList each, joined;
  WriteDrawing(LineList::FromBytes(dots), nullptr, each, nullptr, nullptr, {},
               ReadingNamed(SourceKind::Hpgl, "full"));
  std::string one_line = dots;
  std::erase(one_line, '\n');
  WriteDrawing(LineList::FromBytes(one_line), nullptr, joined, nullptr, nullptr, {},
               ReadingNamed(SourceKind::Hpgl, "full"));
  EXPECT_EQ(each.ToBytes(), joined.ToBytes());
  int lines = 0;
  for (std::size_t i = 0; i < each.size(); ++i) lines += each[i] == "LINE";
  EXPECT_EQ(lines, 2);
}

// The drawing commands take the plot by the full reading when it is chosen: a line, and a
// circle of 1 mm as 23 chords within 0.01 mm.
TEST(HpglFull, TheDrawingTakesThePlotByTheFullReading) {
  const LineList plot = LineList::FromBytes("IN;SP1;PU0,0;PD400,0;PU;PA800,0;CI40;");
  LineList drawing;
  WriteDrawing(plot, nullptr, drawing, nullptr, nullptr, {},
               ReadingNamed(SourceKind::Hpgl, "full"));
  int lines = 0;
  for (std::size_t i = 0; i < drawing.size(); ++i) lines += drawing[i] == "LINE";
  EXPECT_EQ(lines, 24);
  // A dot (the pen down and up again where it stands) is a LINE of no length there, as in the
  // classic drawing; the program plunges and lifts.
  const LineList dots = LineList::FromBytes("IN;PU40,80;PD;PU;PA80,80;PD;PA80,80;");
  drawing.clear();
  WriteDrawing(dots, nullptr, drawing, nullptr, nullptr, {},
               ReadingNamed(SourceKind::Hpgl, "full"));
  V ends;
  for (std::size_t i = 0; i + 12 < drawing.size(); ++i)
    if (drawing[i] == "LINE")
      for (std::size_t j : {4, 6, 10, 12}) ends.emplace_back(drawing[i + j]);
  EXPECT_EQ(ends, (V{"1", "2", "1", "2", "2", "2", "2", "2"}));
  EXPECT_EQ(ReadFull("IN;PU40,80;PD;PU;")->writer.Described(),
            (V{"begin", "lift", "travel 1 2", "plunge", "lift", "end"}));
}

// An arc of many turns goes over one circle: the program's arcs and the drawing's chords go
// round once and on to the same end, every point on the circle (radius 10 mm about 0,0).
TEST(HpglFull, AnArcOfManyTurnsIsDrawnOnceRound) {
  const std::string plot = "IN;PU400,0;PD;AA0,0,201008;";
  const auto program = ReadFull(plot);
  int arcs = 0;
  for (const RecordedOperation& op : program->writer.operations()) {
    if (op.kind != OperationKind::Arc) continue;
    ++arcs;
    EXPECT_NEAR(std::hypot(op.values[0], op.values[1]), 10, 0.001) << op.Describe();
  }
  EXPECT_EQ(arcs, 6);  // 360 + 128 degrees, 90 degrees at most each
  const auto drawing = ReadFull(plot, true);
  EXPECT_EQ(drawing->error, "(no error)");
  int cuts = 0;
  for (const RecordedOperation& op : drawing->writer.operations()) {
    if (op.kind != OperationKind::Cut) continue;
    ++cuts;
    EXPECT_NEAR(std::hypot(op.values[0], op.values[1]), 10, 0.001) << op.Describe();
  }
  EXPECT_LT(cuts, 2000);
  // 201008 degrees end where 128 degrees does.
  const std::vector<RecordedOperation>& ops = drawing->writer.operations();
  const auto last = std::find_if(ops.rbegin(), ops.rend(), [](const RecordedOperation& op) {
    return op.kind == OperationKind::Cut;
  });
  ASSERT_NE(last, ops.rend());
  EXPECT_NEAR(last->values[0], 10 * std::cos(128 * 3.14159265358979L / 180), 0.001);
  EXPECT_NEAR(last->values[1], 10 * std::sin(128 * 3.14159265358979L / 180), 0.001);
}

TEST(HpglFull, FindingsSayWhatIsNotEngraved) {
  struct Case {
    std::string name, plot;
    V findings;
  };
  const Case cases[] = {
      {"one pen", "SP1;PD10,10;SP1;PD20,20;", {}},
      {"a second pen draws", "SP1;PD10,10;\nSP2;PD20,20;", {"hpgl.pens@2"}},
      {"a second pen only selected", "SP1;PD10,10;SP2;PU;SP0;", {}},
      {"no pen", "SP0;PD10,10;", {"hpgl.no-pen@1"}},
      {"a label", "PA10,10;LBHello\x03;", {"hpgl.label@1"}},
      {"a label over lines, DT", "DT#;LBTwo\nlines#PD10,10;", {"hpgl.label@1"}},
      {"an endless label", "LBno end\nPD10,10;", {"hpgl.label-unended@2"}},
      {"an endless PE", "PE<=_P_P", {"hpgl.encoded-unended@1"}},
      {"IW", "IW0,0,100,100;", {"hpgl.window@1"}},
      {"SC without IP", "SC0,10,0,10;PD1,1;", {"hpgl.scaling-points-assumed@1"}},
      {"an unknown instruction", "PU;\nZZ1,2;PD10,10;", {"hpgl.unknown-instruction@2"}},
      {"stray characters", "PU;@PD10,10;", {"hpgl.stray@1"}},
      {"odd coordinates", "PD10,10,20;", {"hpgl.odd-coordinates@1"}},
      {"ticks", "XT;", {"hpgl.not-drawn@1"}},
      {"a fill", "RA10,10;", {"hpgl.fill@1"}},
      {"ignored instructions", "IN;DF;LT;PW0.35;VS10;FS4;CT1;SI.2,.3;CO\"a; note\";PD1,1;", {}},
      {"a dashed line", "LT2,4;PU;\nPD10,10;", {"hpgl.line-type@2"}},
      {"a dotted line type, solid again", "LT0;LT;PD10,10;", {}},
      {"LT99 restores the dashes", "LT-3;LT;PD10,10;\nLT99;PD20,20;", {"hpgl.line-type@2"}},
      {"a line type IN resets", "LT1;IN;PD10,10;", {}},
      {"symbols", "SM*;PD10,10;SM;", {"hpgl.symbol@1"}},
  };
  for (const Case& c : cases) {
    const auto r = ReadFull(c.plot);
    EXPECT_EQ(r->error, "(no error)") << c.name;
    EXPECT_EQ(r->findings, c.findings) << c.name;
  }
  const auto label = ReadFull("PA10,10;LBHello\x03;DT#;LBTwo\nlines#");
  EXPECT_EQ(label->texts,
            (V{"a label is not engraved: \"Hello\"", "a label is not engraved: \"Two lines\""}));
  // The first 100 labels are named, the rest counted at the end.
  std::string labels;
  for (int k = 0; k < 102; ++k) labels += "LBx\x03\n";
  const auto many = ReadFull(labels);
  ASSERT_EQ(many->findings.size(), 101u);
  EXPECT_EQ(many->findings[99], "hpgl.label@100");
  EXPECT_EQ(many->findings[100], "hpgl.more-labels@102");
  EXPECT_EQ(many->texts[100], "2 more labels are not engraved");
  // The drawing of a label leaves the pen where the label starts.
  const V ops = ReadFull("PU10,10;LBabc\x03PR;PD40,0;")->writer.Described();
  EXPECT_EQ(ops[ops.size() - 2], "cut 1.25 0.25");
}

TEST(HpglFull, WhatItCannotTakeEndsInAMessage) {
  struct Case {
    std::string plot, error;
  };
  const Case cases[] = {
      {"IP0,0,100,100;SC0,0,0,10;", "SC with an empty range: its minimum and maximum are the same"},
      {"SC0,1,0,1,2,3;", "SC with 6 values: it takes 0, 4, 5 or 7"},
      {"SC0,0,0,1,2;", "SC with a factor of 0"},
      {"IP0,0,0,0;SC0,1,0,1;", "SC scales to P1 and P2 that are the same"},
      {"RO45;", "RO with an angle other than 0, 90, 180 or 270"},
      // Values no int holds (found by the hpgl_full fuzz target).
      {"RO9066666663;", "RO with an angle other than 0, 90, 180 or 270"},
      {"RO-9066666663;", "RO with an angle other than 0, 90, 180 or 270"},
      {"SC0,10,0,10,9066666663;", "SC of a type other than 0, 1 or 2"},
      {"PA1.2.3,4;", "'1.2.3' is not a number an HPGL plot can hold"},
      {"PA1234567890123,0;", "'1234567890123' is beyond the plotter's range"},
      {"PA2000000000,0;", "A coordinate is beyond the plotter's range of 2^30 units"},
      {"PE>\xf5;", "PE with more than 26 fraction bits"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFull(c.plot)->error, c.error) << c.plot;
}

}  // namespace
}  // namespace velkaro
