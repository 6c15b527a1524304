// A list of operations, for tests and for work on a whole program (preview, ordering).
#pragma once

#include <string>
#include <vector>

#include "ops/operations.h"

namespace velkaro {

// One operation as recorded: its kind, its text (a comment, the diameter or tool text), its
// integer (an ordinal, a tool number, an arc's turn: 2 clockwise, 3 counter-clockwise, an
// indent) and its numbers' values in the order they were given:
//   Drill: x y [diameter]   Travel, Cut: x y   Arc: x y r, centre x y [through x y]
//   Circle: centre x y, r, top x y, right x y, bottom x y, left x y
struct RecordedOperation {
  OperationKind kind = OperationKind::Begin;
  std::string text;
  int integer = 0;
  std::vector<Extended> values;

  // One line for test expectations: "drill 12.7 25.4", "arc 3 1 2 r 5", "tool T01".
  std::string Describe() const;
  friend bool operator==(const RecordedOperation&, const RecordedOperation&) = default;
};

class RecordingWriter final : public Writer {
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

  const std::vector<RecordedOperation>& operations() const { return operations_; }
  // Describe() of every operation, in order.
  std::vector<std::string> Described() const;

 private:
  RecordedOperation& Add(OperationKind kind);
  std::vector<RecordedOperation> operations_;
};

}  // namespace velkaro
