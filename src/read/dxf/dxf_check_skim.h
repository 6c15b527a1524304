// The DXF check's skim: the quick path over the usual pairs after a record's type, read
// straight from the window's bytes without the line loop. It stands beside the general path (the
// line loop's Judge, and DxfCheck::Path::Slow, which reads every pair the general way) and must
// leave the check where they would: tests/dxf_check_test.cpp and the dxf_same fuzz target hold
// the two to the same findings and the classic reading beside to the same program.
//
// Member definitions of DxfCheck, included by dxf_check.cpp alone, so that the check's own steps
// (Begin, QuietLine, Slot's bookkeeping) inline into the skim's loop as they would in one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "read/dxf/dxf_check.h"

namespace velkaro {

// The pairs after a record's type, read straight from the window's bytes while each is usual:
// a code line of three characters in the classic layout, between line ends of the kind the type
// line has (CR LF or LF), checked with the code in one 8-byte word, and a value whose action is
// one Judge would take without a finding, or the type of a LINE, CIRCLE or ARC in ENTITIES,
// whose record before is completed there (its findings held, Report). At the first other pair,
// or near the window's end, it stops where Judge takes over, the state as Judge would have left
// it. It lists the lines of its run the classic reading acts on (ClassicLines), so that the
// reading beside passes the others without a look (the technique: a word compared with the one
// last seen at the same place; bench/micro rows BM_WriteProgram_Dxf and BM_DxfCheck, figures in
// bench/README.md).
void DxfCheck::Skim(const SourceLine& type) {
  if (next_ != kCode || !type.window || table_ == &kTables[kWatched] ||
      table_ == &kTables[kSlowPath])
    return;
  const std::string_view bytes = type.window->bytes();
  const std::size_t end = type.window->line_ends()[type.in_window];
  if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') {
    SkimPairs<2>(type);
  } else if (bytes[end] == '\n') {
    SkimPairs<1>(type);
  }
}

