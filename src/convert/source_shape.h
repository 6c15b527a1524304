// Sources that are not what they say, whatever reads them: an empty one, one that is mostly
// binary data, one that ends before its end, and a conversion that cuts nothing. Findings beside
// every reading of a kind, told from a source's first kilobytes and last lines and from the
// output, never from a reader's state.
#pragma once

#include <cstddef>
#include <string>

#include "convert/kinds.h"
#include "core/line_reader.h"
#include "core/lines.h"
#include "ops/findings.h"
#include "read/reader.h"

namespace velkaro {

enum class ShapeFinding {
  Empty,
  Binary,
  DrillUnended,
  DrawingUnended,
  SectionUnclosed,
  PlotUnended,
  CutsNothing
};
inline constexpr FindingTable<ShapeFinding, 7> kShapeFindings{{
    {ShapeFinding::Empty,
     {"source.empty", Severity::Warning,
      "the file is empty, or holds only blanks: nothing to read"}},
    {ShapeFinding::Binary,
     {"source.binary", Severity::Warning,
      "the file is mostly binary data (control bytes in its first kilobytes), not a text of its "
      "kind: it may be another kind of file, or damaged"}},
    {ShapeFinding::DrillUnended,
     {"source.drill-unended", Severity::Warning,
      "the drill file ends without M30 or M00 after its holes: it may be cut short"}},
    {ShapeFinding::DrawingUnended,
     {"source.drawing-unended", Severity::Warning,
      "the drawing ends without EOF: it may be cut short, inside its entities"}},
    {ShapeFinding::SectionUnclosed,
     {"source.section-unclosed", Severity::Warning,
      "the drawing's last section (ENTITIES, ...) is not closed by ENDSEC before EOF: it may be "
      "cut short"}},
    {ShapeFinding::PlotUnended,
     {"source.plot-unended", Severity::Warning,
      "the plot ends inside an instruction or its data (no \";\" or label end after it): it may "
      "be cut short"}},
    {ShapeFinding::CutsNothing,
     {"source.cuts-nothing", Severity::Danger,
      "the conversion cuts nothing: no hole and no cut came of the file"}},
}};

// What a source's windows show of its shape, seen window by window before its lines are read:
// the first kilobytes of its text (whether any is not blank, how many control bytes), and its
// last lines that are not blank.
class SourceShape {
 public:
  explicit SourceShape(SourceKind kind) : kind_(kind) {}

  void See(const LineWindow& window);
  // Once the source is read whole, each finding its shape raises, at its line; `cuts` tells
  // whether the output holds a hole or a cut.
  void Report(const LineReader& source, bool cuts, FindingSink& findings) const;
  // Whether any line seen is not blank.
  bool any_text() const { return any_text_; }

 private:
  struct Tail {
    std::size_t line = 0;
    std::string text;  // blanks around it trimmed
  };
  SourceKind kind_;
  std::size_t head_bytes_ = 0;  // of the first kilobytes looked at
  std::size_t control_bytes_ = 0;
  std::size_t first_control_line_ = 0;
  bool any_text_ = false;
  Tail tail_[4];  // the last lines that are not blank, the last at [count_ - 1]
  std::size_t count_ = 0;
};

// Whether the lines of a program or a drawing written hold a hole or a cut: a G-code feed move
// (G1 with X, Y or Z: the plunge every writer makes to cut or drill, or a cut) or an arc, a
// drawing's LINE or CIRCLE.
bool OutputCuts(const LineList& output);

// A Reader that shows each window to a SourceShape first.
class ShapedReader final : public Reader {
 public:
  ShapedReader(Reader& reader, SourceShape& shape) : reader_(reader), shape_(shape) {}
  void Read(const SourceLine& line) override { reader_.Read(line); }
  void ReadWindow(const LineWindow& window) override {
    shape_.See(window);
    reader_.ReadWindow(window);
  }
  void Finish() override { reader_.Finish(); }

 private:
  Reader& reader_;
  SourceShape& shape_;
};

}  // namespace velkaro
