// Hostile source files through velkaro-cli and through the core: each case must end in its
// result or its message, with the output so far kept and nothing written to the target on error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/jobs.h"
#include "core/cp1251.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/numbers.h"
#include "hostile_support.h"
#include "read/excellon/excellon_numbers.h"

namespace velkaro::hostile {
namespace {

namespace fs = std::filesystem;
using Lines_ = std::vector<std::string>;

// ---- Sources -------------------------------------------------------------------------------

constexpr std::string_view kDrill = "M48\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nM30\r\n";
constexpr std::string_view kPlot =
    "IN;\r\nSP1;\r\nPU;\r\nPA1000,2000;\r\nPD;\r\nPA3000,2000;\r\nCI500;\r\nPU;\r\n";
constexpr std::string_view kDxf =
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1\r\n 20\r\n2\r\n"
    " 11\r\n3\r\n 21\r\n4\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

constexpr cp1251::Literal kDrillComment = u8"( Сверло №";
constexpr cp1251::Literal kToolChange = u8"( Смена инструмента !)";

std::string Comment(std::string_view number, std::string_view diameter) {
  return std::string(kDrillComment.view()) + std::string(number) + " #D" + std::string(diameter) +
         " )";
}

std::string Repeat(std::string_view prefix, std::string_view unit, std::size_t bytes) {
  std::string text(prefix);
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text.append(unit);
  return text;
}

// Deterministic noise; without NULs when asked, since a NUL ends the text at once.
std::string Noise(std::size_t bytes, bool with_nul) {
  std::string text(bytes, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (char& c : text) {
    x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
    c = static_cast<char>((x * 0x2545F4914F6CDD1DULL) >> 56);
    if (!with_nul && c == '\0') c = '\x01';
  }
  return text;
}

// UTF-16 with its byte-order mark: every character of the text becomes two bytes.
std::string Utf16(std::string_view text, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : text) {
    if (little_endian)
      bytes += c, bytes += '\0';
    else
      bytes += '\0', bytes += c;
  }
  return bytes;
}

// ---- Expected outputs ----------------------------------------------------------------------

Lines_ Program(SourceKind kind, const Lines_& body, bool complete = true) {
  Lines_ lines{"%", "G90", "M3 S8000", "G1 F1000"};
  lines.insert(lines.end(), body.begin(), body.end());
  if (!complete) return lines;
  if (kind == SourceKind::Dxf) lines.insert(lines.end(), {"G0 Z2", "G0 X0 Y0"});
  lines.insert(lines.end(), {"M5", "M30"});
  return lines;
}

Lines_ Drawing(const std::vector<Lines_>& entities, bool complete = true) {
  Lines_ lines{"  0", "SECTION", "  2", "HEADER",       "  9", "$ACADVER",     "  1", "AC1009",
               "  9", "$EXTMIN", " 10", " 0.0",         " 20", " 0.0",         " 30", " 0.0",
               "  9", "$EXTMAX", " 10", "300.00000000", " 20", "300.00000000", " 30", " 0.0",
               "  0", "ENDSEC",  "  0", "SECTION",      "  2", "ENTITIES"};
  for (const auto& entity : entities) lines.insert(lines.end(), entity.begin(), entity.end());
  if (complete) lines.insert(lines.end(), {"  0", "ENDSEC", "  0", "EOF"});
  return lines;
}

Lines_ Line(std::string x1, std::string y1, std::string x2, std::string y2) {
  return {"  0", "LINE", "  8", "0", " 10", x1, " 20", y1,
          " 30", " 0.0", " 11", x2,  " 21", y2, " 31", " 0.0"};
}

Lines_ Circle(std::string x, std::string y, std::string r) {
  return {"  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r};
}

const Lines_ kDrillBody = {Comment("1", "0.8"),
                           std::string(kToolChange.view()),
                           "G0 Z50",
                           "M6 T1",
                           "G0 Z2",
                           "G0 X12.7 Y25.4",
                           "G0 Z0.05",
                           "G1 Z-2",
                           "G0 Z2"};
const Lines_ kPlotBody = {"G0 Z2", "G0 X24.9936 Y49.9872", "G1 Z-0.35", "G1 X74.9808 Y49.9872",
                          "G0 Z2"};
const Lines_ kDxfBody = {"G0 Z2", "G0 X1 Y2", "G1 Z-0.5", "G1 X3 Y4"};

// ---- Cases ---------------------------------------------------------------------------------

// How a file of a case comes to be, at the path given.
using Maker = std::function<void(const std::string& path)>;

Maker Bytes(std::string bytes) {
  return [bytes = std::move(bytes)](const std::string& path) { WriteFile(path, bytes); };
}
Maker Generated(std::function<std::string()> generate) {
  return [generate](const std::string& path) { WriteFile(path, generate()); };
}
// Chosen, then gone before it is loaded.
Maker Vanished() {
  return [](const std::string& path) {
    WriteFile(path, kDrill);
    fs::remove(path);
  };
}
Maker Folder() {
  return [](const std::string& path) { fs::create_directory(path); };
}
Maker DanglingLink() {
  return [](const std::string& path) { fs::create_symlink(path + ".gone", path); };
}
Maker LinkTo(std::string device) {
  return [device](const std::string& path) { fs::create_symlink(device, path); };
}
Maker Unreadable() {
  return [](const std::string& path) {
    WriteFile(path, kDrill);
    fs::permissions(path, fs::perms::none);
  };
}

struct Ending {
  std::string message;                        // empty: the conversion succeeds
  std::optional<Lines_> lines;                // the whole output, or the output so far on an error
  std::optional<std::size_t> line;            // the failing source line, 1-based
  bool any_allowed = false;                   // noise: any ending of the contract will do
  std::function<std::string()> long_message;  // made only when its case runs
  std::function<Lines_()> long_lines;         // the whole output, made only when its case runs
};

Ending Ok(Lines_ lines) {
  Ending ending;
  ending.lines = std::move(lines);
  return ending;
}
Ending Fails(std::string message, Lines_ so_far, std::size_t line) {
  Ending ending;
  ending.message = std::move(message);
  ending.lines = std::move(so_far);
  ending.line = line;
  return ending;
}
Ending CannotOpen(std::string reason) {
  Ending ending;
  ending.message = "Cannot open file \"{path}\". " + reason;
  return ending;
}
Ending AnyAllowed() {
  Ending ending;
  ending.any_allowed = true;
  return ending;
}

struct Case {
  std::string name;
  bool drawing = false;                // the dxf command; otherwise gcode
  SourceKind kind = SourceKind::None;  // gcode: the kind named with --kind
  std::optional<Maker> source;         // gcode source, or the drawing's plot
  std::optional<Maker> drill;          // the drawing's drill file
  Ending ending;
  bool needs_unreadable_files = false;  // skipped where permissions do not stop reading
  bool full_reading = false;            // drill files read by --reader full
  long max_rss_kb = 3L << 20;           // the command line's bound on its resident size
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << c.name;
}

Case Gcode(std::string name, SourceKind kind, Maker source, Ending ending) {
  return {std::move(name), false, kind, std::move(source), std::nullopt, std::move(ending)};
}
Case Dxf(std::string name, std::optional<Maker> plot, std::optional<Maker> drill, Ending ending) {
  return {std::move(name),  true, SourceKind::None, std::move(plot), std::move(drill),
          std::move(ending)};
}
// The same with a tighter bound on the command line's memory.
Case Within(long max_rss_kb, Case c) {
  c.max_rss_kb = max_rss_kb;
  return c;
}
// The same with drill files read by the full reading.
Case Full(Case c) {
  c.name = "Full_" + c.name;
  c.full_reading = true;
  return c;
}

constexpr auto E = SourceKind::Excellon;
constexpr auto H = SourceKind::Hpgl;
constexpr auto D = SourceKind::Dxf;
constexpr std::size_t kHundredMegabytes = 100u << 20;
constexpr std::size_t kTenMegabytes = 10u << 20;
constexpr std::size_t kTenMillion = 10'000'000;

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&](Case c) { cases.push_back(std::move(c)); };

