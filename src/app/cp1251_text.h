// The window's side of the 8-bit texts: the core works on Windows-1251 bytes, the widgets on
// Unicode. Every byte decodes and encodes back unchanged; a character the code page cannot hold
// is reported, never replaced.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/cp1251.h"

namespace velkaro::app {

// The text of Windows-1251 bytes, one character per byte (line ends stay as they are).
QString DecodeCp1251(std::string_view bytes);

// The UTF-8 form of Windows-1251 bytes, for the editor, which holds UTF-8 (core/cp1251.h).
using velkaro::Utf8OfCp1251;

// A character that has no Windows-1251 byte, and where it stands (1-based line and column in
// characters, counting a pair of surrogates as one).
struct Unencodable {
  char32_t code = 0;
  std::size_t line = 1;
  std::size_t column = 1;
};

// The bytes of a one-line text, or the first character that cannot be written.
std::optional<Unencodable> EncodeCp1251(QStringView text, std::string& bytes);

// The file form of the editor's text: the text is split into lines at CR LF, a lone CR and a
// lone LF, and every line is written followed by CR LF; a line end at the very end opens no
// further line, so an empty text writes nothing. Stops at the first character that cannot be
// written.
std::optional<Unencodable> EncodeLinesCp1251(QStringView text, std::string& bytes);

// How messages name a character: the character in quotes and its code, e.g. "€" (U+20AC).
QString DescribeCharacter(char32_t code);

}  // namespace velkaro::app
