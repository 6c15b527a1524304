// What the classic readings of Excellon and HPGL share: the texts and positions their
// character scans carry from line to line, and the two sets of rules they read by.
#pragma once

#include <string>

namespace velkaro {

// The classic readings read a source through single characters found by scans (a scan sees a
// line's positions 1 .. L-1, never its last character). Each coordinate's text is cut between
// the positions of two such characters, and both texts and positions carry over from line to
// line, and from a drawing's plot to its drill file: a drill line without "X" or "Y" draws on
// what the plot left.
struct ClassicCursor {
  std::string x_text;
  std::string y_text;
  long long x_position = 0;  // plot: the last "A"; drill file: the last "X"
  long long y_position = 0;  // plot: the last ","; drill file: the last "Y"
};

// The G-code program and the drawing have always read the same sources by slightly different
// rules; each classic reader names its differences where it applies them.
enum class ClassicRules {
  Program,  // Create G-code
  Drawing,  // the DXF drawing commands
};

}  // namespace velkaro