  // Nothing, or nothing but line ends: no source lines worth a word.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"Empty", ""}, {"LoneCr", "\r"}, {"LfCr", "\n\r"}}) {
    add(Gcode(name + "_Excellon", E, Bytes(bytes), Ok(Program(E, {}))));
    add(Gcode(name + "_Hpgl", H, Bytes(bytes), Ok(Program(H, {}))));
    add(Gcode(name + "_Dxf", D, Bytes(bytes), Ok(Program(D, {}))));
    add(Dxf(name + "_Drawing", Bytes(bytes), std::nullopt, Ok(Drawing({}))));
    add(Dxf(name + "_DrawingDrill", std::nullopt, Bytes(bytes), Ok(Drawing({}))));
  }

  // A NUL ends the text: the line before it stays, everything after it is gone.
  add(Gcode("NulInLine_Excellon", E,
            Bytes(std::string("M48\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nX3") + '\0' +
                  "X30480Y25400\r\nM30\r\n"),
            Ok(Program(E, [] {
              Lines_ body = kDrillBody;
              body.insert(body.end(), {"G0 X0.003 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2"});
              return body;
            }()))));
  add(Gcode(
      "NulInLine_Hpgl", H,
      Bytes(std::string("IN;\r\nPU;\r\nPA1000,2000;\r\nPD;\r\nPA30") + '\0' +
            "00,2000;\r\nPU;\r\n"),
      Ok(Program(H, {"G0 Z2", "G0 X24.9936 Y49.9872", "G1 Z-0.35", "G1 X0.749808 Y49.9872"}))));
  add(Gcode("NulInLine_Dxf", D,
            Bytes(std::string(kDxf.substr(0, kDxf.find(" 21") + 2)) + '\0' +
                  std::string(kDxf.substr(kDxf.find(" 21") + 2))),
            Ok(Program(D, {}))));

