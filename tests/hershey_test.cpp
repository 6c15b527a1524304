// The stroke font: the .jhf form read to glyphs, the installed Latin and Cyrillic letters, and
// what a code point the font lacks gives.
#include "text/hershey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velkaro::text {
namespace {

TEST(Hershey, ParsesBearingsStrokesAndLifts) {
  // "!" of the simplex font: a bar and a dot, with its bearings -5 and 5.
  const auto glyphs = ParseJhf("12345  9MWRFRT RRYQZR[SZRY\n12345  1JZ\n");
  ASSERT_TRUE(glyphs);
  ASSERT_EQ(glyphs->size(), 2u);
  const Glyph& bang = (*glyphs)[0];
  EXPECT_EQ(bang.left, -5);
  EXPECT_EQ(bang.right, 5);
  ASSERT_EQ(bang.strokes.size(), 2u);
  EXPECT_EQ(bang.strokes[0], (std::vector<GlyphPoint>{{0, -12}, {0, 2}}));
  EXPECT_EQ(bang.strokes[1].size(), 5u);
  EXPECT_EQ((*glyphs)[1].left, -8);
  EXPECT_TRUE((*glyphs)[1].strokes.empty());  // the space
}

TEST(Hershey, GlyphOverSeveralLines) {
  const auto glyphs = ParseJhf("    1  6JZRFR[\n RJRZR\n");
  ASSERT_TRUE(glyphs);
  ASSERT_EQ(glyphs->size(), 1u);
  EXPECT_EQ((*glyphs)[0].strokes.size(), 2u);
}

TEST(Hershey, RefusesWhatIsNotTheForm) {
  struct Row {
    const char* name;
    const char* text;
    const char* why;
  };
  const Row rows[] = {
      {"short", "12345  1J\n", "glyph 1: shorter than its number, count and bearings"},
      {"count", "12345  xJZRF\n", "glyph 1: its count is not a number"},
      {"early", "12345  5JZRFRT\n", "glyph 1: its pairs end early"},
      {"long", "12345  2JZRFRT\n", "glyph 1: more characters than its count"},
  };
  for (const Row& row : rows) {
    std::string why;
    EXPECT_FALSE(ParseJhf(row.text, &why)) << row.name;
    EXPECT_EQ(why, row.why) << row.name;
  }
}

TEST(Hershey, FontMapsLatinAndCyrillicAndLacksTheRest) {
  const StrokeFont font = StrokeFont::FromTexts("12345  1JZ\n12345  3MWRFRT\n", "");
  ASSERT_NE(font.Find(U' '), nullptr);
  ASSERT_NE(font.Find(U'!'), nullptr);
  EXPECT_EQ(font.Find(U'"'), nullptr);
  EXPECT_EQ(font.Find(U'Ж'), nullptr);
}

TEST(Hershey, InstalledFontHoldsBothAlphabets) {
  if (!std::filesystem::exists(std::string(kFontFolder) + "/" + std::string(kLatinFile)))
    GTEST_SKIP() << "hershey-fonts-data is not installed";
  std::string missing = "?";
  const StrokeFont* font = InstalledFont(&missing);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(missing, "");
  for (char32_t c = U' '; c <= U'~'; ++c) EXPECT_NE(font->Find(c), nullptr) << int(c);
  const std::u32string present = U"АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЪЬЭЮЯабвгдежзиклмнопрстуфхчшщъьэюя";
  for (char32_t c : present) EXPECT_NE(font->Find(c), nullptr) << int(c);
  for (char32_t c : std::u32string(U"ЁЙЫёйыц°€")) EXPECT_EQ(font->Find(c), nullptr) << int(c);
  // The capital H of the simplex font: two bars and the cross-bar, cap height 21.
  const Glyph* h = font->Find(U'H');
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->strokes.size(), 3u);
  EXPECT_EQ(h->strokes[0].front().y, kCapTop);
  EXPECT_EQ(h->strokes[0].back().y, kBaseline);
}

}  // namespace
}  // namespace velkaro::text
