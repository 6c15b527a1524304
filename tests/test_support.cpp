#include "test_support.h"

#include <fstream>
#include <random>
#include <sstream>

#include "core/cp1251.h"
#include "core/file_io.h"

namespace velkaro::testing {

std::string Cp1251(std::u8string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = utf8[i];
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += 1 + extra;
    out += static_cast<char>(cp1251::FromUnicode(c));
  }
  return out;
}

std::vector<std::string> Body(SourceKind kind, const LineList& source, const GcodeFields& fields) {
  LineList out;
  RunGcodeJob(kind, source, fields, out);
  const std::vector<std::string> lines = Lines(out);
  const std::size_t postamble = kind == SourceKind::Dxf ? 4 : 2;
  EXPECT_EQ(lines.back(), "M30");
  return std::vector<std::string>(lines.begin() + 4, lines.end() - postamble);
}

GcodeFields FieldsFor(SourceKind kind) {
  GcodeFields fields;
  fields.zdown = DefaultZdown(kind);
  return fields;
}

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("velkaro-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  const std::string file = File(name);
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::string CorpusDir() {
  std::error_code ignored;
  return std::filesystem::is_directory(VELKARO_CORPUS_DIR, ignored) ? VELKARO_CORPUS_DIR : "";
}

std::string FixturePath(std::string_view name) {
  return std::string(VELKARO_FIXTURES_DIR) + "/" + std::string(name);
}

JobOutcome RunFixture(SourceKind kind, std::string_view name) {
  JobOutcome outcome;
  LineList out;
  try {
    RunGcodeJob(kind, LoadLines(FixturePath(name)), FieldsFor(kind), out);
  } catch (const Error& error) {
    outcome.error = error.what();
    outcome.line = error.source_line;
  }
  outcome.program = Lines(out);
  return outcome;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace velkaro::testing