  // One line of 100 MB without a line end: only its last examined characters count.
  add(Gcode("HundredMegabyteLine_Excellon", E,
            Generated([] { return Repeat("%", "X1000Y2000", kHundredMegabytes); }),
            Ok(Program(E, {"G0 X1 Y2", "G0 Z0.05", "G1 Z-2", "G0 Z2"}))));
  add(Gcode("HundredMegabyteLine_Hpgl", H,
            Generated([] { return Repeat("", "PD;PA1000,2000;", kHundredMegabytes); }),
            Ok(Program(H, {"G1 X24.9936 Y49.9872", "G1 Z-0.35"}))));
  add(Gcode("HundredMegabyteLine_Dxf", D,
            Generated([] { return Repeat("", "ENTITIES", kHundredMegabytes); }),
            Ok(Program(D, {}))));
  add(Dxf("HundredMegabyteLine_Drawing",
          Generated([] { return Repeat("", "PD;PA1000,2000;", kHundredMegabytes); }), std::nullopt,
          Ok(Drawing({Line("0", "0", "24.9936", "49.9872")}))));
  // A plot of 50 MB on one line, as raw HPGL often comes: the classic reading and its check
  // hold it in memory once, whatever its length, not once per instruction.
  add(Within(300 << 10, Gcode("FiftyMegabyteOneLinePlot_Hpgl", H, Generated([] {
                                std::string text = "IN;SP1;PU;PA0,0;PD;";
                                text.reserve((50u << 20) + 32);
                                for (unsigned i = 0; text.size() < (50u << 20); ++i)
                                  text += "PA" + std::to_string(i % 40000) + "," +
                                          std::to_string(i * 7 % 40000) + ";";
                                return text + "PA1000,2000;";
                              }),
                              Ok(Program(H, {"G1 X24.9936 Y49.9872", "G1 Z-0.35", "G0 Z2"})))));
  // A million tools, each defined in the header and selected for one hole: found by number in
  // constant time or a tree, never by a walk through all of them.
  {
    constexpr int kMillion = 1'000'000;
    const Maker million_tools = Generated([] {
      std::string text = "M48\r\n";
      for (int t = 1; t <= kMillion; ++t) text += "T" + std::to_string(t) + "C0.8\r\n";
      text += "%\r\n";
      // X and Y far enough apart that the classic tool text, cut between them, takes every digit.
      for (int t = 1; t <= kMillion; ++t) text += "T" + std::to_string(t) + "\r\nX1000000Y2000\r\n";
      return text + "M30\r\n";
    });
    Ending every_tool;
    every_tool.long_lines = [] {
      Lines_ body;
      body.reserve(9 * kMillion);
      for (int t = 1; t <= kMillion; ++t) body.push_back(Comment(std::to_string(t), "0.8"));
      for (int t = 1; t <= kMillion; ++t)
        body.insert(body.end(),
                    {std::string(kToolChange.view()), "G0 Z50", "M6 T" + std::to_string(t), "G0 Z2",
                     "G0 X1000 Y2", "G0 Z0.05", "G1 Z-2", "G0 Z2"});
      return Program(E, body);
    };
    add(Within(1 << 20, Gcode("MillionTools_Excellon", E, million_tools, every_tool)));
    add(Within(1 << 20, Full(Gcode("MillionTools_Excellon", E, million_tools, AnyAllowed()))));
  }
  // ... and a line whose Y text is a number of 10 MB: the message names all of it.
  add(Gcode("TenMegabyteNumber_Hpgl", H,
            Generated([] { return Repeat("PA1000,", "9", kTenMegabytes); }), [] {
              Ending ending = Fails("", Program(H, {}, false), 1);
              ending.long_message = [] {
                return "'" + std::string(kTenMegabytes - 8, '9') +
                       "' is not a valid floating point value";
              };
              return ending;
            }()));

  // A device that never ends: its text ends at its first byte, a NUL.
  add(Gcode("DevZero_Excellon", E, LinkTo("/dev/zero"), Ok(Program(E, {}))));
  add(Gcode("DevZero_Hpgl", H, LinkTo("/dev/zero"), Ok(Program(H, {}))));
  add(Gcode("DevZero_Dxf", D, LinkTo("/dev/zero"), Ok(Program(D, {}))));
  add(Dxf("DevZero_Drawing", LinkTo("/dev/zero"), LinkTo("/dev/zero"), Ok(Drawing({}))));

  // Ten million empty lines.
  const auto empty_lines = [] { return Repeat("", "\r\n", 2 * kTenMillion); };
  add(Gcode("TenMillionEmptyLines_Excellon", E, Generated(empty_lines), Ok(Program(E, {}))));
  add(Gcode("TenMillionEmptyLines_Hpgl", H, Generated(empty_lines), Ok(Program(H, {}))));
  add(Gcode("TenMillionEmptyLines_Dxf", D, Generated(empty_lines), Ok(Program(D, {}))));
  add(Dxf("TenMillionEmptyLines_Drawing", Generated(empty_lines), Generated(empty_lines),
          Ok(Drawing({}))));

  // Binary noise: any ending of the contract, the same through the command line and the core.
  for (const bool with_nul : {false, true}) {
    const std::string tag = with_nul ? "Noise" : "NoiseWithoutNul";
    const auto noise = [with_nul] { return Noise(1u << 20, with_nul); };
    add(Gcode(tag + "_Excellon", E, Generated(noise), AnyAllowed()));
    add(Gcode(tag + "_Hpgl", H, Generated(noise), AnyAllowed()));
    add(Gcode(tag + "_Dxf", D, Generated(noise), AnyAllowed()));
    add(Dxf(tag + "_Drawing", Generated(noise), Generated(noise), AnyAllowed()));
  }

  // UTF-16 with a byte-order mark: the first NUL ends the text after the mark and one character.
  for (const bool little : {true, false}) {
    const std::string tag = little ? "Utf16Le" : "Utf16Be";
    add(Gcode(tag + "_Excellon", E, Bytes(Utf16(kDrill, little)), Ok(Program(E, {}))));
    add(Gcode(tag + "_Hpgl", H, Bytes(Utf16(kPlot, little)), Ok(Program(H, {}))));
    add(Gcode(tag + "_Dxf", D, Bytes(Utf16(kDxf, little)), Ok(Program(D, {}))));
    add(Dxf(tag + "_Drawing", Bytes(Utf16(kPlot, little)), Bytes(Utf16(kDrill, little)),
            Ok(Drawing({}))));
  }

