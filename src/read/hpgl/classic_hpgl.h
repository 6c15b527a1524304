// The classic reading of an HPGL plot.
#pragma once

#include "read/classic_scan.h"
#include "read/reader.h"

namespace velkaro {

// Reads a line-oriented HPGL subset through single characters: "A" (coordinates follow), ","
// (the Y value follows), ";", "D" (pen down) and "U" (pen up). Coordinates are plotter units,
// written in millimetres at 0.0249936 mm per unit.
//
// The Y text runs from after the last "," to the end of the line less its last character (the
// terminator); under Program rules it ends before the last ";" seen at a scanned position, in
// this or an earlier line. The X text runs from after the last "A" to before the last ",".
//
// Program rules: the last "D" or "U" of a line sets the pen; a line with an "A" moves there,
// cutting with the pen down and travelling with it up; then a "D" plunges and a "U" lifts, in
// that order. Drawing rules: a "D" anywhere sets the pen down, else a "U" up; every line moves
// to the current texts, cutting with the pen down and travelling with it up.
class ClassicHpglReader final : public DirectReader<ClassicHpglReader> {
 public:
  ClassicHpglReader(Writer& writer, ClassicRules rules, ClassicCursor& cursor);
  void Read(const SourceLine& line) override;

 private:
  Writer& writer_;
  ClassicRules rules_;
  ClassicCursor& cursor_;
  long long semicolon_position_ = 0;  // Program: the last ";" found, in any line
  bool pen_down_ = false;
};

}  // namespace velkaro