template <unsigned kEol>
void DxfCheck::SkimPairs(const SourceLine& type) {
  // The line end's bytes around a code: CR LF + code + CR LF, or LF + code + LF; and those
  // bytes with the code's.
  constexpr std::uint64_t kMask = kEol == 2 ? 0x00FFFF000000FFFFull : 0x000000FF000000FFull;
  constexpr std::uint64_t kWant = kEol == 2 ? 0x000A0D0000000A0Dull : 0x0000000A0000000Aull;
  constexpr std::uint64_t kPair = kEol == 2 ? 0x00FFFFFFFFFFFFFFull : 0x000000FFFFFFFFFFull;
  const LineList& lines = *type.window;
  const char* const data = lines.bytes().data();
  const std::size_t* const ends = lines.line_ends();
  // The value line's end of the last pair that lies wholly in the window with eight bytes to
  // read at its code line's start.
  const std::size_t* last = ends + lines.size() - 1;  // not the window's last line
  while (last > ends + type.in_window + 2 && last[-2] + 8 > lines.bytes().size()) --last;
  // Records of a kind mostly repeat their codes: the pair's word, as the record's pair before at
  // the same place had it, gives its code and action without decoding. A place past the last
  // holds a word no pair has, so that only a pair not known tests for the end.
  const Table* table = table_;
  Known* known = KnownRow(static_cast<unsigned>(table - kTables));
  Known* pair = known;
  const std::size_t* value = ends + type.in_window + 2;  // the first pair's value line
  const char* end = data + value[-2];                    // the line before its code line's end
  unsigned seen = seen_;  // kept here: Slot's member, stored where the skim stops or calls out
  unsigned completing = last_;
  // The lines the classic reading acts on: each pair's code line stored, counted where it is one
  // (a pair gives one at most, the type of a record in place of its code), in a list as long as
  // a run may be.
  if (last - value > std::ptrdiff_t{2 * kRunPairs}) last = value + 2 * kRunPairs;
  classic_from_ = type.index + 1;
  std::size_t* classic = classic_lines_.data();
  // The pair's code line, in the window; its source index is the window's first's and this.
  const std::size_t window_first = type.index - type.in_window;
  std::size_t code_line = type.in_window + 1;
  for (; value < last; value += 2, ++pair, code_line += 2) {
    std::uint64_t word;
    std::memcpy(&word, end, 8);  // little-endian: the first byte lowest
    word &= kPair;
    if (word != pair->word) {
      if (pair == known + kKnownPairs) pair = known;
      if ((word & kMask) != kWant) break;
      const unsigned code = ClassicCode(static_cast<unsigned>(word >> (8 * kEol)) & 0xFFu,
                                        static_cast<unsigned>(word >> (8 * kEol + 8)) & 0xFFu,
                                        static_cast<unsigned>(word >> (8 * kEol + 16)) & 0xFFu);
      if (code >= kTableCodes) break;
      *pair = {word, static_cast<unsigned short>(code), table->next[code], ClassicDxfKeeps(code)};
    }
    const unsigned next = pair->next;
    *classic = code_line;
    classic += pair->classic;
    const char* const start = end + 3 + 2 * kEol;
    end = data + *value;
    const std::string_view t(start, static_cast<std::size_t>(end - start));
    const std::size_t n = t.size();
    // Texts of 3, 4, 6 or 8 characters are what the classic reading reacts to.
    const bool word_length = n < 9 && ((kClassicDxfWordLengths >> n) & 1u);
    if (next == kIgnore) {
      if (word_length && ClassicDxfWord(t)) goto judge;
      continue;
    }
    if (next >= kSlot && next < kHeight) {
      if (word_length && ClassicDxfWord(t)) goto judge;
      const unsigned mask = 1u << (next - kSlot);
      // Each once, the completing one last (as Slot).
      if (seen & (mask | completing)) disorder_ = true;
      seen |= mask;
      values_[next - kSlot] = t;
      continue;
    }
    if (next == kHeight) {
      if (t == "0.0") continue;  // no word: the usual height first
      if (word_length && ClassicDxfWord(t)) goto judge;
      if (t == "0" || Reported(Cause::Elevation)) continue;
      goto judge;
    }
    if (next == kLayer) {
      if (word_length && ClassicDxfWord(t)) goto judge;
      if (!layer_.data()) layer_ = t;
      continue;
    }
    if (next == kStart) {
      // The usual entity's type, as StartEntity takes it; any other is Judge's.
      const Kind kind = t == "LINE"     ? Kind::Line
                        : t == "CIRCLE" ? Kind::Circle
                        : t == "ARC"    ? Kind::Arc
                                        : Kind::None;
      if (kind == Kind::None || sections_.section() != DxfSection::Entities || !units_judged_ ||
          ended_)
        goto judge;
      const std::size_t line = window_first + code_line;
      seen_ = seen;
      *classic++ = code_line + 1;  // the type
      if (QuietLine()) {
        // All a LINE completes once the programs differ: where its cut ends.
        end_texts_[0] = values_[k11];
        end_texts_[1] = values_[k21];
        end_pending_ = false;
      } else {
        code_ = 0;
        code_line_ = line;
        skimming_at_ = line + 1;  // where the line loop would complete the record before
        Complete();
        skimming_at_ = kNotSkimming;
        if (next_ != kCode) {
          resume_ = line + 2;
          classic_count_ = static_cast<std::size_t>(classic - classic_lines_.data());
          return;
        }
      }
      attributes_.after_insert = false;
      Begin(kind, line);
      // As Watch chooses it on the quick path.
      table_ = table = &kTables[static_cast<unsigned>(kind)];
      seen = 0;
      completing = last_;
      known = KnownRow(static_cast<unsigned>(kind));
      pair = known - 1;
      continue;
    }
  judge : {  // the value is Judge's, after its code
    seen_ = seen;
    const std::size_t line = window_first + code_line;
    code_ = pair->code;
    code_line_ = line;
    next_ = next;
    resume_ = line + 1;
    classic_count_ = static_cast<std::size_t>(classic - classic_lines_.data());
    return;
  }
  }
  // Stopped before a code line: Judge reads it next.
  seen_ = seen;
  const std::size_t line = window_first + code_line;
  if (value != ends + type.in_window + 2) {  // the last pair's code, from its three characters
    const char* const code = data + value[-3] - 3;
    code_ = static_cast<int>(ClassicCode(static_cast<unsigned char>(code[0]),
                                         static_cast<unsigned char>(code[1]),
                                         static_cast<unsigned char>(code[2])));
    code_line_ = line - 2;
  }
  resume_ = line;
  classic_count_ = static_cast<std::size_t>(classic - classic_lines_.data());
}

}  // namespace velkaro
