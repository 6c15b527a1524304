#include "grbl_rules.h"

#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace velkaro::testing {

namespace {

// A G code (in tenths: G91.1 is 911) and its modal group, as GRBL 1.1 lists them; 0 is the
// group of the non-modal commands.
const std::map<int, int> kGCodes = {
    {40, 0},   {100, 0},  {280, 0},  {281, 0},  {300, 0},  {301, 0},  {530, 0}, {920, 0},
    {921, 0},  {0, 1},    {10, 1},   {20, 1},   {30, 1},   {382, 1},  {383, 1}, {384, 1},
    {385, 1},  {800, 1},  {170, 2},  {180, 2},  {190, 2},  {900, 3},  {910, 3}, {911, 4},
    {930, 5},  {940, 5},  {200, 6},  {210, 6},  {400, 7},  {431, 8},  {490, 8}, {540, 12},
    {550, 12}, {560, 12}, {570, 12}, {580, 12}, {590, 12}, {610, 13},
};

// The M codes of the default build and their groups: stopping, spindle, coolant.
const std::map<int, int> kMCodes = {{0, 4}, {1, 4}, {2, 4}, {30, 4}, {3, 7},
                                    {4, 7}, {5, 7}, {8, 8}, {9, 8}};

struct Word {
  char letter;
  std::string text;  // the number as written
  double value;
};

struct State {
  int motion = 0;  // G0
  bool feed = false;
  bool absolute = true;
  double x = 0, y = 0;
};

class LineCheck {
 public:
  LineCheck(std::size_t number, std::vector<GrblFault>& faults)
      : number_(number), faults_(faults) {}

  void Fault(std::string rule, std::string detail) {
    faults_.push_back({number_, std::move(rule), std::move(detail)});
  }

  // The line's words without blanks and comments, upper case; false when it cannot be read.
  bool Code(const std::string& line, std::string& code) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '(') {
        const std::size_t close = line.find(')', i + 1);
        if (close == std::string::npos) {
          Fault("comment", "left open");
          return false;
        }
        if (line.find('(', i + 1) < close) Fault("comment", "nested");
        i = close;
      } else if (c == ';') {
        break;
      } else if (c == '?' || c == '!' || c == '~' || static_cast<unsigned char>(c) >= 0x80) {
        // Taken out of the stream as real-time commands: the line goes on without them.
      } else if (static_cast<unsigned char>(c) > ' ') {
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    if (code.find('%') != std::string::npos) {
      Fault("percent", "%");
      return false;
    }
    return true;
  }

  // The words of the code; false when a letter or a number cannot be read.
  bool Words(const std::string& code, std::vector<Word>& words) {
    std::size_t p = 0;
    while (p < code.size()) {
      const char letter = code[p++];
      if (letter < 'A' || letter > 'Z' ||
          std::string_view("FGIJKLMNPRSTXYZ").find(letter) == std::string_view::npos) {
        Fault("letter", std::string(1, letter));
        return false;
      }
      const std::size_t start = p;
      if (p < code.size() && (code[p] == '-' || code[p] == '+')) ++p;
      std::size_t digits = 0, decimals = 0;
      bool point = false;
      while (p < code.size() &&
             (std::isdigit(static_cast<unsigned char>(code[p])) || (code[p] == '.' && !point))) {
        if (code[p] == '.') {
          point = true;
        } else {
          ++digits;
          if (point) ++decimals;
        }
        ++p;
      }
      const std::string text = code.substr(start, p - start);
      if (digits == 0) {
        Fault("number", std::string(1, letter) + text);
        return false;
      }
      if (p < code.size() && code[p] == 'E' && p + 1 < code.size() &&
          (std::isdigit(static_cast<unsigned char>(code[p + 1])) || code[p + 1] == '-' ||
           code[p + 1] == '+')) {
        Fault("number", std::string(1, letter) + text + " with an exponent");
        return false;
      }
      if (decimals > 4) Fault("number", std::string(1, letter) + text);
      words.push_back({letter, text, std::stod(text)});
    }
    return true;
  }

