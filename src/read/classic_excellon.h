// The classic reading of an Excellon drill file.
#pragma once

#include <string>
#include <vector>

#include "read/classic_scan.h"
#include "read/reader.h"

namespace velkaro {

// Knows Excellon only through five characters: "Y", "X" and "C" found by scans, a leading "T"
// and a leading "%". The text after the last "Y" is the Y coordinate, the text between the last
// "X" and that "Y" the X coordinate (positions carry over from earlier lines), and every
// coordinate is an integer count of thousandths (three implied decimals), written as such.
//
// Each line, in this order:
//  - a "C" announces a drill: its text (cut like the X text) is the diameter, announced with an
//    ordinal counting from 1 (Program rules); or, unless it is "H" (INCH names no diameter),
//    read as a number into the next entry of the tool table (Drawing rules);
//  - nothing more until the first line that starts with "%";
//  - a leading "T" changes the tool: its text runs from the second character for as many
//    characters as the X text had, copied verbatim (Program) or read as an integer (Drawing);
//  - an "X" or a "Y" drills a hole at both texts, X read first; under Drawing rules with the
//    diameter of table entry `tool` where there is one.
class ClassicExcellonReader final : public DirectReader<ClassicExcellonReader> {
 public:
  ClassicExcellonReader(Writer& writer, ClassicRules rules, ClassicCursor& cursor);
  void Read(const SourceLine& line) override;

 private:
  Writer& writer_;
  ClassicRules rules_;
  ClassicCursor& cursor_;
  std::string diameter_text_;
  std::string tool_text_;
  int ordinal_ = 1;
  bool body_ = false;  // from the "%" line on
  std::vector<double> diameters_;  // Drawing: the k-th diameter read is entry k
  int tool_ = 0;                   // Drawing: the tool number read last
};

}  // namespace velkaro
