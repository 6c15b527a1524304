#include "core/lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "core/file_io.h"
#include "core/line_reader.h"
#include "test_support.h"

namespace velkaro {
namespace {

using testing::ErrorOf;
using testing::Lines;
using testing::ReadAll;
using testing::TempDir;
using V = std::vector<std::string>;

// Line i and the bytes of its line end, "text/2".
std::string WithEnd(const LineList& list, std::size_t i) {
  return std::string(list[i]) + "/" + std::to_string(LineList::LineEndAfter(list[i]));
}

V WithEnds(const LineList& list) {
  V out;
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(WithEnd(list, i));
  return out;
}

TEST(LineList, CutsBytesAtEveryKindOfLineEnd) {
  struct Case {
    std::string_view name;
    std::string bytes;
    V lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF only", "\r\n", {""}},
      {"a, two CR LF", "a\r\n\r\n", {"a", ""}},
      {"no final line end", "a\r\nb", {"a", "b"}},
      {"final line end", "a\r\nb\r\n", {"a", "b"}},
      {"lone LF", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"lone CR at the end", "\r", {""}},
      {"NUL ends the text", std::string("A\0B\r\nC", 6), {"A"}},
      {"NUL first", std::string("\0abc", 4), {}},
      {"tabs and high bytes stay", "\tx\xFF\x98\r\n", {"\tx\xFF\x98"}},
      {"byte-order mark is text", "\xEF\xBB\xBFG90\r\n", {"\xEF\xBB\xBFG90"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(LineList::FromBytes(c.bytes)), c.lines) << c.name;
}

TEST(LineList, ReadsPastTheEndAsEmptyText) {
  const LineList list = LineList::FromBytes("a\r\nb");
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[2], "");
  EXPECT_EQ(list[1000], "");
  EXPECT_EQ(LineList{}[0], "");
}

TEST(LineList, FileFormIsEveryLineFollowedByCrLf) {
  EXPECT_EQ(LineList{}.ToBytes(), "");
  EXPECT_EQ(testing::ListOf({""}).ToBytes(), "\r\n");
  EXPECT_EQ(testing::ListOf({"a", "", "b"}).ToBytes(), "a\r\n\r\nb\r\n");
  EXPECT_EQ(LineList::FromBytes("a\nb\rc").ToBytes(), "a\r\nb\r\nc\r\n");
  LineList list;
  list.Append("G0 X", "1", " Y", std::string("2"));
  EXPECT_TRUE(list.IsCanonical());
  EXPECT_EQ(list.buffer(), "G0 X1 Y2\r\n");
}

// Line ends and NULs made visible in a failure note.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text)
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : std::string(1, c);
  return out;
}

// Line ends are found sixteen bytes at a time; a plain reading of the rule, byte by byte, must
// cut every text the same, a CR LF pair across two blocks included.
TEST(LineList, CutsAsTheRuleReadsByteByByte) {
  auto reference = [](std::string bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    V lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' || bytes[i] == '\n') {
        const bool pair = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        lines.push_back(line + (pair ? "/2" : "/1"));
        line.clear();
        i += pair;
      } else {
        line += bytes[i];
      }
    }
    if (!line.empty()) lines.push_back(line + "/2");  // given CR LF
    return lines;
  };
  std::mt19937 random(7);
  const char alphabet[] = {'\r', '\n', 'a', 'b', '\r', '\n', '\0'};
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(random() % 100, 'x');
    for (char& c : bytes) c = alphabet[random() % (i % 10 == 0 ? 7 : 6)];
    ASSERT_EQ(WithEnds(LineList::FromBytes(bytes)), reference(bytes)) << Escaped(bytes);
  }
}