  // The right files first, then each kind's file read as another kind.
  add(Gcode("DrillAsExcellon", E, Bytes(std::string(kDrill)), Ok(Program(E, kDrillBody))));
  add(Gcode("PlotAsHpgl", H, Bytes(std::string(kPlot)), Ok(Program(H, kPlotBody))));
  add(Gcode("DxfAsDxf", D, Bytes(std::string(kDxf)), Ok(Program(D, kDxfBody))));
  add(Dxf("PlotAndDrillAsDrawing", Bytes(std::string(kPlot)), Bytes(std::string(kDrill)),
          Ok(Drawing({Line("24.9936", "49.9872", "24.9936", "49.9872"),
                      Line("24.9936", "49.9872", "74.9808", "49.9872"),
                      Line("74.9808", "49.9872", "74.9808", "49.9872"),
                      Circle("12.7", "25.4", "0.4")}))));
  add(Gcode("DrillAsHpgl", H, Bytes(std::string(kDrill)), Ok(Program(H, {}))));
  add(Gcode("DrillAsDxf", D, Bytes(std::string(kDrill)), Ok(Program(D, {}))));
  add(Gcode("PlotAsExcellon", E, Bytes(std::string(kPlot)),
            Ok(Program(E, {Comment("1", "I500;")}))));
  add(Gcode("PlotAsDxf", D, Bytes(std::string(kPlot)), Ok(Program(D, {}))));
  add(Gcode("DxfAsExcellon", E, Bytes(std::string(kDxf)), Ok(Program(E, {Comment("1", "TION")}))));
  add(Gcode("DxfAsHpgl", H, Bytes(std::string(kDxf)), Ok(Program(H, {"G1 Z-0.35"}))));
  add(Dxf("DrillAsPlotPlotAsDrill", Bytes(std::string(kDrill)), Bytes(std::string(kPlot)),
          Fails("'I500;' is not a valid floating point value", Drawing({}, false), 7)));
  add(Dxf(
      "DxfAsPlot", Bytes(std::string(kDxf)), std::nullopt,
      Ok(Drawing({Line("0", "0", "0", "0"), Line("0", "0", "0", "0"), Line("0", "0", "0", "0")}))));
  add(Dxf("DxfAsDrill", std::nullopt, Bytes(std::string(kDxf)),
          Fails("'TION' is not a valid floating point value", Drawing({}, false), 2)));

  // Numbers at and beyond the Extended and double ranges.
  struct NumberRow {
    std::string name, text;
    std::string message;  // empty: read, with `x` as the formatted coordinate
    std::string x;
  };
  const std::vector<NumberRow> drill_numbers = {
      {"1E4932", "1E4932", "Floating point overflow", ""},
      {"1E5000", "1E5000", "'1E5000' is not a valid floating point value", ""},
      {"9p3E18", "9.3E18", "", "9.3E15"},
      {"1p7E311", "1.7E311", "", "1.7E308"},
      {"1p8E311", "1.8E311", "Floating point overflow", ""},
  };
  for (const auto& row : drill_numbers) {
    const std::string source = "%\r\nX" + row.text + "Y0\r\n";
    add(Gcode("Number" + row.name + "_Excellon", E, Bytes(source),
              row.message.empty()
                  ? Ok(Program(E, {"G0 X" + row.x + " Y0", "G0 Z0.05", "G1 Z-2", "G0 Z2"}))
                  : Fails(row.message, Program(E, {}, false), 2)));
  }
  const std::vector<NumberRow> plot_numbers = {
      {"1E4932", "1E4932", "Floating point overflow", ""},
      {"1E5000", "1E5000", "'1E5000' is not a valid floating point value", ""},
      {"9p3E18", "9.3E18", "", "2.3244048E17"},
  };
  for (const auto& row : plot_numbers) {
    const std::string source = "PA" + row.text + ",0;\r\n";
    add(Gcode("Number" + row.name + "_Hpgl", H, Bytes(source),
              row.message.empty() ? Ok(Program(H, {"G0 X" + row.x + " Y0"}))
                                  : Fails(row.message, Program(H, {}, false), 1)));
  }
  const std::vector<NumberRow> dxf_numbers = {
      {"1E4932", "1E4932", "Floating point overflow", ""},
      {"1E5000", "1E5000", "'1E5000' is not a valid floating point value", ""},
      {"9p3E18", "9.3E18", "Invalid floating point operation", ""},
      {"1E30", "1E30", "", "1E30"},
  };
  for (const auto& row : dxf_numbers) {
    std::string source(kDxf);
    source.replace(source.find(" 10\r\n1\r\n") + 5, 1, row.text);
    add(Gcode("Number" + row.name + "_Dxf", D, Bytes(source),
              row.message.empty()
                  ? Ok(Program(D, {"G0 Z2", "G0 X" + row.x + " Y2", "G1 Z-0.5", "G1 X3 Y4"}))
                  : Fails(row.message, Program(D, {}, false), 15)));
  }
  add(Dxf("Number1E4932_DrawingPlot", Bytes("PA1E4932,0;\r\n"), std::nullopt,
          Fails("Floating point overflow", Drawing({}, false), 1)));
  add(Dxf("Number1E4932_DrawingDrill", std::nullopt, Bytes("%\r\nX1E4932Y0\r\n"),
          Fails("Floating point overflow", Drawing({}, false), 2)));
  // Found by fuzzing (in the check, not the core): a negative diameter is halved like any
  // other and drawn as a negative radius.
  add(Dxf("NegativeDiameter_DrawingDrill", std::nullopt,
          Bytes("T1C-0.8\r\n%\r\nT1\r\nX1000Y2000\r\n"), Ok(Drawing({Circle("1", "2", "-0.4")}))));
  add(Dxf("ToolBeyondInt32_DrawingDrill", std::nullopt, Bytes("%\r\nT99999999999\r\n"),
          Fails("'99999999999' is not a valid integer value", Drawing({}, false), 2)));

