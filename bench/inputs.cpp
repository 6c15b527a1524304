#include "inputs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace velkaro::bench {

namespace {

// splitmix64: tiny, fast and the same everywhere (the standard distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // An integer in [low, high].
  long long Between(long long low, long long high) {
    return low + static_cast<long long>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }
  // A double in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  bool Chance(int percent) { return Between(1, 100) <= percent; }

 private:
  std::uint64_t state_;
};

// Appends lines with a fixed line end.
class Writer {
 public:
  explicit Writer(std::string_view line_end) : end_(line_end) {}
  template <typename... Pieces>
  void Line(const Pieces&... pieces) {
    (Put(pieces), ...);
    text_.append(end_);
  }
  std::string Take() { return std::move(text_); }
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }

 private:
  void Put(std::string_view piece) { text_.append(piece); }
  void Put(const char* piece) { text_.append(piece); }
  void Put(long long value) {
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  void Put(int value) { Put(static_cast<long long>(value)); }

  std::string_view end_;
  std::string text_;
};

// Thousandths as CAD programs write them: "125.4", "-3.25", "100.0".
std::string Decimal(long long thousandths) {
  std::string text;
  if (thousandths < 0) {
    text += '-';
    thousandths = -thousandths;
  }
  text += std::to_string(thousandths / 1000);
  text += '.';
  std::string fraction = std::to_string(1000 + thousandths % 1000).substr(1);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  return text + fraction;
}