  void Check(const std::vector<Word>& words, State& state) {
    std::map<int, std::string> g_groups, m_groups;
    std::set<int> g_codes;
    std::map<char, double> values;
    for (const Word& w : words) {
      const std::string word = std::string(1, w.letter) + w.text;
      if (w.letter == 'G' || w.letter == 'M') {
        const double tenths = w.value * 10;
        const int code = static_cast<int>(std::lround(tenths));
        const bool whole = std::fabs(tenths - code) < 1e-9;
        // GRBL refuses the whole line at an unsupported code: nothing more to check.
        if (w.letter == 'M' && whole && code == 60) {
          Fault("tool", word);
          return;
        }
        // G codes by tenths; M codes are whole numbers.
        const auto& table = w.letter == 'G' ? kGCodes : kMCodes;
        const bool readable = whole && (w.letter == 'G' || code % 10 == 0);
        const auto found = readable ? table.find(w.letter == 'G' ? code : code / 10) : table.end();
        if (found == table.end()) {
          Fault(w.letter == 'G' ? "g-code" : "m-code", word);
          return;
        }
        auto& groups = w.letter == 'G' ? g_groups : m_groups;
        auto [slot, fresh] = groups.emplace(found->second, word);
        if (!fresh) Fault("modal", slot->second + " " + word);
        if (w.letter == 'G') g_codes.insert(code);
      } else if (w.letter == 'T') {
        Fault("tool", word);
      } else {
        if (!values.emplace(w.letter, w.value).second) Fault("repeated", std::string(1, w.letter));
        if ((w.letter == 'F' || w.letter == 'S' || w.letter == 'P') && w.value < 0)
          Fault("negative", word);
      }
    }
    auto has = [&](char letter) { return values.count(letter) != 0; };
    auto g = [&](int code) { return g_codes.count(code) != 0; };

    if (has('F') && values['F'] > 0) state.feed = true;
    if (g(900)) state.absolute = true;
    if (g(910)) state.absolute = false;
    const bool axis = has('X') || has('Y') || has('Z');
    const bool motion_word = g_groups.count(1) != 0;
    const bool axis_command = g(100) || g(280) || g(300) || g(920);
    if (motion_word) {
      for (int code : {0, 10, 20, 30, 382, 383, 384, 385, 800})
        if (g(code)) state.motion = code;
    }
    if (axis_command && motion_word && axis) Fault("conflict", "G10/G28/G30/G92 with a motion");
    if (g(40) && !has('P')) Fault("dwell", "G4 without P");
    if (has('P') && !g(40) && !g(100)) Fault("unused", "P");
    if (has('L') && !g(100)) Fault("unused", "L");
    const bool moving = !axis_command && (motion_word || axis) && state.motion != 800;
    const bool arc = moving && (state.motion == 20 || state.motion == 30);
    for (char letter : {'I', 'J', 'K', 'R'})
      if (has(letter) && !arc) Fault("unused", std::string(1, letter));
    if (moving && (state.motion == 10 || arc) && !state.feed) Fault("feed", "no feed rate yet");

    const double x = has('X') ? (state.absolute ? 0 : state.x) + values['X'] : state.x;
    const double y = has('Y') ? (state.absolute ? 0 : state.y) + values['Y'] : state.y;
    if (arc) {
      if (!has('X') && !has('Y')) Fault("arc", "no X or Y");
      if (!has('I') && !has('J') && !has('R')) {
        Fault("arc", "no I, J or R");
      } else if (!has('R')) {
        const double cx = state.x + (has('I') ? values['I'] : 0);
        const double cy = state.y + (has('J') ? values['J'] : 0);
        const double start = std::hypot(state.x - cx, state.y - cy);
        const double end = std::hypot(x - cx, y - cy);
        if (std::fabs(start - end) > 0.005)
          Fault("arc", "end off the circle by " + std::to_string(std::fabs(start - end)));
      }
    }
    if (moving) {
      state.x = x;
      state.y = y;
    }
  }

 private:
  std::size_t number_;
  std::vector<GrblFault>& faults_;
};

}  // namespace

std::vector<GrblFault> GrblFaults(const std::vector<std::string>& program) {
  std::vector<GrblFault> faults;
  State state;
  for (std::size_t n = 0; n < program.size(); ++n) {
    const std::string& line = program[n];
    LineCheck check(n + 1, faults);
    if (line.size() >= 80) check.Fault("length", std::to_string(line.size()) + " characters");
    for (const char c : line) {
      if (c < ' ' || c > '~') {
        check.Fault("character", "byte " + std::to_string(static_cast<unsigned char>(c)));
        break;
      }
    }
    for (const char c : line) {
      if (c == '?' || c == '!' || c == '~') {
        check.Fault("realtime", std::string(1, c));
        break;
      }
    }
    std::string code;
    std::vector<Word> words;
    if (check.Code(line, code) && check.Words(code, words)) check.Check(words, state);
  }
  return faults;
}

std::string Describe(const std::vector<GrblFault>& faults) {
  std::string text;
  for (const GrblFault& f : faults)
    text += std::to_string(f.line) + " " + f.rule + ": " + f.detail + "\n";
  return text;
}

}  // namespace velkaro::testing
