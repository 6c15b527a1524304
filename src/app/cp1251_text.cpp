#include "cp1251_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/cp1251.h"

namespace velkaro::app {
namespace {

// Byte of each code point up to the highest one the code page uses (U+2122); 0 means none.
// Built once from the core's table so that encoding costs one look-up per character.
constexpr char32_t kHighestCode = 0x2122;

const std::array<std::uint8_t, kHighestCode + 1>& ReverseTable() {
  static const auto table = [] {
    std::array<std::uint8_t, kHighestCode + 1> t{};
    for (unsigned b = 0x80; b <= 0xFF; ++b)
      t[cp1251::ToUnicode(static_cast<unsigned char>(b))] = static_cast<std::uint8_t>(b);
    return t;
  }();
  return table;
}

// Appends the byte of `code`; false when there is none.
bool PutByte(char32_t code, std::string& bytes) {
  if (code < 0x80) {
    bytes.push_back(static_cast<char>(code));
    return true;
  }
  if (code > kHighestCode) return false;
  const std::uint8_t b = ReverseTable()[code];
  if (b == 0) return false;
  bytes.push_back(static_cast<char>(b));
  return true;
}

// Walks the text's code points; a lone surrogate stands for itself (and has no byte).
template <typename Visit>
std::optional<Unencodable> Walk(QStringView text, Visit&& visit) {
  const qsizetype n = text.size();
  std::size_t line = 1;
  std::size_t column = 1;
  for (qsizetype i = 0; i < n; ++i) {
    char32_t code = text[i].unicode();
    if (QChar::isHighSurrogate(code) && i + 1 < n && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
      ++i;
    }
    if (!visit(code, line, column)) return Unencodable{code, line, column};
  }
  return std::nullopt;
}

}  // namespace

QString DecodeCp1251(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes) *out++ = QChar(cp1251::ToUnicode(static_cast<unsigned char>(c)));
  return text;
}

std::optional<Unencodable> EncodeCp1251(QStringView text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(text.size()));
  return Walk(text, [&](char32_t code, std::size_t&, std::size_t& column) {
    if (!PutByte(code, bytes)) return false;
    ++column;
    return true;
  });
}

std::optional<Unencodable> EncodeLinesCp1251(QStringView text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(text.size()) + static_cast<std::size_t>(text.size()) / 8 +
                2);
  bool line_open = false;  // characters written since the last line end
  bool skip_lf = false;    // the LF of a CR LF pair
  auto result = Walk(text, [&](char32_t code, std::size_t& line, std::size_t& column) {
    if (code == '\n' && skip_lf) {
      skip_lf = false;
      return true;
    }
    skip_lf = false;
    if (code == '\r' || code == '\n') {
      bytes.append("\r\n", 2);
      line_open = false;
      skip_lf = code == '\r';
      ++line;
      column = 1;
      return true;
    }
    if (!PutByte(code, bytes)) return false;
    line_open = true;
    ++column;
    return true;
  });
  if (result) {
    bytes.clear();
    return result;
  }
  if (line_open) bytes.append("\r\n", 2);
  return std::nullopt;
}

QString DescribeCharacter(char32_t code) {
  QString hex = QString::number(static_cast<uint>(code), 16).toUpper();
  if (hex.size() < 4) hex = QString(4 - hex.size(), u'0') + hex;
  QString shown;
  if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0) &&
      !(code >= 0xD800 && code <= 0xDFFF)) {
    shown = QStringLiteral("\"") + QString::fromUcs4(&code, 1) + QStringLiteral("\" ");
  }
  return shown + QStringLiteral("(U+") + hex + QStringLiteral(")");
}

}  // namespace velkaro::app