  // The full reading of drill files: the same ends, and its own messages. Nothing stated is
  // inches 2:4 with leading zeros left out.
  add(Full(Gcode("HundredMegabyteLine", E,
                 Generated([] { return Repeat("", "X1000Y2000", kHundredMegabytes); }),
                 Ok(Program(E, {"G0 X2.54 Y5.08", "G0 Z0.05", "G1 Z-2", "G0 Z2"})))));
  add(Full(Gcode("TenMillionEmptyLines", E, Generated(empty_lines), Ok(Program(E, {})))));
  add(Full(Gcode("DevZero", E, LinkTo("/dev/zero"), Ok(Program(E, {})))));
  add(Full(Dxf("TenMillionEmptyLines_Drawing", Generated(empty_lines), Generated(empty_lines),
               Ok(Drawing({})))));
  for (const bool with_nul : {false, true}) {
    const auto noise = [with_nul] { return Noise(1u << 20, with_nul); };
    add(Full(Gcode(std::string(with_nul ? "Noise" : "NoiseWithoutNul"), E, Generated(noise),
                   AnyAllowed())));
    add(Full(Dxf(std::string(with_nul ? "Noise_Drawing" : "NoiseWithoutNul_Drawing"), std::nullopt,
                 Generated(noise), AnyAllowed())));
  }
  // No units stated: read as inches, its 0.8 would be a drill 20.32 mm across, which no drill
  // file means; the full reading stops there rather than guess.
  add(Full(Gcode("DrillAsExcellon", E, Bytes(std::string(kDrill)),
                 Fails("no units are stated, and read as inch,2:4,tz the drill T1 is 20.32 mm "
                       "across, more than a drill is (10 mm): as metric 0.8 mm; give the file's "
                       "format with --excellon-format",
                       Program(E, {}, false), 4))));
  add(Full(Gcode("PlotAsExcellon", E, Bytes(std::string(kPlot)), Ok(Program(E, {})))));
  add(Full(Gcode("DxfAsExcellon", E, Bytes(std::string(kDxf)), Ok(Program(E, {})))));
  // A repeat of a million holes from a few lines, a number longer than any, an LZ number longer
  // than its format: clear messages at their lines.
  Case bomb =
      Full(Gcode("RepeatBomb", E, Generated([] {
                   return Repeat("M48\r\nMETRIC\r\n%\r\nX1Y1\r\n", "R9999X1\r\n", 101 * 9 + 20);
                 }),
                 Fails("The drill file repeats holes more than 1000000 times", {}, 105)));
  bomb.ending.lines.reset();  // the million holes before
  add(bomb);
  add(Full(Gcode("LongNumber", E, Bytes("M48\r\nMETRIC\r\n%\r\nX12345678901234567890Y1\r\n"),
                 Fails("'12345678901234567890' has more digits than a drill file's number can have",
                       Program(E, {}, false), 4))));
  add(Full(Gcode("LeadingZerosBeyondTheFormat", E, Bytes("M48\r\nINCH,LZ\r\n%\r\nX1234567Y0\r\n"),
                 Fails("'1234567' has more digits than the drill file's format 2:4 allows",
                       Program(E, {}, false), 4))));
  // An E is no part of a drill file's number: the line is left out, with a finding.
  add(Full(Dxf("Number1E4932_DrawingDrill", std::nullopt, Bytes("%\r\nX1E4932Y0\r\n"),
               Ok(Drawing({})))));

