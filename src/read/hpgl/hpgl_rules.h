// The rules of a plot that more than one HPGL reading follows, each written once here: the
// classic reading's scans of a line (ClassicHpglReader and the check that follows it), an
// instruction's two letters, PCL's data counted in bytes, and the terminator of labels (the
// check and the full reading). Private to the HPGL readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "read/classic_scan.h"
#include "read/reader.h"

namespace velkaro::hpgl {

// --- The classic scans -------------------------------------------------------------------

// One line's scans by the classic reading: the texts and positions they leave in the cursor,
// the last ";" (Program rules: it ends the Y text, in this or a later line) and the pen. The
// classic reading writes from them; the check follows them to compare with what the line means.
struct ClassicScan {
  // What a line's scans found: its last "A" (a move), "D" (a plunge) and "U" (a lift), 0 for
  // none; under Drawing rules only the "A".
  struct Found {
    long long a = 0, down = 0, up = 0;
  };

  long long semicolon_position = 0;  // Program: the last ";" found, in any line
  bool pen_down = false;

  // The Y text runs from after the last "," to the end of the line less its last character (the
  // terminator); under Program rules it ends before the last ";" seen. The X text runs from
  // after the last "A" to before the last ",". Program rules: the last "D" or "U" of the line
  // sets the pen. Drawing rules: any "D" sets the pen down, else a "U" up, before the move.
  template <ClassicRules kRules>
  Found Line(std::string_view line, ClassicCursor& c) {
    constexpr bool program = kRules == ClassicRules::Program;
    Found found;
    if (program) {
      if (const auto p = LastScanned(line, ';')) semicolon_position = p;
    } else {
      if (Scanned(line, 'U')) pen_down = false;
      if (Scanned(line, 'D')) pen_down = true;
    }
    if (const auto p = LastScanned(line, ',')) {
      c.y_position = p;
      const std::string_view y = SubText(line, p + 1, program ? semicolon_position - p - 1 : -1);
      c.y_text = SubText(y, 1, static_cast<long long>(y.size()) - 1);  // drops the terminator
    }
    found.a = LastScanned(line, 'A');
    if (found.a) {
      c.x_position = found.a;
      c.x_text = SubText(line, found.a + 1, c.y_position - found.a - 1);
    }
    if (program) {
      found.down = LastScanned(line, 'D');
      found.up = LastScanned(line, 'U');
      if (found.down || found.up) pen_down = found.down > found.up;
    }
    return found;
  }
};

// --- Instructions ------------------------------------------------------------------------

// An instruction is two letters, in either case.
inline bool IsLetter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

inline char Upper(unsigned char c) {
  return static_cast<char>(c & ~0x20);
}

// An instruction's two letters (upper case) as one number, for switches.
constexpr unsigned Code(char a, char b) {
  return static_cast<unsigned>(static_cast<unsigned char>(a)) * 256u +
         static_cast<unsigned char>(b);
}

// An instruction's values: a digit, a point or a sign starts a number, and digits and points go
// on with it (a sign starts the next one).
constexpr bool GoesOnNumber(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '.';
}
constexpr bool IsSign(unsigned char c) {
  return c == '-' || c == '+';
}
constexpr bool StartsNumber(unsigned char c) {
  return GoesOnNumber(c) || IsSign(c);
}

// The instructions whose text runs to the label terminator: LB and BL (labels), WD (text for
// the display).
constexpr bool RunsToTerminator(unsigned code) {
  return code == Code('L', 'B') || code == Code('B', 'L') || code == Code('W', 'D');
}

// The label terminator after DT: its character, or ETX (the default) where a ";" follows.
constexpr unsigned char kDefaultTerminator = 3;
constexpr unsigned char TerminatorAfterDt(unsigned char c) {
  return c == ';' ? kDefaultTerminator : c;
}

// --- PCL's data --------------------------------------------------------------------------

// A parameterised PCL sequence after ESC and its group character ('!' to '/'): values (digits,
// signs, a decimal point) and parameter letters (lower case, each starting a new value),
// ended by an upper-case letter. A W, or the X of ESC & p (transparent data; ESC * p X places
// the cursor), after a whole count greater than 0 is followed by that many bytes of data.
class PclSequence {
 public:
  enum Step : unsigned char { kGoesOn, kEnds, kData };

