// The one tokenizer of HPGL instructions: a plot's bytes, line by line, as events of a client
// (an instruction's code, its numbers' texts and its end, a label's text, an encoded
// polyline's bytes, stray characters), with PCL's data skipped by its count. The full reading
// and the check are its two clients; where the check reads otherwise than the full reading, the
// difference is one field of its Dialect. Private to the HPGL readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/hpgl/hpgl_rules.h"
#include "read/reader.h"

namespace velkaro::hpgl {

// How a reading tokenizes where the check's dialect departs from the full reading's. The check
// reads each line as the classic reading sees it, on its own, so its findings stay what they
// have always been.
struct Dialect {
  // Check: a line end ends the instruction being read (its values, DT's and SM's character,
  // an escape); full: an instruction runs on across lines, and a line end in a label is text.
  bool line_ends_instruction;
  // Full: ESC sequences read by their grammar, PCL text after ESC E (or ESC % A, ESC % X) up to
  // ESC % B skipped; check: an ESC passes over the next byte only, unless a sequence that
  // carries data ends within the line and 64 characters (DataAfter).
  bool escape_sequences;
  // Full: an ESC ends a label and an encoded polyline; check: only the terminator (a label) or
  // ";" (PE) does.
  bool escape_ends_text;
  // Full: a character other than a number's, ",", a blank, a control character or a quote (a
  // quoted string, read to its end) ends an instruction's values; check: it is passed over.
  bool values_end_at_others;
  // Full: "DT;" ends the instruction; check: DT's values go on after its ";".
  bool dt_semicolon_ends;
  // Full: a PJL line (ReadPjlLine) between instructions is a print job's, passed over, and its
  // ENTER LANGUAGE starts HP-GL/2 after it (or another language's text, passed over); check: its
  // characters are read as any others.
  bool pjl_lines;
};
inline constexpr Dialect kFullDialect{false, true, true, true, true, true};
inline constexpr Dialect kCheckDialect{true, false, false, false, false, false};

enum class TokenMode : unsigned char {
  Between,     // before an instruction's first letter
  Letter,      // after it
  Parameters,  // numbers and separators
  Quoted,      // a quoted string among the parameters
  Label,       // LB, BL, WD text to the terminator
  Terminator,  // DT's character
  Symbol,      // SM's character
  Encoded,     // PE
  Escape,      // after ESC
  EscapeDot,   // ESC . and its letter
  EscapeDotParameters,
  EscapePercent,
  EscapePcl,  // a parameterised PCL sequence
  Binary,     // PCL data bytes to skip
};

// How an instruction's values ended.
enum class ValuesEnd : unsigned char { kSemicolon, kBroken, kLineEnd };

// The client has: InstructionStart(code) (an instruction's two letters), InstructionNumber(text)
// (a number's text, within a line), InstructionEnd(ValuesEnd) (the values' end), LabelByte(c),
// LabelEnd(), SymbolCharacter() (SM's), EncodedByte(c), EncodedEnd(), StrayCharacter() (one
// outside any instruction), PclTextCharacter() (one within PCL text) and EscapeMet() (an ESC
// outside labels and PE). The tokenizer is its friend.
template <Dialect kDialect>
class Tokens {
 public:
  TokenMode mode() const { return mode_; }
  bool pcl() const { return pcl_; }
  unsigned char terminator = kDefaultTerminator;  // of labels, set by DT (and by defaults)

  template <class Client>
  void Line(const SourceLine& line, Client& client) {
    const std::size_t n = line.text.size();
    for (std::size_t i = 0; i < n;) i = Step(line, i, client);
    LineEnd(line, client);
  }

  // The plot's end: an instruction being read ends.
  template <class Client>
  void Finish(Client& client) {
    if (mode_ == TokenMode::Parameters || mode_ == TokenMode::Quoted)
      client.InstructionEnd(ValuesEnd::kLineEnd);
  }
  void Reset() { mode_ = TokenMode::Between; }

 private:
  template <class Client>
  void Start(unsigned code, Client& client) {
    mode_ = TokenMode::Parameters;
    if (RunsToTerminator(code))
      mode_ = TokenMode::Label;
    else if (code == Code('D', 'T'))
      mode_ = TokenMode::Terminator;
    else if (code == Code('S', 'M'))
      mode_ = TokenMode::Symbol;
    else if (code == Code('P', 'E'))
      mode_ = TokenMode::Encoded;
    client.InstructionStart(code);
  }

