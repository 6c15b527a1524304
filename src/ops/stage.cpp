#include "ops/stage.h"

namespace velkaro {

namespace {

// Entry::flags: the optional parts of an operation that are present.
constexpr std::uint8_t kHasTool = 1;      // Announce: DrillComment::tool
constexpr std::uint8_t kHasNumber = 2;    // ChangeTool: ToolChange::number
constexpr std::uint8_t kHasDiameter = 4;  // Drill: DrillHit::diameter
constexpr std::uint8_t kHasThrough = 8;   // Arc: Arc::through
constexpr std::uint8_t kClockwise = 16;   // Arc: Turn::Clockwise
constexpr std::uint8_t kHasMill = 32;     // Drill: DrillHit::mill

}  // namespace

HeldOperations::Entry& HeldOperations::Add(OperationKind kind) {
  Entry& e = entries_.emplace_back();
  e.kind = kind;
  e.first_number = static_cast<std::uint32_t>(numbers_.size());
  return e;
}

std::uint32_t HeldOperations::KeepText(std::string_view text) {
  const auto at = static_cast<std::uint32_t>(text_.size());
  text_.append(text);
  return at;
}

void HeldOperations::Keep(const Number& n) {
  HeldNumber& held = numbers_.emplace_back();
  if (n.written()) {
    held.text_at = KeepText(n.text());
    held.text_size = static_cast<std::uint32_t>(n.text().size());
  } else {
    held.value = n.value();
  }
}

Number HeldOperations::NumberAt(std::size_t k) const {
  const HeldNumber& held = numbers_[k];
  if (held.text_size == 0) return Number::Of(held.value);
  return Number::Written({text_.data() + held.text_at, held.text_size});
}

void HeldOperations::Begin() {
  Add(OperationKind::Begin);
}

void HeldOperations::End() {
  Add(OperationKind::End);
}

void HeldOperations::Comment(std::string_view text) {
  Entry& e = Add(OperationKind::Comment);
  e.text_at = KeepText(text);
  e.text_size = static_cast<std::uint32_t>(text.size());
}

void HeldOperations::Announce(const DrillComment& drill) {
  Entry& e = Add(OperationKind::Announce);
  e.integer = drill.ordinal;
  if (drill.tool) {
    e.flags |= kHasTool;
    e.tool = *drill.tool;
  }
  e.text_at = KeepText(drill.diameter_text);
  e.text_size = static_cast<std::uint32_t>(drill.diameter_text.size());
}

void HeldOperations::ChangeTool(const ToolChange& change) {
  Entry& e = Add(OperationKind::ChangeTool);
  if (change.number) {
    e.flags |= kHasNumber;
    e.integer = *change.number;
  }
  e.text_at = KeepText(change.tool_text);
  e.text_size = static_cast<std::uint32_t>(change.tool_text.size());
}

void HeldOperations::Drill(const DrillHit& hit) {
  Entry& e = Add(OperationKind::Drill);
  Keep(hit.at);
  if (hit.diameter) {
    e.flags |= kHasDiameter;
    Keep(*hit.diameter);
  }
  if (hit.mill) {
    e.flags |= kHasMill;
    Keep(*hit.mill);
  }
}

void HeldOperations::TravelTo(const Travel& travel) {
  Add(OperationKind::Travel).integer = travel.indent;
  Keep(travel.to);
}

void HeldOperations::Plunge() {
  Add(OperationKind::Plunge);
}

void HeldOperations::Lift() {
  Add(OperationKind::Lift);
}

void HeldOperations::CutTo(const Cut& cut) {
  Add(OperationKind::Cut);
  Keep(cut.to);
}

void HeldOperations::ArcTo(const Arc& arc) {
  Entry& e = Add(OperationKind::Arc);
  if (arc.turn == Turn::Clockwise) e.flags |= kClockwise;
  Keep(arc.to);
  Keep(arc.radius);
  Keep(arc.centre);
  if (arc.through) {
    e.flags |= kHasThrough;
    Keep(*arc.through);
  }
}

void HeldOperations::CutCircle(const FullCircle& circle) {
  Add(OperationKind::Circle);
  Keep(circle.centre);
  Keep(circle.radius);
  Keep(circle.top);
  Keep(circle.right);
  Keep(circle.bottom);
  Keep(circle.left);
}

std::optional<Point> HeldOperations::EndPoint(std::size_t i) const {
  const Entry& e = entries_[i];
  switch (e.kind) {
    case OperationKind::Drill:
    case OperationKind::Travel:
    case OperationKind::Cut:
    case OperationKind::Arc:
      return PointAt(e.first_number);
    case OperationKind::Circle:
      return PointAt(e.first_number + 3);  // top
    default:
      return std::nullopt;
  }
}

void HeldOperations::Replay(std::size_t i, Writer& writer) const {
  const Entry& e = entries_[i];
  const std::size_t k = e.first_number;
  switch (e.kind) {
    case OperationKind::Begin:
      return writer.Begin();
    case OperationKind::End:
      return writer.End();
    case OperationKind::Comment:
      return writer.Comment(TextOf(e));
    case OperationKind::Announce: {
      DrillComment drill{e.integer, TextOf(e)};
      if (e.flags & kHasTool) drill.tool = e.tool;
      return writer.Announce(drill);
    }
    case OperationKind::ChangeTool: {
      ToolChange change{TextOf(e), std::nullopt};
      if (e.flags & kHasNumber) change.number = e.integer;
      return writer.ChangeTool(change);
    }
    case OperationKind::Drill: {
      DrillHit hit{PointAt(k), std::nullopt};
      if (e.flags & kHasDiameter) hit.diameter = NumberAt(k + 2);
      if (e.flags & kHasMill) hit.mill = NumberAt(k + 2 + ((e.flags & kHasDiameter) ? 1 : 0));
      return writer.Drill(hit);
    }
    case OperationKind::Travel:
      return writer.TravelTo({PointAt(k), e.integer});
    case OperationKind::Plunge:
      return writer.Plunge();
    case OperationKind::Lift:
      return writer.Lift();
    case OperationKind::Cut:
      return writer.CutTo({PointAt(k)});
    case OperationKind::Arc: {
      Arc arc{(e.flags & kClockwise) ? Turn::Clockwise : Turn::CounterClockwise, PointAt(k),
              NumberAt(k + 2), PointAt(k + 3), std::nullopt};
      if (e.flags & kHasThrough) arc.through = PointAt(k + 5);
      return writer.ArcTo(arc);
    }
    case OperationKind::Circle:
      return writer.CutCircle({PointAt(k), NumberAt(k + 2), PointAt(k + 3), PointAt(k + 5),
                               PointAt(k + 7), PointAt(k + 9)});
  }
}

void HeldOperations::ReplayAll(Writer& writer) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) Replay(i, writer);
}

void HeldOperations::clear() {
  entries_.clear();
  numbers_.clear();
  text_.clear();
}

StageChain::StageChain(Writer& last, std::span<const MakeStage> stages, FindingSink& findings)
    : first_(&last) {
  // Made from the writer backwards, so that each stage is given the one after it.
  stages_.reserve(stages.size());
  for (std::size_t k = stages.size(); k-- > 0;) {
    stages_.push_back(stages[k](*first_, findings));
    first_ = stages_.back().get();
  }
}

}  // namespace velkaro
