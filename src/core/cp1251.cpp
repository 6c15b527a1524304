// Windows-1251 bytes as UTF-8.
#include "core/cp1251.h"

#include <cstdint>
#include <cstring>

namespace velkaro {

std::string_view Utf8OfCp1251(std::string_view bytes, std::string& storage) {
  // Runs of ASCII, found eight bytes at a time, are copied whole: a program is mostly ASCII,
  // with a few non-ASCII comments.
  const auto next_high = [&](std::size_t from) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (; from + 8 <= bytes.size(); from += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + from, 8);
      if (word & kHighBits) break;
    }
    while (from < bytes.size() && static_cast<unsigned char>(bytes[from]) < 0x80) ++from;
    return from;
  };
  std::size_t at = next_high(0);
  if (at == bytes.size()) return bytes;
  storage.clear();
  // Every byte above 0x7F takes two UTF-8 bytes, or three (U+2000 and up).
  std::size_t size = bytes.size();
  for (std::size_t k = at; k < bytes.size(); k = next_high(k + 1))
    size += cp1251::ToUnicode(static_cast<unsigned char>(bytes[k])) < 0x800 ? 1 : 2;
  storage.reserve(size);
  storage.append(bytes.substr(0, at));
  while (at < bytes.size()) {
    const char32_t code = cp1251::ToUnicode(static_cast<unsigned char>(bytes[at]));
    if (code < 0x800) {
      storage.push_back(static_cast<char>(0xC0 | (code >> 6)));
      storage.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      storage.push_back(static_cast<char>(0xE0 | (code >> 12)));
      storage.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      storage.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    const std::size_t run = next_high(at + 1);
    storage.append(bytes.substr(at + 1, run - at - 1));
    at = run;
  }
  return storage;
}

}  // namespace velkaro