  static constexpr bool Opens(unsigned char group) { return group >= '!' && group <= '/'; }
  void Start(unsigned char group) {
    group_ = static_cast<char>(group);
    letter_ = 0;
    value_ = 0;
    fraction_ = false;
  }
  // The next byte of the sequence: kData where data follows (count() bytes of it).
  Step Take(unsigned char c) {
    if (c >= '0' && c <= '9') {
      if (value_ < 100000000) value_ = value_ * 10 + (c - '0');
      return kGoesOn;
    }
    if (c == '+' || c == '-' || c == '.') {
      // A fraction's digits would make the count wrong; counts have none.
      if (c == '.') fraction_ = true;
      return kGoesOn;
    }
    if (c >= 0x60 && c <= 0x7E) {  // a group or a parameter that another follows
      letter_ = static_cast<char>(c);
      value_ = 0;
      fraction_ = false;
      return kGoesOn;
    }
    if (c >= 0x40 && c <= 0x5E) {
      const bool data = c == 'W' || (c == 'X' && group_ == '&' && letter_ == 'p');
      return data && value_ > 0 && !fraction_ ? kData : kEnds;
    }
    return kEnds;
  }
  std::int64_t count() const { return value_; }

 private:
  char group_ = 0;
  char letter_ = 0;
  std::int64_t value_ = 0;
  bool fraction_ = false;
};

// Data bytes still to come, counted as the plot's bytes: a line end within the data is data
// too, as many bytes as it was (SourceLine::line_end_bytes). Where the data ends at the CR of a
// CR LF, the LF is the plot's again.
struct PclData {
  std::int64_t left = 0;

  // Takes the data from the bytes [from, size) of a line: where it ends within them, the index
  // past it (and none is left); else size.
  std::size_t Take(std::size_t from, std::size_t size) {
    const std::size_t rest = size - from;
    if (static_cast<std::uint64_t>(left) <= rest) {
      const std::size_t end = from + static_cast<std::size_t>(left);
      left = 0;
      return end;
    }
    left -= static_cast<std::int64_t>(rest);
    return size;
  }
  // Takes the data from text[from] on: where it ends within the text, the index past it; else
  // the text's size, the line end taken too (LineEnd).
  std::size_t Skip(const SourceLine& line, std::size_t from) {
    const std::size_t end = Take(from, line.text.size());
    if (left > 0) LineEnd(line);
    return end;
  }
  // Takes the line's end as data; false when the data ends with it.
  bool LineEnd(const SourceLine& line) {
    left -= static_cast<std::int64_t>(line.line_end_bytes());
    if (left < 0) left = 0;
    return left > 0;
  }
};

// --- Paper: a plotter's frame ------------------------------------------------------------

// P1 and P2 (plotter units) that a plotter sets for the sheet where a plot sets none, the HP
// 7475A's as its manual gives them (A4: a frame of 10000 by 7200 units), by Paper: what SC
// scales to without IP, and what IN and IP without values restore. `name` is the findings'.
struct PaperFrame {
  std::string_view name;
  long p1x, p1y, p2x, p2y;
};
inline constexpr PaperFrame kPaperFrames[] = {
    {"A4", 603, 521, 10603, 7721},
    {"A3", 170, 602, 15370, 10602},
    {"letter", 250, 596, 10250, 7796},
    {"tabloid", 522, 259, 15722, 10259},
};

// --- PJL: a print job's own lines ----------------------------------------------------------

// A line of Printer Job Language, from its "@PJL" (upper case, as PJL has it; the command and
// the language's name in any case): kEntersHpgl where it names HP-GL/2 as what follows
// ("ENTER LANGUAGE = HPGL2", or HPGL, HP-GL/2), kEntersOther for another language (PCL,
// PostScript: its text is passed over), kCommand for any other command; kNot for a line that is
// not PJL.
enum class PjlLine : unsigned char { kNot, kCommand, kEntersHpgl, kEntersOther };
inline PjlLine ReadPjlLine(std::string_view text) {
  if (!text.starts_with("@PJL")) return PjlLine::kNot;
  std::size_t i = 4;
  if (i < text.size() && text[i] > ' ') return PjlLine::kNot;
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  auto word = [&](std::string_view name) {
    if (text.size() - i < name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
      if (upper(text[i + k]) != name[k]) return false;
    i += name.size();
    return true;
  };
  blanks();
  if (!word("ENTER")) return PjlLine::kCommand;
  blanks();
  if (!word("LANGUAGE")) return PjlLine::kCommand;
  blanks();
  if (i >= text.size() || text[i] != '=') return PjlLine::kCommand;
  ++i;
  blanks();
  const std::size_t start = i;
  while (i < text.size() && text[i] > ' ') ++i;
  std::string name;
  for (char c : text.substr(start, i - start))
    if (c != '-' && c != '/') name += upper(c);
  return name == "HPGL2" || name == "HPGL" ? PjlLine::kEntersHpgl : PjlLine::kEntersOther;
}

}  // namespace velkaro::hpgl