  // The full reading of plots: a label, an encoded polyline and a coordinate list that run to
  // the end of ten megabytes, and scaling to nothing.
  constexpr std::size_t kTenMegabytes = 10 << 20;
  add(Full(Gcode("EndlessLabel", H,
                 Generated([] { return Repeat("IN;PU40,80;LB", "label text ", kTenMegabytes); }),
                 Ok(Program(H, {"G0 Z2", "G0 X1 Y2"})))));
  add(Full(Gcode("EndlessEncodedPolyline", H,
                 Generated([] { return Repeat("PE", "\xbf\xbf", kTenMegabytes); }),
                 Ok(Program(H, {"G0 Z2", "G0 X0 Y0", "G1 Z-0.35"})))));
  add(Full(Gcode("HugeCoordinateList", H,
                 Generated([] { return Repeat("PU0,0;PD", "0,0,", kTenMegabytes) + "40,0;"; }),
                 Ok(Program(H, {"G0 Z2", "G0 X0 Y0", "G1 Z-0.35", "G1 X1 Y0"})))));
  add(Full(Gcode("ScalingToNothing", H, Bytes("IN;IP0,0,4000,4000;SC0,0,0,100;PD1,1;\r\n"),
                 Fails("SC with an empty range: its minimum and maximum are the same",
                       Program(H, {"G0 Z2"}, false), 1))));
  // An arc of a billion degrees goes over one circle: once round and on to its end, where it
  // wrote 320 MB of arcs.
  add(Full(Gcode(
      "ArcOfABillionDegrees", H, Bytes("IN;SP1;PU400,0;PD;AA0,0,1000000090;PU;\r\n"),
      Ok(Program(H, {"G0 Z2", "G0 X10 Y0", "G1 Z-0.35", "G3 X2.756374 Y9.612617 R10",
                     "G3 X-8.480481 Y5.299193 R10", "G3 X-7.431448 Y-6.691306 R10",
                     "G3 X4.383711 Y-8.98794 R10", "G3 X9.848078 Y1.736482 R10", "G0 Z2"})))));
  // Arcs whose ends round onto one point are left out (a note), never written from a point to
  // itself: a plotter arc of 10^-7 degrees, a drawing's arc of a thousandth of a degree.
  add(Full(Gcode("ArcOfNoLength", H, Bytes("IN;SP1;PU0,0;PD;AA2000,0,0.0000001;PU;\r\n"),
                 Ok(Program(H, {"G0 Z2", "G0 X0 Y0", "G1 Z-0.35", "G0 Z2"})))));
  for (const bool full : {false, true}) {
    Case c = Gcode("ArcOfAThousandthDegree_Dxf", D,
                   Bytes("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nARC\r\n  8\r\n0\r\n"
                         " 10\r\n10\r\n 20\r\n10\r\n 30\r\n0\r\n 40\r\n5\r\n"
                         " 50\r\n30\r\n 51\r\n30.001\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"),
                   Ok(Program(D, {})));
    add(full ? Full(c) : c);
  }
  // Drawings read fully that would never end, or fill the memory, if taken as they ask: each
  // ends in its program with a finding, or in a clear message.
  {
    const std::string head = "0\nSECTION\n2\nBLOCKS\n";
    const std::string entities = "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    const std::string end = "0\nENDSEC\n0\nEOF\n";
    const std::string line = "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n";
    auto block = [](const std::string& name, const std::string& body) {
      return "0\nBLOCK\n2\n" + name + "\n10\n0\n20\n0\n" + body + "0\nENDBLK\n";
    };
    auto insert = [](const std::string& name, const std::string& extra = "") {
      return "0\nINSERT\n2\n" + name + "\n10\n1\n20\n1\n" + extra;
    };
    add(Full(Gcode("BlockInsertsItself_Dxf", D,
                   Bytes(head + block("A", line + insert("A")) + entities + insert("A") + end),
                   AnyAllowed())));
    add(Full(Gcode("BlocksNestedAThousandDeep_Dxf", D, Generated([=] {
                     std::string text = head;
                     for (int i = 0; i < 1000; ++i)
                       text += block("B" + std::to_string(i),
                                     line + insert("B" + std::to_string(i + 1)));
                     return text + entities + insert("B0") + end;
                   }),
                   AnyAllowed())));
    add(Full(Gcode("ArrayOfABillionCopies_Dxf", D,
                   Bytes(head + block("A", line) + entities +
                         insert("A", "70\n31623\n71\n31623\n44\n1\n45\n1\n") + end),
                   AnyAllowed())));
    // Arrays of arrays: ten billion lines, stopped by the count of entities drawn.
    add(Full(Gcode("ArraysOfArrays_Dxf", D,
                   Bytes(head + block("A", line) +
                         block("B", insert("A", "70\n1000\n71\n100\n44\n2\n45\n2\n")) + entities +
                         insert("B", "70\n1000\n71\n100\n44\n500\n45\n500\n") + end),
                   AnyAllowed())));
    add(Full(Gcode("SplineOfAMillionKnots_Dxf", D, Generated([=] {
                     std::string text = entities + "0\nSPLINE\n71\n3\n";
                     constexpr int kKnots = 1'000'000;
                     for (int i = 0; i < kKnots; ++i)
                       text +=
                           "40\n" + std::to_string(std::max(0, std::min(i - 3, kKnots - 8))) + "\n";
                     for (int i = 0; i < kKnots - 4; ++i)
                       text +=
                           "10\n" + std::to_string(i % 7) + "\n20\n" + std::to_string(i % 5) + "\n";
                     return text + end;
                   }),
                   AnyAllowed())));
    // Fit points only: half a million solved and drawn coarser, a million and one joined.
    for (const int count : {500'000, 1'000'001})
      add(Full(Gcode("SplineOf" + std::to_string(count) + "FitPoints_Dxf", D, Generated([=] {
                       std::string text = entities + "0\nSPLINE\n71\n3\n74\n999999999\n";
                       for (int i = 0; i < count; ++i)
                         text += "11\n" + std::to_string(i % 7) + "\n21\n" + std::to_string(i % 5) +
                                 "\n";
                       return text + end;
                     }),
                     AnyAllowed())));
    for (const auto& [name, bulge] : std::vector<std::pair<std::string, std::string>>{
             {"Bulge1E300", "1e300"}, {"BulgeMinus1E300", "-1e300"}, {"Bulge1EMinus300", "1e-300"}})
      add(Full(Gcode(name + "_Dxf", D,
                     Bytes(entities + "0\nLWPOLYLINE\n90\n2\n10\n0\n20\n0\n42\n" + bulge +
                           "\n10\n5\n20\n0\n" + end),
                     AnyAllowed())));
  }

  // A source that went away, or cannot be read, between its choice and its loading.
  for (const auto& [name, maker, reason] : std::vector<std::tuple<std::string, Maker, std::string>>{
           {"Vanished", Vanished(), "No such file or directory"},
           {"Folder", Folder(), "Is a directory"},
           {"DanglingLink", DanglingLink(), "No such file or directory"},
           {"Unreadable", Unreadable(), "Permission denied"}}) {
    add(Gcode(name + "_Excellon", E, maker, CannotOpen(reason)));
    add(Dxf(name + "_DrawingPlot", maker, Bytes(std::string(kDrill)), CannotOpen(reason)));
    add(Dxf(name + "_DrawingDrill", Bytes(std::string(kPlot)), maker, CannotOpen(reason)));
    if (name == "Unreadable") {
      for (std::size_t k = cases.size() - 3; k < cases.size(); ++k)
        cases[k].needs_unreadable_files = true;
    }
  }
  return cases;
}

// A long text cut for a failure note.
std::string Excerpt(const std::string& text) {
  return text.size() <= 300
             ? text
             : text.substr(0, 300) + "... (" + std::to_string(text.size()) + " bytes)";
}

// ---- Running a case ------------------------------------------------------------------------

struct Outcome {
  std::string message;
  Lines_ lines;
  std::optional<std::size_t> source_line;
  // The findings as the command line prints them after its result, a line each.
  std::string findings;
  bool program_danger = false;  // the written program's own findings hold a danger
};

// Whether a message is one a conversion may end with; a named text must really be refused.
bool AllowedConversionMessage(const std::string& message) {
  if (message == messages::kOverflow || message == messages::kDivisionByZero ||
      message == messages::kEndsInsideNumber || message == messages::kInvalidOperation ||
      message == messages::kTooManyRepeats)
    return true;
  // The full reading of drill files that state no units, where the inches assumed would make a
  // board or a drill no drill file means.
  if (message.starts_with(messages::kGuessPrefix) && message.ends_with(messages::kGuessSuffix))
    return true;
  // The full reading of drawings: a drawing its blocks make too large, or out of reach.
  if (message.starts_with("The drawing's blocks expand to more than") ||
      message.starts_with("A coordinate beyond 10^9 mm"))
    return true;
  // The full reading's own, each naming a text of its form.
  if (message.starts_with("'") &&
      (message.ends_with(messages::kTooManyDigitsSuffix) ||
       message.ends_with(messages::kBadRepeatSuffix) ||
       (message.find(messages::kBeyondFormatInfix) != std::string::npos &&
        message.ends_with(" allows"))))
    return true;
  for (const auto& [suffix, parse] :
       std::vector<std::pair<std::string, std::function<void(std::string_view)>>>{
           {"' is not a valid floating point value", [](std::string_view t) { ParseNumber(t); }},
           {"' is not a valid integer value", [](std::string_view t) { ParseInteger(t); }}}) {
    if (message.size() <= suffix.size() || message.front() != '\'' || !message.ends_with(suffix))
      continue;
    const std::string text = message.substr(1, message.size() - 1 - suffix.size());
    try {
      parse(text);
    } catch (const Error& error) {
      return error.what() == message;
    }
    return false;
  }
  return false;
}

class HostileInput : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (GetParam().needs_unreadable_files && ReadsUnreadableFiles())
      GTEST_SKIP() << "this user reads files whatever their permissions; the folder and "
                      "dangling-link rows cover it";
  }