  // One step at line.text[i]: the index of the next byte to read (i itself where the byte is
  // read again in the mode it left).
  template <class Client>
  [[gnu::always_inline]] std::size_t Step(const SourceLine& line, std::size_t i, Client& client) {
    const std::string_view t = line.text;
    const auto c = static_cast<unsigned char>(t[i]);
    switch (mode_) {
      case TokenMode::Between:
        if constexpr (kDialect.pjl_lines) {
          if (c == '@') {
            const PjlLine pjl = ReadPjlLine(t.substr(i));
            if (pjl != PjlLine::kNot) {
              client.PclTextCharacter();
              if (pjl != PjlLine::kCommand) pcl_ = pjl == PjlLine::kEntersOther;
              return t.size();
            }
          }
        }
        if (c == 27) {
          client.EscapeMet();
          if constexpr (kDialect.escape_sequences) {
            mode_ = TokenMode::Escape;
            escape_length_ = 0;
            return i + 1;
          } else {
            const std::size_t data = DataAfter(t, i);
            if (data == 0) return i + 2;
            mode_ = TokenMode::Binary;
            return data;
          }
        }
        if (pcl_) {
          if (c > ' ') client.PclTextCharacter();
          return i + 1;
        }
        if (IsLetter(c)) {
          first_ = Upper(c);
          mode_ = TokenMode::Letter;
          return i + 1;
        }
        if (c > ' ' && c != ';' && c != ',') client.StrayCharacter();
        return i + 1;
      case TokenMode::Letter:
        if (IsLetter(c)) {
          Start(Code(first_, Upper(c)), client);
          return i + 1;
        }
        client.StrayCharacter();
        mode_ = TokenMode::Between;
        return i;
      case TokenMode::Parameters:
        if (StartsNumber(c)) {  // a number: its digits and points after the first character
          std::size_t end = i + 1;
          while (end < t.size() && GoesOnNumber(t[end])) ++end;
          client.InstructionNumber(t.substr(i, end - i));
          return end;
        }
        if (c == ';') {
          mode_ = TokenMode::Between;
          client.InstructionEnd(ValuesEnd::kSemicolon);
          return i + 1;
        }
        if (IsLetter(c) || c == 27) {
          mode_ = TokenMode::Between;
          client.InstructionEnd(ValuesEnd::kBroken);
          return i;
        }
        if constexpr (kDialect.values_end_at_others) {
          if (c == ',' || c == ' ' || c < ' ') return i + 1;
          if (c == '"') {
            mode_ = TokenMode::Quoted;
            return i + 1;
          }
          mode_ = TokenMode::Between;
          client.InstructionEnd(ValuesEnd::kBroken);
          return i;
        }
        return i + 1;
      case TokenMode::Quoted:
        if (c == '"') mode_ = TokenMode::Parameters;
        return i + 1;
      case TokenMode::Label:
        if (c == terminator) {
          mode_ = TokenMode::Between;
          client.LabelEnd();
          return i + 1;
        }
        if (kDialect.escape_ends_text && c == 27) {
          client.LabelEnd();
          mode_ = TokenMode::Escape;
          escape_length_ = 0;
          return i + 1;
        }
        client.LabelByte(c);
        return i + 1;
      case TokenMode::Terminator:
        terminator = TerminatorAfterDt(c);
        mode_ = kDialect.dt_semicolon_ends && c == ';' ? TokenMode::Between : TokenMode::Parameters;
        return i + 1;
      case TokenMode::Symbol:
        if (c == ';') {
          mode_ = TokenMode::Between;
          if constexpr (kDialect.line_ends_instruction)
            client.InstructionEnd(ValuesEnd::kSemicolon);
        } else {
          client.SymbolCharacter();
          mode_ = TokenMode::Parameters;
        }
        return i + 1;
      case TokenMode::Encoded:
        if (c == ';' || (kDialect.escape_ends_text && c == 27)) {
          client.EncodedEnd();
          mode_ = TokenMode::Between;
          return c == 27 ? i : i + 1;
        }
        client.EncodedByte(c);
        return i + 1;
      case TokenMode::Binary: {
        const std::size_t end = data_.Take(i, t.size());
        if (data_.left == 0) mode_ = TokenMode::Between;
        return end;
      }
      default:
        return EscapeByte(c, i);
    }
  }

