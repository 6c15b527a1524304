// Stages between a reading and its writer, and the proof that stages and readings plug in: a
// stage and a reading written here, in a few lines each, run through the conversion the window
// and the command line use, without anything outside this file knowing of them.
#include "ops/stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/machining.h"
#include "core/error.h"
#include "program_sources.h"
#include "test_support.h"
#include "write/recording_writer.h"

namespace velkaro {
namespace {

using testing::Lines;
using testing::ListOf;
using V = std::vector<std::string>;

// A toy format: "hole X Y", "cut X Y" (plunging first where the tool is up), "arc X Y CX CY"
// (counter-clockwise about the centre), "circle CX CY R"; every number in millimetres.
class ToyReader final : public Reader {
 public:
  explicit ToyReader(Writer& writer) : writer_(writer) {}

  void Read(const SourceLine& line) override {
    std::vector<Extended> v;
    const std::string_view text = line.text;
    for (std::size_t at = text.find(' '); at != std::string_view::npos;) {
      const std::size_t next = text.find(' ', at + 1);
      v.push_back(ParseNumber(text.substr(at + 1, next - at - 1)));
      at = next;
    }
    auto point = [&](std::size_t k) { return Point{Number::Of(v[k]), Number::Of(v[k + 1])}; };
    if (text.starts_with("hole")) {
      writer_.Drill({point(0), std::nullopt});
      return;
    }
    if (!down_) {
      writer_.Plunge();
      down_ = true;
    }
    if (text.starts_with("cut")) {
      writer_.CutTo({point(0)});
    } else if (text.starts_with("arc")) {
      const Extended r = std::hypot(v[0] - v[2], v[1] - v[3]);
      writer_.ArcTo({Turn::CounterClockwise, point(0), Number::Of(r), point(2), std::nullopt});
    } else if (text.starts_with("circle")) {
      const Extended cx = v[0], cy = v[1], r = v[2];
      auto at = [](Extended x, Extended y) { return Point{Number::Of(x), Number::Of(y)}; };
      writer_.CutCircle({at(cx, cy), Number::Of(r), at(cx, cy + r), at(cx + r, cy), at(cx, cy - r),
                         at(cx - r, cy)});
    }
  }
  void Finish() override {
    if (down_) writer_.Lift();
  }

 private:
  Writer& writer_;
  bool down_ = false;
};

std::unique_ptr<Reader> MakeToy(Writer& writer, FindingSink&, ReaderLink&) {
  return std::make_unique<ToyReader>(writer);
}

constexpr Reading kToyReading{"toy", MakeToy, nullptr};

// A toy stage: X mirrored about x = 0, as a board's back side is drilled. A mirrored arc turns
// the other way round.
class MirrorX final : public ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;

  void Drill(const DrillHit& hit) override { next().Drill({Mirrored(hit.at), hit.diameter}); }
  void TravelTo(const Travel& travel) override {
    next().TravelTo({Mirrored(travel.to), travel.indent});
  }
  void CutTo(const Cut& cut) override { next().CutTo({Mirrored(cut.to)}); }
  void ArcTo(const Arc& arc) override {
    Arc mirrored = arc;
    mirrored.turn = arc.turn == Turn::Clockwise ? Turn::CounterClockwise : Turn::Clockwise;
    mirrored.to = Mirrored(arc.to);
    mirrored.centre = Mirrored(arc.centre);
    if (arc.through) mirrored.through = Mirrored(*arc.through);
    next().ArcTo(mirrored);
  }

 private:
  static Point Mirrored(const Point& p) { return {Number::Of(-p.x.value()), p.y}; }
};

MachiningOptions Mirroring() {
  MachiningOptions machining;
  machining.stages.push_back(
      [](Writer& next, FindingSink&) { return std::make_unique<MirrorX>(next); });
  return machining;
}

std::vector<std::string> ToyProgram(const LineList& source, Controller controller,
                                    const MachiningOptions& machining) {
  LineList program;
  LineReader reader(source);
  NoFindings findings;
  // A drawing's kind: its program returns home after the stages, untouched by them.
  WriteProgram(SourceKind::Dxf, kToyReading, reader, GcodeFields{}, program, findings, {},
               controller, {}, machining);
  return Lines(program);
}

TEST(Stages, AToyStageAndAToyReadingPlugIn) {
  const LineList source = ListOf({"hole 1.5 2", "cut 3 4", "arc 5 6 5 4"});
  EXPECT_EQ(ToyProgram(source, Controller::Mach3, {}),
            (V{"%", "G90", "M3 S8000", "G1 F1000", "G0 X1.5 Y2", "G0 Z0.05", "G1 Z-2", "G0 Z2",
               "G1 Z-2", "G1 X3 Y4", "G3 X5 Y6 R2", "G0 Z2", "G0 Z2", "G0 X0 Y0", "M5", "M30"}));
  EXPECT_EQ(ToyProgram(source, Controller::Mach3, Mirroring()),
            (V{"%", "G90", "M3 S8000", "G1 F1000", "G0 X-1.5 Y2", "G0 Z0.05", "G1 Z-2", "G0 Z2",
               "G1 Z-2", "G1 X-3 Y4", "G2 X-5 Y6 R2", "G0 Z2", "G0 Z2", "G0 X0 Y0", "M5", "M30"}));
  // LinuxCNC states the centre: mirrored, it lies to the left of the arc's start.
  const V linuxcnc = ToyProgram(source, Controller::LinuxCnc, Mirroring());
  EXPECT_NE(std::find(linuxcnc.begin(), linuxcnc.end(), "G2 X-5 Y6 I-2 J0"), linuxcnc.end());
}

// Holds every hole of a group of holes (a run between other operations) and gives them on in
// the reverse order when the run ends: a stage that needs a whole group before it gives any.
class ReverseHoles final : public ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;

