// A source's kind from its name and, where the name leaves it open, from its first bytes.
#include "convert/kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/file_io.h"
#include "test_support.h"

namespace velkaro {
namespace {

constexpr auto kNone = std::optional<SourceKind>();

TEST(Kinds, FromTheExtensionsOfTheProducers) {
  const struct {
    std::string_view path;
    std::optional<SourceKind> kind;
  } cases[] = {
      {"a.drl", SourceKind::Excellon},
      {"a.DRD", SourceKind::Excellon},
      {"a.xln", SourceKind::Excellon},
      {"a.exc", SourceKind::Excellon},
      {"a.cnc", SourceKind::Excellon},
      {"a.Ncd", SourceKind::Excellon},
      {"a.plt", SourceKind::Hpgl},
      {"a.hpgl", SourceKind::Hpgl},
      {"a.hpg", SourceKind::Hpgl},
      {"a.HP", SourceKind::Hpgl},
      {"a.hgl", SourceKind::Hpgl},
      {"a.gl", SourceKind::Hpgl},
      {"a.dxf", SourceKind::Dxf},
      {"dir.dxf/a", kNone},
      {"a.txt", kNone},
      {"a.nc", kNone},
      {"a.tap", kNone},
      {"a", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfPath(c.path), c.kind) << c.path;
  EXPECT_TRUE(ContentDecides("board.TXT"));
  EXPECT_TRUE(ContentDecides("board.nc"));
  EXPECT_TRUE(ContentDecides("board.tap"));
  EXPECT_TRUE(ContentDecides("board"));
  EXPECT_FALSE(ContentDecides("board.drl"));
}

TEST(Kinds, FromTheFirstBytes) {
  const struct {
    std::string_view name;
    std::string_view head;
    std::optional<SourceKind> kind;
  } cases[] = {
      {"drill header", "M48\r\nMETRIC,TZ\r\nT1C0.3\r\n%\r\n", SourceKind::Excellon},
      {"drill without header", "%\nT1C0.028F200S100\nX002250Y002300\n", SourceKind::Excellon},
      {"drill after comments", ";PARTNO x\n;LEADER 240\nM48\nT01C.864\n", SourceKind::Excellon},
      {"units before the header", "INCH,TZ\n%\nM48\n", SourceKind::Excellon},
      {"plot", "IN;SP1;PU0,0;PD100,0;", SourceKind::Hpgl},
      {"plot of glued instructions", "INCA2IP0,0,10300,7650DI0,1SP2VSSP2PAPU6545,6440",
       SourceKind::Hpgl},
      {"plot in a printer job", "\x1b%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n", SourceKind::Hpgl},
      {"plot after PCL",
       "\x1b"
       "E\x1b%0BBPINPS",
       SourceKind::Hpgl},
      {"drawing", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n", SourceKind::Dxf},
      {"drawing after a comment", "999\ndxflib\n0\nSECTION\n", SourceKind::Dxf},
      {"G-code", "%\nG90\nG0 X1 Y2\nM30\n", kNone},
      {"prose", "Dear machinist,\nplease drill these.\n", kNone},
      {"empty", "", kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfContent(c.head), c.kind) << c.name;
  // A plot's instruction past the head is not looked at.
  EXPECT_EQ(KindOfContent(std::string(kHeadBytes, ' ') + "IN;PU0,0;"), kNone);
}

// Every real file is of the kind of its folder, told by its name or, where that leaves it
// open, by its first bytes alone.
TEST(Kinds, EveryCorpusFileByItsNameOrItsBytes) {
  VELKARO_REQUIRE_CORPUS();
  const std::pair<std::string_view, SourceKind> folders[] = {
      {"excellon", SourceKind::Excellon}, {"hpgl", SourceKind::Hpgl}, {"dxf", SourceKind::Dxf}};
  for (const auto& [folder, kind] : folders) {
    for (const auto& entry :
         std::filesystem::directory_iterator(testing::CorpusDir() + "/" + std::string(folder))) {
      const std::string path = entry.path().string();
      const std::string bytes = ReadFileBytes(path);
      EXPECT_EQ(KindOfSource(path, bytes), kind) << path;
      EXPECT_EQ(KindOfContent(bytes), kind) << path << " by its bytes alone";
    }
  }
}

}  // namespace
}  // namespace velkaro

namespace velkaro {
namespace {

// The shell completion offers, and the desktop's file types name, every extension of the
// kinds' table: a kind's extension added there and not in the packaging would be a file the
// shell and the desktop do not offer to open.
TEST(Kinds, ThePackagingNamesEveryExtension) {
  const std::string completion =
      ReadFileBytes(VELKARO_PACKAGING_DIR "/velkaro-cli.bash-completion");
  const std::string mime = ReadFileBytes(VELKARO_PACKAGING_DIR "/velkaro-mime.xml");
  const auto line_of = [&](std::string_view start) {
    const std::size_t at = completion.find(start);
    EXPECT_NE(at, std::string::npos) << start;
    return " " + completion.substr(at, completion.find_first_of(";\n", at) - at) + " ";
  };
  const std::string sources = line_of("gcode | check) _velkaro_cli_files");
  const std::string plots = line_of("dxf) _velkaro_cli_files");
  const std::string drills = line_of("--drill) _velkaro_cli_files");
  for (const KindInfo& kind : SourceKinds()) {
    for (const auto* list : {&kind.extensions, &kind.shared_extensions}) {
      for (std::string_view extension : *list) {
        const std::string word = " " + std::string(extension) + " ";
        EXPECT_NE(sources.find(word), std::string::npos) << extension;
        if (kind.kind == SourceKind::Hpgl) {
          EXPECT_NE(plots.find(word), std::string::npos) << extension;
        }
        if (kind.kind == SourceKind::Excellon) {
          EXPECT_NE(drills.find(word), std::string::npos) << extension;
        }
        if (list == &kind.extensions) {
          EXPECT_NE(mime.find("<glob pattern=\"*." + std::string(extension) + "\"/>"),
                    std::string::npos)
              << extension;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velkaro
