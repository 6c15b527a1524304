// Stages: what stands between a reading and its writer. A stage takes operations and gives
// operations (ordered, offset, mirrored, ...) to the next writer, which may be another stage;
// the rest of a conversion does not know it is there.
//
//   reader ──► stage ──► stage ──► writer
//
// A stage derives from ForwardingWriter and overrides only the calls it changes. A stage that
// needs a whole group before it can give anything (all the holes of one tool, all the contours
// of a drawing) keeps them in HeldOperations, which owns copies of their texts, and replays
// them in its own order when the group is complete, while every other operation streams on.
// Operations reach a stage as they reach a writer: their texts live for the call only. A
// conversion that stops at an error never calls End, so what a stage holds then is not written
// (--keep-partial keeps what reached the writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/findings.h"
#include "ops/operations.h"

namespace velkaro {

// Hands every operation to the next writer unchanged: the base of every stage.
class ForwardingWriter : public Writer {
 public:
  explicit ForwardingWriter(Writer& next) : next_(next) {}

  void Begin() override { next_.Begin(); }
  void End() override { next_.End(); }
  void Comment(std::string_view text) override { next_.Comment(text); }
  void Announce(const DrillComment& drill) override { next_.Announce(drill); }
  void ChangeTool(const ToolChange& change) override { next_.ChangeTool(change); }
  void Drill(const DrillHit& hit) override { next_.Drill(hit); }
  void TravelTo(const Travel& travel) override { next_.TravelTo(travel); }
  void Plunge() override { next_.Plunge(); }
  void Lift() override { next_.Lift(); }
  void CutTo(const Cut& cut) override { next_.CutTo(cut); }
  void ArcTo(const Arc& arc) override { next_.ArcTo(arc); }
  void CutCircle(const FullCircle& circle) override { next_.CutCircle(circle); }
  void PlungeDepth(std::optional<Extended> z) override { next_.PlungeDepth(z); }

 protected:
  Writer& next() const { return next_; }

 private:
  Writer& next_;
};

// A stage that holds a drawing's strokes to give them on changed: every operation that is no
// part of a stroke first gives on what is held (Flush), then itself, where the source has it.
class StrokeHoldingWriter : public ForwardingWriter {
 public:
  using ForwardingWriter::ForwardingWriter;

  void End() override {
    Flush();
    next().End();
  }
  void Comment(std::string_view text) override {
    Flush();
    next().Comment(text);
  }
  void Announce(const DrillComment& drill) override {
    Flush();
    next().Announce(drill);
  }
  void ChangeTool(const ToolChange& change) override {
    Flush();
    next().ChangeTool(change);
  }
  void Drill(const DrillHit& hit) override {
    Flush();
    next().Drill(hit);
  }

 protected:
  // Gives on, changed, the strokes held so far.
  virtual void Flush() = 0;
};

// Takes every operation and writes nothing: for a check, which reports findings only.
class NullWriter final : public Writer {
 public:
  void Begin() override {}
  void End() override {}
  void Comment(std::string_view) override {}
  void Announce(const DrillComment&) override {}
  void ChangeTool(const ToolChange&) override {}
  void Drill(const DrillHit&) override {}
  void TravelTo(const Travel&) override {}
  void Plunge() override {}
  void Lift() override {}
  void CutTo(const Cut&) override {}
  void ArcTo(const Arc&) override {}
  void CutCircle(const FullCircle&) override {}
};

// Operations kept, each with its own copy of its texts, until a stage gives them on. Written
// numbers keep their texts, so that operations given on in the order they came write the very
// bytes they would have written unheld. Holds any number of operations; memory is the only
// limit.
class HeldOperations final : public Writer {
 public:
  void Begin() override;
  void End() override;
  void Comment(std::string_view text) override;
  void Announce(const DrillComment& drill) override;
  void ChangeTool(const ToolChange& change) override;
  void Drill(const DrillHit& hit) override;
  void TravelTo(const Travel& travel) override;
  void Plunge() override;
  void Lift() override;
  void CutTo(const Cut& cut) override;
  void ArcTo(const Arc& arc) override;
  void CutCircle(const FullCircle& circle) override;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  OperationKind kind(std::size_t i) const { return entries_[i].kind; }
  // Where operation i leaves the tool, for the operations that move it in the plane (Drill,
  // Travel, Cut, Arc: their end; Circle: its top, where it starts and ends); none for others.
  std::optional<Point> EndPoint(std::size_t i) const;

  // Gives operation i to `writer` as it came.
  void Replay(std::size_t i, Writer& writer) const;
  // Gives every operation to `writer` in the order held.
  void ReplayAll(Writer& writer) const;
  // Forgets every operation.
  void clear();

 private:
  // A number as held: its value, or the span of its text in text_.
  struct HeldNumber {
    Extended value = 0;
    std::uint32_t text_at = 0;
    std::uint32_t text_size = 0;  // 0 for a plain value
  };
  struct Entry {
    OperationKind kind;
    std::uint8_t flags = 0;  // which optional parts are present, by operation
    int integer = 0;         // ordinal, tool number, indent or turn
    int tool = 0;            // an announced drill's tool
    std::uint32_t text_at = 0, text_size = 0;
    std::uint32_t first_number = 0;  // in numbers_
  };

  Entry& Add(OperationKind kind);
  void Keep(const Number& n);
  void Keep(const Point& p) {
    Keep(p.x);
    Keep(p.y);
  }
  std::uint32_t KeepText(std::string_view text);
  Number NumberAt(std::size_t k) const;
  Point PointAt(std::size_t k) const { return {NumberAt(k), NumberAt(k + 1)}; }
  std::string_view TextOf(const Entry& e) const { return {text_.data() + e.text_at, e.text_size}; }

  std::vector<Entry> entries_;
  std::vector<HeldNumber> numbers_;
  std::string text_;
};

// Makes a stage that hands its operations to `next` and may report findings. A conversion
// chains the stages its settings ask for, then those its caller adds.
using MakeStage = std::function<std::unique_ptr<Writer>(Writer& next, FindingSink& findings)>;

// A chain of stages in front of a writer: first() is where a reading's operations go; with no
// stages it is the writer itself, so that a conversion without stages costs nothing more.
class StageChain {
 public:
  // `stages` in order from the reading towards `last`.
  StageChain(Writer& last, std::span<const MakeStage> stages, FindingSink& findings);
  Writer& first() const { return *first_; }

 private:
  std::vector<std::unique_ptr<Writer>> stages_;
  Writer* first_;
};

}  // namespace velkaro
