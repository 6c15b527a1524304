// The HPGL check: each way the classic reading departs from a plot, found at its line, and
// nothing but the unit for a plot the classic reading reads right.
#include "read/hpgl/hpgl_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/kinds.h"
#include "core/line_reader.h"
#include "read/hpgl/classic_hpgl.h"
#include "read/hpgl/hpgl_rules.h"
#include "read/hpgl/hpgl_tokens.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using V = std::vector<std::string>;

// The check's findings as "id@line" (1-based), the check alone.
V Check(LineList list) {
  FindingList findings;
  ClassicCursor start;
  HpglCheck check(findings, start);
  LineReader source(std::move(list));
  RecordingWriter writer;
  const Pass passes[] = {{source, check}};
  Convert(passes, writer, {});
  V out;
  for (const RecordedFinding& f : findings.findings())
    out.push_back(f.id + "@" + std::to_string(f.line + 1));
  return out;
}

V Check(const V& lines) {
  LineList list;
  for (const std::string& line : lines) list.Append(line);
  return Check(std::move(list));
}

TEST(HpglCheck, FindsEachDepartureAtItsLine) {
  struct Case {
    std::string name;
    V lines, findings;
  };
  const Case cases[] = {
      {"one instruction per line",
       {"IN;", "SP1;", "PU;", "PA10,20;", "PD;", "PA-30,40;", "PU;"},
       {"hpgl.unit@4"}},
      {"pen and instructions that draw nothing",
       {"IN;", "SP1;PU;", "PA10,20;", "LT;", "VS36;"},
       {"hpgl.unit@3"}},
      // The Y text ends before the ";" at position 7 of the first line: it is empty.
      {"a ';' seen on an earlier line",
       {"IN;SP1;PU;", "PA10,20;"},
       {"hpgl.unit@2", "hpgl.classic-stops@2"}},
      {"nothing moves", {"IN;", "SP1;"}, {}},
      // gnuplot's terminal: the classic program travels before it lifts, at depth.
      {"gnuplot",
       {"IN;", "PU;PA10,10;", "PD;PA20,10;", "PU;PA30,30;", "PD;PA40,40;"},
       {"hpgl.unit@2", "hpgl.several-instructions@2", "hpgl.depth-travel@4"}},
      {"coordinate list",
       {"PU;", "PA10,10;", "PD;", "PA20,20,30,30;"},
       {"hpgl.unit@2", "hpgl.coordinate-list@4", "hpgl.classic-stops@4"}},
      {"pen moves with coordinates", {"PU10,10;", "PD20,20;"}, {"hpgl.unit@1", "hpgl.pen-move@1"}},
      {"missing terminator", {"PU;", "PA10,20"}, {"hpgl.unit@2", "hpgl.missing-terminator@2"}},
      {"PA without coordinates",
       {"PU;", "PA10,20;", "PA;"},
       {"hpgl.unit@2", "hpgl.classic-stops@3"}},
      {"a D of another instruction", {"PU;", "PA10,20;", "DF;"}, {"hpgl.unit@2", "hpgl.other@3"}},
      {"a ';' seen on an earlier line cuts the Y text short",
       {"IN;SP1;PU;PA1,2;", "PA1000,2000;"},
       {"hpgl.unit@1", "hpgl.several-instructions@1", "hpgl.other@2"}},
      {"relative",
       {"PU;", "PR;", "PD10,10;"},
       {"hpgl.relative@2", "hpgl.unit@3", "hpgl.pen-move@3"}},
      {"scaling", {"IP0,0,4000,4000;", "SC0,100,0,100;", "SC;"}, {"hpgl.scaling@1"}},
      {"no scaling", {"SC;", "IP;", "RO0;"}, {}},
      {"dashes", {"LT2,4;", "LT;", "LT99;", "LT0;"}, {"hpgl.dashed@1"}},
      {"rotation", {"RO90;"}, {"hpgl.scaling@1"}},
      {"circle", {"PU;", "PA10,10;", "CI5;"}, {"hpgl.unit@2", "hpgl.arc@3"}},
      {"polygon", {"PM0;", "PM2;", "EP;"}, {"hpgl.shape@1"}},
      {"encoded over lines", {"PE<=", "_P_P;", "PU;"}, {"hpgl.encoded@1"}},
      {"label over lines",
       {"LBA, D", "and U\x03", "PU;"},
       {"hpgl.label-read@1", "hpgl.classic-stops@1"}},
      // After the classic reading stops, only what the plot holds.
      {"label with its terminator",
       {"DT#;", "LBA,D#PU;", "PA10,10;"},
       {"hpgl.other@1", "hpgl.label-read@2", "hpgl.classic-stops@2", "hpgl.unit@3"}},
      {"escape", {"\x1b.(;\x1b.I81;;17:", "PU;"}, {"hpgl.escape@1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.lines), c.findings) << c.name;
}

// PCL data (ESC * b <count> W and its bytes) holds no instruction: the check skips it as the full
// reading does, a line end in it being the bytes it was, and judges the plot from the byte after
// it. Read as instructions, its bytes would raise arcs, shapes and a label that swallows the rest.
TEST(HpglCheck, SkipsPclDataAsTheFullReadingDoes) {
  const std::string data = "CI5;LB\r\nRO90;PE\nER9,9;\rPM0;";
  // ESC * p X places the cursor: no data follows it.
  const std::string plot = "IN;SP1;PU;\x1b*p100X\r\n\x1b*b" + std::to_string(data.size()) + "W" +
                           data + "PA10,10;\r\nPD;PA20,10;\r\nPU;PA30,30;\r\n";
  EXPECT_EQ(
      Check(LineList::FromBytes(plot)),
      (V{"hpgl.escape@1", "hpgl.unit@5", "hpgl.several-instructions@6", "hpgl.depth-travel@7"}));
}

// The PCL data rule the check and the full reading share: which sequences data follows, and how
// many bytes; a line end in the data counts its bytes, and data that ends at the CR of a CR LF
// leaves the LF to the plot.
TEST(HpglRules, PclDataFollowsAWholeCountBeforeWOrTheXOfEscAmpersandP) {
  struct Case {
    std::string sequence;  // after ESC
    long long data;        // 0: none follows
  } const cases[] = {
      {"*b5W", 5},   {"&p3X", 3},   {"*p3X", 0},  {"*b1.5W", 0}, {"*b0W", 0},
      {"*r1s4W", 4}, {"&p3x5X", 0}, {"*b-2W", 2}, {"*b5A", 0},   {"(s12W", 12},
  };
  for (const Case& c : cases) {
    hpgl::PclSequence sequence;
    ASSERT_TRUE(hpgl::PclSequence::Opens(c.sequence[0])) << c.sequence;
    sequence.Start(c.sequence[0]);
    hpgl::PclSequence::Step step = hpgl::PclSequence::kGoesOn;
    for (std::size_t i = 1; i < c.sequence.size() && step == hpgl::PclSequence::kGoesOn; ++i)
      step = sequence.Take(c.sequence[i]);
    EXPECT_EQ(step, c.data ? hpgl::PclSequence::kData : hpgl::PclSequence::kEnds) << c.sequence;
    if (c.data) {
      EXPECT_EQ(sequence.count(), c.data) << c.sequence;
    }
  }
  EXPECT_FALSE(hpgl::PclSequence::Opens('E'));

  const LineList lines = LineList::FromBytes("ab\r\ncdef\nxy");
  auto line = [&](std::size_t i) { return SourceLine{i, lines[i], &lines, i}; };
  hpgl::PclData data{5};
  EXPECT_EQ(data.Skip(line(0), 1), 2u);  // "b" and CR LF: two bytes left
  EXPECT_EQ(data.left, 2);
  EXPECT_EQ(data.Skip(line(1), 0), 2u);
  EXPECT_EQ(data.left, 0);
  data.left = 3;  // "b" and the CR: the LF is the plot's
  EXPECT_EQ(data.Skip(line(0), 1), 2u);
  EXPECT_EQ(data.left, 0);
  data.left = 2;  // within a line: one byte of two, then the other and no more
  EXPECT_EQ(data.Take(4, 5), 5u);
  EXPECT_EQ(data.left, 1);
  EXPECT_EQ(data.Take(5, 9), 6u);
  EXPECT_EQ(data.left, 0);
}

// The one tokenizer's events as text, in a dialect: "PA(10,20;)" an instruction with its numbers
// and how its values ended (";", "|" another instruction or an ESC, "$" the line's end),
// "LB[text]" a label, "PE{bytes}" an encoded polyline, "?" a stray character, "~" PCL text, "^"
// an ESC, "!" SM's character.
template <hpgl::Dialect kDialect>
std::string Tokenized(const std::string& plot) {
  struct Client {
    std::string out;
    void InstructionStart(unsigned code) {
      out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
      out += hpgl::RunsToTerminator(code) ? '[' : code == hpgl::Code('P', 'E') ? '{' : '(';
    }
    void InstructionNumber(std::string_view text) {
      if (out.back() != '(') out += ',';
      out += text;
    }
    void InstructionEnd(hpgl::ValuesEnd end) {
      out += end == hpgl::ValuesEnd::kSemicolon ? ";)"
             : end == hpgl::ValuesEnd::kBroken  ? "|)"
                                                : "$)";
    }
    void LabelByte(unsigned char c) { out += static_cast<char>(c); }
    void LabelEnd() { out += ']'; }
    void SymbolCharacter() { out += '!'; }
    void EncodedByte(unsigned char c) { out += static_cast<char>(c); }
    void EncodedEnd() { out += '}'; }
    void StrayCharacter() { out += '?'; }
    void PclTextCharacter() { out += '~'; }
    void EscapeMet() { out += '^'; }
  } client;
  hpgl::Tokens<kDialect> tokens;
  const LineList lines = LineList::FromBytes(plot);
  for (std::size_t i = 0; i < lines.size(); ++i) tokens.Line({i, lines[i], &lines, i}, client);
  tokens.Finish(client);
  return client.out;
}

// Each field of the check's dialect, shown by a plot it reads otherwise than the full reading;
// where no field is concerned, the two read alike.
TEST(HpglTokens, TheCheckPartsFromTheFullReadingOnlyWhereItsDialectSays) {
  struct Case {
    const char* plot;
    const char* full;
    const char* check;
  } const cases[] = {
      {"PA10,-20+3;PU;", "PA(10,-20,+3;)PU(;)", "PA(10,-20,+3;)PU(;)"},
      {"P1PA1;", "??PA(1;)", "??PA(1;)"},
      {"LBab\x03PA1,2;", "LB[ab]PA(1,2;)", "LB[ab]PA(1,2;)"},
      {"PA\x1b*b2WPU;PD;", "PA(|)^PD(;)", "PA(|)^PD(;)"},  // data skipped by its count
      // line_ends_instruction: values, DT's character and a label across a line end
      {"PA10,\n20;", "PA(10,20;)", "PA(10$)??"},
      {"DT\n*;LBa*", "DT(;)LB[a]", "DT($)?LB[a*"},
      {"LBa\nb\x03", "LB[a\nb]", "LB[ab]"},
      // escape_sequences: ESC E and PCL text, a sequence read whole
      {"\x1b"
       "EPA1;\x1b%1BPA2;",
       "^~~~~^PA(2;)", "^PA(1;)^?BP(|)??"},
      {"\x1b.@1:IN;", "^IN(;)", "^???IN(;)"},
      // escape_ends_text: an ESC in a label and in an encoded polyline
      {"LBa\x1b"
       "E\x03PA1;",
       "LB[a]~~~~",
       "LB[a\x1b"
       "E]PA(1;)"},
      {"PE<A\x1b"
       "E;",
       "PE{<A}^~",
       "PE{<A\x1b"
       "E}"},
      // values_end_at_others: a quoted string, another character among values
      {"CO\"a;b\";PA1#2;", "CO(;)PA(1|)??", "CO(|)???PA(1,2;)"},
      // dt_semicolon_ends: DT's values after its ";"
      {"DT;5,6;", "DT(??", "DT(5,6;)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokenized<hpgl::kFullDialect>(c.plot), c.full) << c.plot;
    EXPECT_EQ(Tokenized<hpgl::kCheckDialect>(c.plot), c.check) << c.plot;
  }
}

// The classic row runs the check beside the reading: the same operations as the reading alone,
// and the findings up to the line the classic reading stops at.
TEST(HpglCheck, RunsBesideTheClassicReadingWithoutChangingIt) {
  const std::string plot = "IN;\nPU;PA10,10;\nPD;PA20,10;\nPU;PA30,30;\nPA1,2,3,4;\nPU;\n";
  for (const ClassicRules rules : {ClassicRules::Program, ClassicRules::Drawing}) {
    const Reading& reading = KindInfoOf(SourceKind::Hpgl)->readings[0];
    RecordingWriter checked, alone;
    FindingList findings;
    NoFindings quiet;
    ReaderLink link, other_link;
    const MakeReader make = rules == ClassicRules::Program ? reading.program : reading.drawing;
    auto with_check = make(checked, findings, link);
    ClassicHpglReader classic(alone, rules, other_link.classic);
    for (auto [reader, writer] :
         {std::pair<Reader*, RecordingWriter*>{with_check.get(), &checked}, {&classic, &alone}}) {
      LineReader source(LineList::FromBytes(plot));
      const Pass passes[] = {{source, *reader}};
      try {
        Convert(passes, *writer, {});
      } catch (const Error&) {
      }
    }
    EXPECT_EQ(checked.Described(), alone.Described());
    // The drawing moves on every line: its classic reading stops at the first, "IN;".
    if (rules == ClassicRules::Drawing) continue;
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.findings().back().line, 4u);
  }
}

}  // namespace
}  // namespace velkaro