  template <class Client>
  void LineEnd(const SourceLine& line, Client& client) {
    switch (mode_) {
      case TokenMode::Label:
        if constexpr (!kDialect.line_ends_instruction) {
          // The line break is the label's text, or its terminator.
          if (terminator == '\n') {
            mode_ = TokenMode::Between;
            client.LabelEnd();
          } else {
            client.LabelByte('\n');
          }
        }
        return;
      case TokenMode::Binary:
        // As many bytes of data as the line end was. Where the data ends at the CR of a CR LF,
        // the LF is the plot's again: a line break between instructions, where it changes
        // nothing.
        if (!data_.LineEnd(line)) mode_ = TokenMode::Between;
        return;
      case TokenMode::Letter:
        client.StrayCharacter();
        mode_ = TokenMode::Between;
        return;
      case TokenMode::Parameters:
      case TokenMode::Terminator:
      case TokenMode::Symbol:
        if constexpr (kDialect.line_ends_instruction) {
          mode_ = TokenMode::Between;
          client.InstructionEnd(ValuesEnd::kLineEnd);
        }
        return;
      default:
        return;
    }
  }

  // ESC sequences: HP device control (ESC . letter [parameters :]), the switches between PCL
  // and HP-GL/2 (ESC % n A|B, ESC % -12345 X), PCL's reset (ESC E) and its parameterised
  // sequences (ESC ! .. / [group] value letter ... Letter), whose W (or the X of ESC & p) is
  // followed by that many data bytes. Anything longer than 64 characters ends where it stands.
  std::size_t EscapeByte(unsigned char c, std::size_t i) {
    if (++escape_length_ > 64) {
      mode_ = TokenMode::Between;
      return i;
    }
    switch (mode_) {
      case TokenMode::Escape:
        if (c == '.') {
          mode_ = TokenMode::EscapeDot;
        } else if (c == '%') {
          mode_ = TokenMode::EscapePercent;
        } else if (c == 'E') {
          pcl_ = true;
          mode_ = TokenMode::Between;
        } else if (PclSequence::Opens(c)) {
          sequence_.Start(c);
          mode_ = TokenMode::EscapePcl;
        } else {
          mode_ = TokenMode::Between;
        }
        return i + 1;
      case TokenMode::EscapeDot:
        mode_ = std::string_view("@HIMNST").find(static_cast<char>(c)) != std::string_view::npos
                    ? TokenMode::EscapeDotParameters
                    : TokenMode::Between;
        return i + 1;
      case TokenMode::EscapeDotParameters:
        if (c == ':') mode_ = TokenMode::Between;
        return i + 1;
      case TokenMode::EscapePercent:
        if ((c >= '0' && c <= '9') || c == '-' || c == '+') return i + 1;
        if (c == 'B') pcl_ = false;
        if (c == 'A' || c == 'X') pcl_ = true;
        mode_ = TokenMode::Between;
        return i + 1;
      case TokenMode::EscapePcl:
        switch (sequence_.Take(c)) {
          case PclSequence::kGoesOn:
            return i + 1;
          case PclSequence::kData:
            data_.left = sequence_.count();
            mode_ = TokenMode::Binary;
            return i + 1;
          case PclSequence::kEnds:
            mode_ = TokenMode::Between;
            return i + 1;
        }
        return i + 1;
      default:
        mode_ = TokenMode::Between;
        return i + 1;
    }
  }

  // The check's escape: a PCL sequence at line[at] (its ESC) that data bytes follow, read by
  // PclSequence within the line and 64 characters. Sets the count and gives where the data
  // begins in the line; 0 for any other sequence.
  std::size_t DataAfter(std::string_view line, std::size_t at) {
    if (at + 1 >= line.size() || !PclSequence::Opens(line[at + 1])) return 0;
    PclSequence sequence;
    sequence.Start(line[at + 1]);
    for (std::size_t i = at + 2; i < line.size() && i - at <= 64; ++i) {
      switch (sequence.Take(line[i])) {
        case PclSequence::kGoesOn:
          continue;
        case PclSequence::kData:
          data_.left = sequence.count();
          return i + 1;
        case PclSequence::kEnds:
          return 0;
      }
    }
    return 0;
  }

  TokenMode mode_ = TokenMode::Between;
  char first_ = 0;
  bool pcl_ = false;       // in PCL text, skipped
  int escape_length_ = 0;  // bytes of the escape sequence being read
  PclSequence sequence_;   // a parameterised PCL sequence being read
  PclData data_;           // its data still to come
};

}  // namespace velkaro::hpgl
