#include "text/hershey.h"

#include <fstream>
#include <sstream>

namespace velkaro::text {

namespace {

int Value(char c) {
  return static_cast<int>(static_cast<unsigned char>(c)) - 'R';
}

bool Blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

std::optional<std::vector<Glyph>> ParseJhf(std::string_view text, std::string* why) {
  std::vector<Glyph> glyphs;
  std::size_t at = 0;
  auto fail = [&](const std::string& message) -> std::optional<std::vector<Glyph>> {
    if (why) *why = "glyph " + std::to_string(glyphs.size() + 1) + ": " + message;
    return std::nullopt;
  };
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() < 10) return fail("shorter than its number, count and bearings");
    int pairs = 0;
    for (char c : line.substr(5, 3)) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') return fail("its count is not a number");
      pairs = pairs * 10 + (c - '0');
    }
    if (pairs < 1) return fail("no bearings");
    std::string data(line.substr(8));
    // Continuation lines until the pairs are all there.
    while (data.size() < static_cast<std::size_t>(pairs) * 2 && at < text.size()) {
      end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view more = text.substr(at, end - at);
      at = end + 1;
      if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
      data.append(more);
    }
    if (data.size() < static_cast<std::size_t>(pairs) * 2) return fail("its pairs end early");
    Glyph glyph;
    glyph.left = Value(data[0]);
    glyph.right = Value(data[1]);
    bool lifted = true;
    for (int i = 1; i < pairs; ++i) {
      const char a = data[2 * i], b = data[2 * i + 1];
      if (a == ' ' && b == 'R') {
        lifted = true;
        continue;
      }
      if (a < ' ' || b < ' ') return fail("a control character among its pairs");
      if (lifted) glyph.strokes.emplace_back();
      lifted = false;
      glyph.strokes.back().push_back({Value(a), Value(b)});
    }
    if (!Blank(std::string_view(data).substr(static_cast<std::size_t>(pairs) * 2)))
      return fail("more characters than its count");
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

namespace {

// The Hershey Cyrillic set over the ASCII positions: each capital's and small letter's place
// in the file (from ' '; 0: the set has none). Letters it does not hold (Ё, Й, Ы, small ц)
// are missing.
struct CyrillicPlace {
  char32_t capital;
  char ascii_capital, ascii_small;
};
constexpr CyrillicPlace kCyrillic[] = {
    {U'А', 'A', 'a'}, {U'Б', 'B', 'b'}, {U'Э', 'C', 'c'}, {U'Д', 'D', 'd'}, {U'Ф', 'F', 'f'},
    {U'Г', 'G', 'g'}, {U'Ж', 'H', 'h'}, {U'И', 'I', 'i'}, {U'Ч', 'J', 'j'}, {U'К', 'K', 'k'},
    {U'Л', 'L', 'l'}, {U'М', 'M', 'm'}, {U'Н', 'N', 'n'}, {U'О', 'O', 'o'}, {U'П', 'P', 'p'},
    {U'Ш', 'Q', 'q'}, {U'Р', 'R', 'r'}, {U'С', 'S', 's'}, {U'Т', 'T', 't'}, {U'Ю', 'U', 'u'},
    {U'В', 'V', 'v'}, {U'Щ', 'W', 'w'}, {U'Х', 'X', 'x'}, {U'У', 'Y', 'y'}, {U'З', 'Z', 'z'},
    {U'Е', '[', '{'}, {U'Ъ', ']', '|'}, {U'Я', '^', '}'}, {U'Ь', '_', '~'}, {U'Ц', '`', 0},
};

}  // namespace

StrokeFont StrokeFont::FromTexts(std::string_view latin_jhf, std::string_view cyrillic_jhf) {
  StrokeFont font;
  if (auto latin = ParseJhf(latin_jhf)) {
    for (std::size_t i = 0; i < latin->size() && i < 95; ++i)
      font.glyphs_[static_cast<char32_t>(' ' + i)] = std::move((*latin)[i]);
  }
  if (auto cyrillic = ParseJhf(cyrillic_jhf)) {
    auto place_glyph = [&](char32_t code_point, char ascii) {
      const auto index = static_cast<std::size_t>(ascii - ' ');
      if (ascii != 0 && index < cyrillic->size()) font.glyphs_[code_point] = (*cyrillic)[index];
    };
    for (const CyrillicPlace& place : kCyrillic) {
      place_glyph(place.capital, place.ascii_capital);
      place_glyph(place.capital + 32, place.ascii_small);  // А..Я to а..я
    }
  }
  return font;
}

const Glyph* StrokeFont::Find(char32_t code_point) const {
  const auto it = glyphs_.find(code_point);
  return it == glyphs_.end() ? nullptr : &it->second;
}

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Installed {
  std::unique_ptr<StrokeFont> font;
  std::string missing;
};

Installed Load() {
  Installed installed;
  const std::string folder(kFontFolder);
  const std::string latin_path = folder + "/" + std::string(kLatinFile);
  const std::optional<std::string> latin = ReadWhole(latin_path);
  if (!latin || !ParseJhf(*latin)) {
    installed.missing = latin_path;
    return installed;
  }
  const std::optional<std::string> cyrillic = ReadWhole(folder + "/" + std::string(kCyrillicFile));
  installed.font =
      std::make_unique<StrokeFont>(StrokeFont::FromTexts(*latin, cyrillic ? *cyrillic : ""));
  return installed;
}

}  // namespace

const StrokeFont* InstalledFont(std::string* missing) {
  static const Installed installed = Load();
  if (missing) *missing = installed.missing;
  return installed.font.get();
}

}  // namespace velkaro::text