  void Drill(const DrillHit& hit) override { held_.Drill(hit); }
  void ChangeTool(const ToolChange& change) override {
    Flush();
    next().ChangeTool(change);
  }
  void Announce(const DrillComment& drill) override {
    Flush();
    next().Announce(drill);
  }
  void End() override {
    Flush();
    next().End();
  }

 private:
  void Flush() {
    for (std::size_t i = held_.size(); i-- > 0;) held_.Replay(i, next());
    held_.clear();
  }
  HeldOperations held_;
};

TEST(Stages, AHoldingStageGivesItsGroupOnWhenItIsComplete) {
  // Written numbers keep their texts through the hold: the classic reading's "1.5" stays so.
  const LineList source = ListOf({"M48", "T1C0.8", "%", "T1", "X1500Y2000", "X3000Y4000", "T2",
                                  "X5000Y6000", "X7000Y8000", "M30"});
  auto program = [&](const MachiningOptions& machining) {
    LineList out;
    LineReader reader(source);
    NoFindings findings;
    WriteProgram(SourceKind::Excellon, DefaultReading(SourceKind::Excellon), reader, GcodeFields{},
                 out, findings, {}, Controller::Mach3, {}, machining);
    V holes;
    for (const std::string& line : Lines(out))
      if (line.starts_with("G0 X") || line.starts_with("M6")) holes.push_back(line);
    return holes;
  };
  MachiningOptions reversing;
  reversing.stages.push_back(
      [](Writer& next, FindingSink&) { return std::make_unique<ReverseHoles>(next); });
  EXPECT_EQ(program({}), (V{"M6 T1", "G0 X1.5 Y2", "G0 X3 Y4", "M6 T2", "G0 X5 Y6", "G0 X7 Y8"}));
  EXPECT_EQ(program(reversing),
            (V{"M6 T1", "G0 X3 Y4", "G0 X1.5 Y2", "M6 T2", "G0 X7 Y8", "G0 X5 Y6"}));
}

// Holds everything until the end, then gives it all on in order.
class HoldAll final : public ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;
  void Begin() override { held_.Begin(); }
  void Comment(std::string_view text) override { held_.Comment(text); }
  void Announce(const DrillComment& drill) override { held_.Announce(drill); }
  void ChangeTool(const ToolChange& change) override { held_.ChangeTool(change); }
  void Drill(const DrillHit& hit) override { held_.Drill(hit); }
  void TravelTo(const Travel& travel) override { held_.TravelTo(travel); }
  void Plunge() override { held_.Plunge(); }
  void Lift() override { held_.Lift(); }
  void CutTo(const Cut& cut) override { held_.CutTo(cut); }
  void ArcTo(const Arc& arc) override { held_.ArcTo(arc); }
  void CutCircle(const FullCircle& circle) override { held_.CutCircle(circle); }
  void End() override {
    held_.ReplayAll(next());
    next().End();
  }

 private:
  HeldOperations held_;
};

// Every operation of every reading, held and given on in order, writes the bytes it writes
// unheld, for every controller: nothing of an operation is lost in the hold.
TEST(Stages, HeldOperationsGiveOnEveryOperationExactly) {
  MachiningOptions holding;
  holding.stages.push_back(
      [](Writer& next, FindingSink&) { return std::make_unique<HoldAll>(next); });
  std::size_t compared = 0;
  for (const testing::ProgramSource& source : testing::OwnSources()) {
    for (const ControllerInfo& controller : kControllers) {
      for (const Reading& reading : KindInfoOf(source.kind)->readings) {
        auto program = [&](const MachiningOptions& machining) {
          LineList out;
          LineReader reader(source.lines);
          NoFindings findings;
          GcodeFields fields;
          fields.zdown = DefaultZdown(source.kind);
          try {
            WriteProgram(source.kind, reading, reader, fields, out, findings, {},
                         controller.controller, {}, machining);
          } catch (const Error&) {
            return V{"(stopped)"};  // a held stage gives nothing of a conversion that stops
          }
          return Lines(out);
        };
        const V unheld = program({});
        if (unheld == V{"(stopped)"}) continue;
        EXPECT_EQ(program(holding), unheld)
            << source.name << ", " << controller.name << ", " << reading.name;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 20u);
}

TEST(Stages, AChainWithoutStagesIsItsWriter) {
  RecordingWriter writer;
  NoFindings findings;
  const StageChain none(writer, {}, findings);
  EXPECT_EQ(&none.first(), &writer);
  const MakeStage mirror = [](Writer& next, FindingSink&) {
    return std::make_unique<MirrorX>(next);
  };
  const MakeStage twice[] = {mirror, mirror};
  const StageChain chain(writer, twice, findings);
  chain.first().Drill({{Number::Of(2), Number::Of(3)}, std::nullopt});
  EXPECT_EQ(writer.Described(), V{"drill 2 3"});  // mirrored twice: where it was
}

}  // namespace
}  // namespace velkaro