// Appending writes into room kept after the lines; whatever happened before (a move, a copy, a
// clear, a look at the buffer), the list holds exactly its lines and the buffer exactly its bytes.
TEST(LineList, AppendingAfterMovesCopiesAndClearsKeepsExactBytes) {
  LineList a;
  a.Append("G0 X", "1");
  EXPECT_EQ(a.buffer(), "G0 X1\r\n");
  a.Append(std::string(300, 'x'));  // longer than any room kept so far
  a.Append("");
  EXPECT_EQ(a.buffer(), "G0 X1\r\n" + std::string(300, 'x') + "\r\n\r\n");
  LineList b = a;  // a copy keeps its own room
  b.Append("b");
  EXPECT_EQ(Lines(a), (V{"G0 X1", std::string(300, 'x'), ""}));
  EXPECT_EQ(b.buffer(), a.buffer() + "b\r\n");
  LineList c = std::move(a);  // a list moved from is empty and takes new lines
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.buffer(), "");
  a.Append("again");
  EXPECT_EQ(a.buffer(), "again\r\n");
  EXPECT_EQ(c.size(), 3u);
  c = std::move(c);
  EXPECT_EQ(c.size(), 3u);
  c.clear();
  EXPECT_EQ(c.buffer(), "");
  c.Append("M30");
  EXPECT_EQ(Lines(c), V{"M30"});
  EXPECT_TRUE(c.IsCanonical());
  EXPECT_EQ(c.ToBytes(), "M30\r\n");
  LineList each;  // several lines at once are the lines one by one
  LineList one_by_one;
  for (int i = 0; i < 5000; ++i) {
    const std::string number = std::to_string(i * 7919);
    each.AppendEach("  0", "LINE", number, "", std::string(i % 40, 'v'));
    for (const std::string& line :
         {std::string("  0"), std::string("LINE"), number, std::string(), std::string(i % 40, 'v')})
      one_by_one.Append(line);
  }
  EXPECT_EQ(each, one_by_one);
  EXPECT_EQ(each.buffer(), one_by_one.buffer());
  LineList loaded = LineList::FromBytes("a\nb");
  loaded.Append("c");  // a loaded list keeps its own line ends, then CR LF
  EXPECT_EQ(Lines(loaded), (V{"a", "b", "c"}));
  EXPECT_FALSE(loaded.IsCanonical());
  EXPECT_EQ(loaded.ToBytes(), "a\r\nb\r\nc\r\n");
  LineList many;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    many.Append("G1 X", std::to_string(i));
    expected += "G1 X" + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(many.buffer(), expected);
  EXPECT_EQ(many[99999], "G1 X99999");
}