  Outcome RunCore(const std::string& source, const std::string& drill, const std::string& target) {
    const Case& c = GetParam();
    Outcome outcome;
    LineList output;
    FindingList findings;
    JobReading reading;
    reading.findings = &findings;
    try {
      if (c.full_reading)
        reading.reading = ReadingNamed(c.drawing ? SourceKind::Excellon : c.kind, "full");
      if (!c.drawing) {
        const LineList lines = LoadLines(source);
        GcodeFields fields;
        fields.zdown = std::string(DefaultZdown(c.kind));
        RunGcodeJob(c.kind, lines, fields, output, nullptr, Controller::Mach3, reading);
      } else {
        // A list no file was given for holds one empty line, as after start-up.
        LineList plot = LineList::FromBytes("\r\n"), drill_lines = LineList::FromBytes("\r\n");
        if (c.source) plot = LoadLines(source);
        if (c.drill) drill_lines = LoadLines(drill);
        WriteDrawing(plot, c.drill ? &drill_lines : nullptr, output, nullptr, nullptr, reading);
      }
    } catch (const Error& error) {
      outcome.message = error.what();
      outcome.source_line = error.source_line;
    }
    outcome.lines = Lines(output);
    const std::string names[] = {c.drawing ? (c.source ? source : "the plot") : source,
                                 c.drill ? drill : "the drill file", target};
    for (const RecordedFinding& f : findings.findings()) {
      outcome.findings += "velkaro-cli: " + std::string(SeverityName(f.severity)) + ": " +
                          names[f.source] + ":" + std::to_string(f.line + 1) + ": " + f.text + "\n";
      outcome.program_danger =
          outcome.program_danger || (f.source == kWrittenProgram && f.severity == Severity::Danger);
    }
    return outcome;
  }

  static std::vector<std::string> CliArguments(const Case& c, const std::string& source,
                                               const std::string& drill,
                                               const std::string& target) {
    static const char* const kKindNames[] = {"", "excellon", "hpgl", "dxf"};
    std::vector<std::string> args;
    if (!c.drawing) {
      args = {"gcode", source, "--kind", kKindNames[static_cast<int>(c.kind)]};
    } else {
      args = {"dxf"};
      if (c.source) args.push_back(source);
      if (c.drill) args.insert(args.end(), {"--drill", drill});
    }
    // The core's job in memory takes the classic reading unless told: the command line too.
    args.insert(args.end(), {"--reader", c.full_reading ? "full" : "classic"});
    args.insert(args.end(), {"-o", target});
    return args;
  }
};

