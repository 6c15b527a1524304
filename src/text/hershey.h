// A stroke font for engraving lettering: the Hershey fonts in the .jhf form of Debian's
// hershey-fonts-data, read at run time from their installed folder.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::text {

// A point of a glyph in font units: x to the right of the glyph's centre, y down from the
// middle of the body. In the Latin and Cyrillic fonts capitals stand from kCapTop to kBaseline.
struct GlyphPoint {
  int x = 0, y = 0;
  friend bool operator==(const GlyphPoint&, const GlyphPoint&) = default;
};

inline constexpr int kCapTop = -12;
inline constexpr int kBaseline = 9;
inline constexpr int kCapHeight = kBaseline - kCapTop;  // 21

struct Glyph {
  int left = 0, right = 0;                       // the advance is right - left, about the centre
  std::vector<std::vector<GlyphPoint>> strokes;  // each drawn without lifting the pen
};

// Parses the glyphs of a .jhf file in order: a glyph is a line of a 5-character number, a
// 3-character count of pairs (its left and right bearing count as one), then the pairs, each
// two characters of the value + 'R'; " R" lifts the pen. A glyph wider than 72 characters may
// go on over more lines (the original tapes' layout): the count says how far. Returns the
// glyphs, or nothing where the text is not in this form (`why` then says where).
std::optional<std::vector<Glyph>> ParseJhf(std::string_view text, std::string* why = nullptr);

// The lettering's font: code points to glyphs, Latin (ASCII) and Cyrillic, the Cyrillic
// capitals and small letters by the Hershey Cyrillic set's layout over the ASCII letters.
class StrokeFont {
 public:
  // A font from the two files' texts (either may be empty: its letters are then missing).
  static StrokeFont FromTexts(std::string_view latin_jhf, std::string_view cyrillic_jhf);
  // The glyph of a code point, or null where the font has none.
  const Glyph* Find(char32_t code_point) const;

 private:
  std::map<char32_t, Glyph> glyphs_;
};

inline constexpr std::string_view kFontFolder = "/usr/share/hershey-fonts";
inline constexpr std::string_view kLatinFile = "futural.jhf";
inline constexpr std::string_view kCyrillicFile = "cyrillic.jhf";

// The installed font, read once per process from kFontFolder. Where the Latin file cannot be
// read or parsed it is null and `missing` (when given) names the file.
const StrokeFont* InstalledFont(std::string* missing = nullptr);

}  // namespace velkaro::text