// A NUL ends the text; whether the file goes on after it (more than padding) is told, whether the
// NUL and what follows lie in the window read or beyond it.
TEST(LineReader, TellsWhetherTextFollowsTheNulThatEndsIt) {
  const struct {
    std::string text;
    bool text_after;
  } cases[] = {
      {"A\r\nB", false},
      {std::string("A\0B\r\nC", 6), true},
      {std::string("A\r\n\0", 4), false},
      {std::string("A\r\n\0\0\x1A\r\n \t", 10), false},  // padding
      {std::string("PA0,0;\x1B*b3W\0\x01\0PD10,10;", 21), true},
      {"A" + std::string(70, '\0') + "B", true},
      // Beyond the block read with the NUL.
      {std::string("A\0", 2) + std::string(70000, ' ') + "B", true},
      {std::string("A\0", 2) + std::string(70000, ' '), false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string file = dir.Write("source.plt", c.text);
    const LineList loaded = LoadLines(file);
    EXPECT_EQ(loaded.text_after_nul(), c.text_after) << Escaped(c.text);
    LineReader in_memory(loaded);
    while (in_memory.Next()) {
    }
    EXPECT_EQ(in_memory.text_after_nul(), c.text_after) << Escaped(c.text);
    for (std::size_t window_bytes = 1; window_bytes <= 40; ++window_bytes) {
      LineReader reader(file, window_bytes);
      while (reader.Next()) {
      }
      EXPECT_EQ(reader.text_after_nul(), c.text_after) << window_bytes << ": " << Escaped(c.text);
      EXPECT_EQ(reader.lines_handed(), loaded.size()) << window_bytes << ": " << Escaped(c.text);
    }
  }
}

// Reading in windows must cut exactly as loading whole does, wherever a window or a read ends:
// in a CR LF pair, after a lone CR, at a NUL, in a line longer than a window.
TEST(LineReader, HandsOutTheLinesOfLoadLinesWhateverTheWindow) {
  const std::string texts[] = {
      "",
      "\r\n",
      "a\r\n\r\nb",
      "ab\rcd\ref\r",
      "a\n\rb\r\r\n\n\r",
      "X1Y2\r\nX3Y4\r\nX5Y6\r\nX7Y8\r\n",
      "one line without an end",
      std::string("A\r\nB\0C\r\nD", 9),
      std::string(100, 'x') + "\r\n" + std::string(37, 'y') + "\n\r" + std::string(70, 'z'),
  };
  TempDir dir;
  for (const std::string& text : texts) {
    const std::string file = dir.Write("source.txt", text);
    const LineList loaded = LoadLines(file);
    const V expected = Lines(loaded), expected_ends = WithEnds(loaded);
    for (std::size_t window_bytes = 1; window_bytes <= 40; ++window_bytes) {
      LineReader reader(file, window_bytes);
      V lines;
      while (reader.Next()) {
        ASSERT_EQ(reader.first_index(), lines.size());
        for (std::size_t i = 0; i < reader.ready(); ++i)
          lines.push_back(WithEnd(reader.window(), i));
        // The line after the window's share is the file's next line, or nothing at the end.
        const std::size_t next = reader.first_index() + reader.ready();
        ASSERT_EQ(std::string(reader.window()[reader.ready()]),
                  next < expected.size() ? expected[next] : "")
            << window_bytes;
      }
      EXPECT_EQ(lines, expected_ends) << "window " << window_bytes << ": " << Escaped(text);
    }
  }
  // A file is opened by the first window asked for, so sources read in turn fail in turn.
  EXPECT_EQ(ErrorOf([&] {
              LineReader reader(dir.File("missing.drl"));
              reader.Next();
            }),
            "Cannot open file \"" + dir.File("missing.drl") + "\". No such file or directory");
  EXPECT_EQ(ErrorOf([&] {
              LineReader reader(dir.path().string());
              reader.Next();
            }),
            "Cannot open file \"" + dir.path().string() + "\". Is a directory");
}

TEST(Files, SaveAndLoadRoundTrip) {
  TempDir dir;
  const auto file = dir.File("out.tap");
  const LineList three = testing::ListOf({"%", "", "( \xD1\xE2\xE5\xF0\xEB\xEE )"});
  SaveLines(file, three);
  EXPECT_EQ(ReadAll(file), "%\r\n\r\n( \xD1\xE2\xE5\xF0\xEB\xEE )\r\n");
  EXPECT_EQ(LoadLines(file), three);
  SaveLines(file, LineList{});
  EXPECT_EQ(ReadAll(file), "");
}

TEST(Files, LoadErrorNamesTheFullPathAndTheReason) {
  TempDir dir;
  const auto missing = dir.File("missing.drl");
  EXPECT_EQ(ErrorOf([&] { LoadLines(missing); }),
            "Cannot open file \"" + missing + "\". No such file or directory");
  EXPECT_EQ(ErrorOf([&] { LoadLines(dir.path().string()); }),
            "Cannot open file \"" + dir.path().string() + "\". Is a directory");
}

TEST(Files, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir.Write("board.tap", "old\r\n");
  // A folder in the way of the target: the rename cannot replace it.
  const auto folder = dir.File("folder.tap");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(ErrorOf([&] { SaveLines(folder, testing::ListOf({"new"})); }),
            "Cannot create file \"" + folder + "\". Is a directory");
  const auto in_missing = dir.File("no/such/folder/x.tap");
  EXPECT_EQ(ErrorOf([&] { SaveLines(in_missing, testing::ListOf({"new"})); }),
            "Cannot create file \"" + in_missing + "\". No such file or directory");
  EXPECT_EQ(ReadAll(target), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(Files, SaveReplacesContentKeepingPermissionsAndLinks) {
  TempDir dir;
  const auto target = dir.Write("board.tap", "a much longer old content\r\n");
  ::chmod(target.c_str(), 0640);
  const auto link = dir.File("link.tap");
  std::filesystem::create_symlink(target, link);
  SaveLines(link, testing::ListOf({"M30"}));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadAll(target), "M30\r\n");
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Regression: a pipe or device target (/dev/null run as root) was replaced by a renamed file.
TEST(Files, SaveIntoAPipeWritesThroughIt) {
  TempDir dir;
  const auto fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  SaveLines(fifo, testing::ListOf({"M30"}));
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 5);
  ::close(reader);
  EXPECT_EQ(std::string(got), "M30\r\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace velkaro
