// The classic reading of an HPGL plot.
#pragma once

#include "read/classic_scan.h"
#include "read/hpgl/hpgl_rules.h"
#include "read/reader.h"

namespace velkaro {

// Reads a line-oriented HPGL subset through single characters: "A" (coordinates follow), ","
// (the Y value follows), ";", "D" (pen down) and "U" (pen up). Coordinates are plotter units,
// written in millimetres at 0.0249936 mm per unit.
//
// The texts and the pen are the classic scans' (hpgl::ClassicScan, which the check follows too).
// Program rules: a line with an "A" moves there, cutting with the pen down and travelling with
// it up; then a "D" plunges and a "U" lifts, in that order. Drawing rules: every line moves to
// the current texts, cutting with the pen down and travelling with it up.
class ClassicHpglReader final : public DirectReader<ClassicHpglReader> {
 public:
  ClassicHpglReader(Writer& writer, ClassicRules rules, ClassicCursor& cursor);
  void Read(const SourceLine& line) override;

 private:
  template <ClassicRules kRules>
  void ReadBy(std::string_view line);

  Writer& writer_;
  ClassicRules rules_;
  ClassicCursor& cursor_;
  hpgl::ClassicScan scan_;
};

}  // namespace velkaro