TEST_P(HostileInput, EndsInItsResultOrMessage) {
  const Case& c = GetParam();
  TempFolder folder;
  // Extensions that name no kind, or the wrong one: --kind alone decides.
  const std::string source = folder.File("source.src"), drill = folder.File("drill.src");
  if (c.source) (*c.source)(source);
  if (c.drill) (*c.drill)(drill);

  // Which file an open error names: the first one given that is not a regular file.
  std::string expected_message = c.ending.long_message ? c.ending.long_message() : c.ending.message;
  if (const auto at = expected_message.find("{path}"); at != std::string::npos) {
    const auto bad = [](const std::string& path) {
      return !fs::is_regular_file(path) || ::access(path.c_str(), R_OK) != 0;
    };
    const bool source_bad = c.source && bad(source);
    expected_message.replace(at, 6, FullPath(source_bad ? source : drill));
  }

  const std::string target = folder.File("target.out");
  const Outcome core = RunCore(source, drill, target);
  if (c.ending.any_allowed) {
    EXPECT_TRUE(core.message.empty() || AllowedConversionMessage(core.message))
        << Excerpt(core.message);
  } else {
    EXPECT_TRUE(core.message == expected_message) << Excerpt(core.message) << "\n  instead of\n"
                                                  << Excerpt(expected_message);
    if (c.ending.long_lines) {
      EXPECT_TRUE(core.lines == c.ending.long_lines()) << "the output differs from the expected";
    } else if (c.ending.lines) {
      EXPECT_EQ(core.lines, *c.ending.lines);
    }
    if (c.ending.line) {
      EXPECT_EQ(core.source_line, *c.ending.line - 1);
    }
  }

  // The command line ends the same way and leaves the old target alone on an error; a program
  // whose own reading finds a danger is written, with exit status 3.
  WriteFile(target, "old\r\n");
  const CliResult cli = RunCli(CliArguments(c, source, drill, target));
  const bool failed = !core.message.empty();
  EXPECT_EQ(cli.exit_code, failed ? 1 : core.program_danger ? 3 : 0) << Excerpt(cli.err);
  EXPECT_TRUE(cli.out.empty());
  if (failed) {
    EXPECT_TRUE(cli.FirstErrorLine() == "velkaro-cli: " + core.message)
        << Excerpt(cli.FirstErrorLine()) << "\n  instead of\n"
        << Excerpt(core.message);
    if (core.source_line) {
      const std::string at =
          "velkaro-cli: at line " + std::to_string(*core.source_line + 1) + " of ";
      EXPECT_TRUE(cli.SecondErrorLine().starts_with(at)) << Excerpt(cli.SecondErrorLine());
    }
    EXPECT_EQ(ReadFile(target), "old\r\n");
  } else {
    // After the result only the findings of the reading's check, the core's own.
    EXPECT_TRUE(cli.err == core.findings) << Excerpt(cli.err) << "\n  instead of\n"
                                          << Excerpt(core.findings);
    EXPECT_TRUE(ReadFile(target) == FileForm(core.lines))
        << "the saved program differs from the core's";
  }
  // Bounded memory: a fixed multiple of the largest source, far below what a runaway would take.
  EXPECT_LT(cli.max_rss_kb, c.max_rss_kb) << "kB";
  // Only the target and the sources are left in the folder: no temporary file remains.
  for (const auto& name : FolderNames(folder.path()))
    EXPECT_TRUE(name == "source.src" || name == "drill.src" || name == "target.out") << name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// The loaded list stays as it was when its file has gone by the time it is loaded again.
TEST(HostileLoad, ListKeepsItsLinesWhenTheFileIsGone) {
  TempFolder folder;
  const std::string path = folder.File("board.drl");
  WriteFile(path, kDrill);
  LineList list = LoadLines(path);
  const Lines_ before = Lines(list);
  ASSERT_EQ(before.size(), 6u);
  fs::remove(path);
  try {
    list = LoadLines(path);
    ADD_FAILURE() << "a vanished file loaded";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + FullPath(path) + "\". No such file or directory");
  }
  EXPECT_EQ(Lines(list), before);
}

// A pipe is read to its end; one that stays open ends at its first NUL, like a device.
TEST(HostileLoad, PipesAreReadUpToTheirEndOrTheirNul) {
  TempFolder folder;
  const std::string pipe = folder.File("board.drl");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  // Feeds the pipe once a reader opens it; with `hold`, keeps it open until the reader is done.
  auto feed = [&](std::string bytes, std::atomic<bool>* hold) {
    return std::thread([&pipe, bytes = std::move(bytes), hold] {
      const int fd = ::open(pipe.c_str(), O_WRONLY);
      if (fd < 0) return;
      if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      }
      while (hold && !hold->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(fd);
    });
  };
  const std::string target = folder.File("board.tap");

  std::thread writer = feed(std::string(kDrill), nullptr);
  const CliResult cli = RunCli({"gcode", pipe, "--kind", "excellon", "-o", target});
  writer.join();
  EXPECT_EQ(cli.exit_code, 0) << cli.err;
  EXPECT_EQ(ReadFile(target), FileForm(Program(E, kDrillBody)));

  writer = feed(std::string(kDrill), nullptr);
  EXPECT_EQ(Lines(LoadLines(pipe)).size(), 6u);
  writer.join();

  std::atomic<bool> done{false};
  writer = feed(std::string(kDrill.substr(0, kDrill.find("M30"))) + '\0' + "X1Y1\r\n", &done);
  const CliResult held = RunCli({"gcode", pipe, "--kind", "excellon", "-o", target});
  done = true;
  writer.join();
  EXPECT_EQ(held.exit_code, 0) << held.err;
  EXPECT_EQ(ReadFile(target), FileForm(Program(E, kDrillBody)));

  done = false;
  writer = feed(std::string(kDrill.substr(0, kDrill.find("M30"))) + '\0', &done);
  const Lines_ lines = Lines(LoadLines(pipe));
  done = true;
  writer.join();
  EXPECT_EQ(lines, (Lines_{"M48", "T1C0.8", "%", "T1", "X12700Y25400"}));
}

// A relative path is named in full in the message.
TEST(HostileLoad, RelativePathIsNamedInFull) {
  TempFolder folder;
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  try {
    LoadLines("missing.plt");
    ADD_FAILURE() << "a missing file loaded";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file \"" +
                                             (folder.path() / "missing.plt").string() +
                                             "\". No such file or directory");
  }
  fs::current_path(previous);
}

}  // namespace
}  // namespace velkaro::hostile
