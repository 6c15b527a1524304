#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "cp1251_text.h"

namespace velkaro::app {
namespace {

TEST(Cp1251Text, EveryByteDecodesAndEncodesBackUnchanged) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const QString text = DecodeCp1251(all);
  ASSERT_EQ(text.size(), 255);
  EXPECT_EQ(text[0xC0 - 1], QChar(u'А'));
  EXPECT_EQ(text[0xB9 - 1], QChar(u'№'));
  EXPECT_EQ(text[0x98 - 1], QChar(char16_t{0x98}));  // the unassigned byte keeps its value
  std::string bytes;
  EXPECT_FALSE(EncodeCp1251(text, bytes));
  EXPECT_EQ(bytes, all);
}

// The editor's UTF-8 form agrees with the decoded text for every byte, wherever the non-ASCII
// bytes fall among the eight-byte blocks of the ASCII search; pure ASCII is passed on uncopied.
TEST(Cp1251Text, Utf8FormMatchesTheDecodedText) {
  std::string storage = "untouched";
  const std::string ascii = "G0 X12.7 Y25.4\r\nM30\r\n";
  const std::string_view same = Utf8OfCp1251(ascii, storage);
  EXPECT_EQ(same.data(), ascii.data());
  EXPECT_EQ(storage, "untouched");

  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(QString::fromUtf8(Utf8OfCp1251(all, storage)), DecodeCp1251(all));
  for (std::size_t at = 0; at < 20; ++at) {
    for (const char high : {'\x98', '\xB9', '\x88', '\xFF'}) {  // U+0098, №, €, я
      std::string bytes(20, 'G');
      bytes[at] = high;
      bytes[19 - at / 2] = '\xC0';
      const std::string_view utf8 = Utf8OfCp1251(bytes, storage);
      EXPECT_EQ(QString::fromUtf8(utf8), DecodeCp1251(bytes)) << at;
    }
  }
}

struct LinesCase {
  const char* name;
  QString text;
  std::string bytes;
};

TEST(Cp1251Text, EditorTextBecomesLinesEndingInCrLf) {
  const LinesCase cases[] = {
      {"empty text writes nothing", QString(), ""},
      {"last line without an end", QStringLiteral("G90"), "G90\r\n"},
      {"a final line end opens no line", QStringLiteral("G90\r\nM30\r\n"), "G90\r\nM30\r\n"},
      {"lone CR and lone LF each end a line", QStringLiteral("a\rb\nc"), "a\r\nb\r\nc\r\n"},
      {"LF CR is two line ends", QStringLiteral("a\n\rb"), "a\r\n\r\nb\r\n"},
      {"empty lines stay", QStringLiteral("\r\n\r\nx"), "\r\n\r\nx\r\n"},
      {"Cyrillic in Windows-1251", QStringLiteral("( Сверло №1 )"),
       "( \xD1\xE2\xE5\xF0\xEB\xEE \xB9"
       "1 )\r\n"},
  };
  for (const LinesCase& c : cases) {
    std::string bytes = "old";
    EXPECT_FALSE(EncodeLinesCp1251(c.text, bytes)) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

struct RefusalCase {
  const char* name;
  QString text;
  char32_t code;
  std::size_t line;
  std::size_t column;
};

TEST(Cp1251Text, CharacterWithoutByteIsReportedWhereItStands) {
  const RefusalCase cases[] = {
      {"CJK on the second line", QStringLiteral("G90\r\nX中"), 0x4E2D, 2, 2},
      {"after lone LF ends", QStringLiteral("a\nb\nab✓"), 0x2713, 3, 3},
      {"surrogate pair counts once", QStringLiteral("😀ж€x"), 0x1F600, 1, 1},
      {"after a pair", QString::fromUcs4(U"Я\U0001F600"), 0x1F600, 1, 2},
      {"Latin letter outside the code page", QStringLiteral("Ł"), 0x141, 1, 1},
  };
  for (const RefusalCase& c : cases) {
    std::string bytes;
    const auto bad = EncodeLinesCp1251(c.text, bytes);
    ASSERT_TRUE(bad) << c.name;
    EXPECT_EQ(bad->code, c.code) << c.name;
    EXPECT_EQ(bad->line, c.line) << c.name;
    EXPECT_EQ(bad->column, c.column) << c.name;
    EXPECT_EQ(bytes, "") << c.name;  // nothing half-written
  }
  std::string one_line;
  const auto bad = EncodeCp1251(QStringLiteral("10€0中"), one_line);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->column, 5u);
}

TEST(Cp1251Text, CharactersAreNamedWithTheirCode) {
  EXPECT_EQ(DescribeCharacter(0x4E2D), QStringLiteral("\"中\" (U+4E2D)"));
  EXPECT_EQ(DescribeCharacter(0x1F600), QStringLiteral("\"😀\" (U+1F600)"));
  EXPECT_EQ(DescribeCharacter(0x85), QStringLiteral("(U+0085)"));  // invisible: the code alone
}

}  // namespace
}  // namespace velkaro::app