// The shortest text that reads back as the double, with ".0" for a whole number.
std::string Shortest(double value) {
  char buffer[64];
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string MakeExcellon(std::size_t holes, int tools, std::uint64_t seed) {
  static constexpr std::array<std::string_view, 20> kDiameters = {
      "0.300", "0.400", "0.500", "0.600", "0.700", "0.800", "0.900", "1.000", "1.016", "1.100",
      "1.200", "1.300", "1.500", "1.600", "2.000", "2.200", "2.500", "3.000", "3.200", "3.500"};
  Random random(seed);
  Writer out("\r\n");
  out.Reserve(holes * 15 + 1024);
  out.Line("M48");
  out.Line("FMAT,2");
  for (int t = 1; t <= tools; ++t) out.Line("T", t, "C", kDiameters[(t - 1) % kDiameters.size()]);
  out.Line("%");
  out.Line("G90");
  out.Line("G05");
  long long x = 0, y = 0;
  std::size_t done = 0;
  for (int t = 1; t <= tools; ++t) {
    out.Line("T", t);
    const std::size_t share = holes / tools + (static_cast<std::size_t>(t) <= holes % tools);
    for (std::size_t k = 0; k < share; ++k, ++done) {
      // A row of pins continues at 2.54 mm pitch most of the time; otherwise a new part or via.
      if (k == 0 || random.Chance(15) || x > 295000) {
        x = random.Between(2000, 290000);
        y = random.Between(2000, 195000);
      } else {
        x += 2540;
      }
      out.Line("X", x, "Y", y);
    }
  }
  out.Line("M30");
  return out.Take();
}

std::string MakeHpgl(std::size_t moves, std::size_t stroke, std::uint64_t seed) {
  Random random(seed);
  Writer out("\n");
  out.Reserve(moves * 14 + (moves / stroke + 1) * 8 + 64);
  out.Line("IN;");
  out.Line("SP1;");
  long long x = 0, y = 0;
  for (std::size_t k = 0; k < moves; ++k) {
    const bool first = k % stroke == 0;
    if (first) {
      // A new letter outline somewhere on a 1.2 m by 0.6 m sign (40 plotter units per mm).
      out.Line("PU;");
      x = random.Between(400, 47000);
      y = random.Between(400, 23000);
    } else {
      x = std::clamp(x + random.Between(-120, 120), 0LL, 48000LL);
      y = std::clamp(y + random.Between(-120, 120), 0LL, 24000LL);
    }
    out.Line("PA", x, ",", y, ";");
    if (first) out.Line("PD;");
  }
  out.Line("PU;");
  out.Line("SP0;");
  return out.Take();
}

std::string MakeDxf(std::size_t lines, std::size_t circles, std::size_t arcs, std::uint64_t seed) {
  Random random(seed);
  Writer out("\r\n");
  out.Reserve(lines * 190 + circles * 150 + arcs * 210 + 16384);
  auto pair = [&](std::string_view code, std::string_view value) {
    out.Line(code);
    out.Line(value);
  };

  pair("  0", "SECTION");
  pair("  2", "HEADER");
  pair("  9", "$ACADVER");
  pair("  1", "AC1015");
  pair("  9", "$HANDSEED");
  pair("  5", "FFFFF");
  pair("  9", "$INSUNITS");
  pair(" 70", "4");
  pair("  9", "$EXTMIN");
  pair(" 10", "0.0");
  pair(" 20", "0.0");
  pair(" 30", "0.0");
  pair("  9", "$EXTMAX");
  pair(" 10", "1000.0");
  pair(" 20", "1000.0");
  pair(" 30", "0.0");
  pair("  0", "ENDSEC");

  pair("  0", "SECTION");
  pair("  2", "TABLES");
  pair("  0", "TABLE");
  pair("  2", "LAYER");
  pair("  5", "2");
  pair("330", "0");
  pair("100", "AcDbSymbolTable");
  pair(" 70", "2");
  for (std::string_view layer : {"0", "CUT"}) {
    pair("  0", "LAYER");
    pair("  5", layer == "0" ? "10" : "11");
    pair("330", "2");
    pair("100", "AcDbSymbolTableRecord");
    pair("100", "AcDbLayerTableRecord");
    pair("  2", layer);
    pair(" 70", "0");
    pair(" 62", "7");
    pair("  6", "CONTINUOUS");
  }
  pair("  0", "ENDTAB");
  pair("  0", "ENDSEC");

  // A block definition with entities of its own, which the milling must pass over.
  pair("  0", "SECTION");
  pair("  2", "BLOCKS");
  pair("  0", "BLOCK");
  pair("  5", "20");
  pair("330", "1F");
  pair("100", "AcDbEntity");
  pair("  8", "0");
  pair("100", "AcDbBlockBegin");
  pair("  2", "MOUNTING_HOLE");
  pair(" 70", "0");
  pair(" 10", "0.0");
  pair(" 20", "0.0");
  pair(" 30", "0.0");
  pair("  0", "CIRCLE");
  pair("  5", "21");
  pair("330", "1F");
  pair("100", "AcDbEntity");
  pair("  8", "0");
  pair("100", "AcDbCircle");
  pair(" 10", "0.0");
  pair(" 20", "0.0");
  pair(" 30", "0.0");
  pair(" 40", "1.6");
  pair("  0", "ENDBLK");
  pair("  5", "22");
  pair("330", "1F");
  pair("100", "AcDbEntity");
  pair("  8", "0");
  pair("100", "AcDbBlockEnd");
  pair("  0", "ENDSEC");

  pair("  0", "SECTION");
  pair("  2", "ENTITIES");
  std::uint64_t handle = 0x100;
  auto header = [&](std::string_view kind, std::string_view subclass) {
    char hex[24];
    const auto end = std::to_chars(hex, hex + sizeof hex, handle++, 16).ptr;
    for (char* p = hex; p != end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    pair("  0", kind);
    pair("  5", std::string_view(hex, static_cast<std::size_t>(end - hex)));
    pair("330", "1F");
    pair("100", "AcDbEntity");
    pair("  8", random.Chance(70) ? "CUT" : "0");
    pair("100", subclass);
  };
  // A coordinate: on the 0.001 grid most of the time, else a computed double at full length.
  auto coordinate = [&](long long thousandths, bool computed) {
    if (!computed) return Decimal(thousandths);
    return Shortest(static_cast<double>(thousandths) / 1000 + random.Unit() / 1000);
  };

  // Units of a chain of LINEs, a CIRCLE and an ARC, so the kinds interleave as in real parts.
  const std::size_t units = std::max({circles, arcs, std::size_t{1}});
  std::size_t lines_left = lines, circles_left = circles, arcs_left = arcs;
  for (std::size_t u = 0; u < units; ++u) {
    const std::size_t chain = lines_left / (units - u);
    const bool computed = random.Chance(40);
    long long x = random.Between(10000, 990000), y = random.Between(10000, 990000);
    std::string sx = coordinate(x, computed), sy = coordinate(y, computed);
    for (std::size_t k = 0; k < chain; ++k) {
      const long long nx = std::clamp(x + random.Between(-40000, 40000), 0LL, 1000000LL);
      const long long ny = std::clamp(y + random.Between(-40000, 40000), 0LL, 1000000LL);
      std::string ex = coordinate(nx, computed), ey = coordinate(ny, computed);
      header("LINE", "AcDbLine");
      pair(" 10", sx);
      pair(" 20", sy);
      pair(" 30", "0.0");
      pair(" 11", ex);
      pair(" 21", ey);
      pair(" 31", "0.0");
      x = nx;
      y = ny;
      sx = std::move(ex);
      sy = std::move(ey);
    }
    lines_left -= chain;
    if (circles_left * units > (units - u - 1) * circles) {
      --circles_left;
      header("CIRCLE", "AcDbCircle");
      pair(" 10", coordinate(random.Between(10000, 990000), computed));
      pair(" 20", coordinate(random.Between(10000, 990000), computed));
      pair(" 30", "0.0");
      pair(" 40", coordinate(random.Between(300, 25000), computed));
    }
    if (arcs_left * units > (units - u - 1) * arcs) {
      --arcs_left;
      header("ARC", "AcDbCircle");
      pair(" 10", coordinate(random.Between(10000, 990000), computed));
      pair(" 20", coordinate(random.Between(10000, 990000), computed));
      pair(" 30", "0.0");
      pair(" 40", coordinate(random.Between(300, 25000), computed));
      pair("100", "AcDbArc");
      const double start = random.Unit() * 360;
      const double end = std::fmod(start + 5 + random.Unit() * 350, 360.0);
      pair(" 50", computed ? Shortest(start) : Decimal(std::llround(start) * 1000));
      pair(" 51", computed ? Shortest(end) : Decimal(std::llround(end) * 1000));
    }
  }
  pair("  0", "ENDSEC");

  pair("  0", "SECTION");
  pair("  2", "OBJECTS");
  pair("  0", "DICTIONARY");
  pair("  5", "C");
  pair("330", "0");
  pair("100", "AcDbDictionary");
  pair("  3", "ACAD_GROUP");
  pair("350", "D");
  pair("  0", "ENDSEC");
  pair("  0", "EOF");
  return out.Take();
}

}  // namespace velkaro::bench
