#include "write/recording_writer.h"

namespace velkaro {

namespace {
void Push(std::vector<Extended>& values, const Point& p) {
  values.push_back(p.x.value());
  values.push_back(p.y.value());
}
}  // namespace

RecordedOperation& RecordingWriter::Add(OperationKind kind) {
  operations_.emplace_back();
  operations_.back().kind = kind;
  return operations_.back();
}

void RecordingWriter::Begin() {
  Add(OperationKind::Begin);
}
void RecordingWriter::End() {
  Add(OperationKind::End);
}
void RecordingWriter::Comment(std::string_view text) {
  Add(OperationKind::Comment).text = text;
}

void RecordingWriter::Announce(const DrillComment& drill) {
  RecordedOperation& op = Add(OperationKind::Announce);
  op.text = drill.diameter_text;
  op.integer = drill.ordinal;
}

void RecordingWriter::ChangeTool(const ToolChange& change) {
  RecordedOperation& op = Add(OperationKind::ChangeTool);
  op.text = change.tool_text;
  op.integer = change.number.value_or(0);
}

void RecordingWriter::Drill(const DrillHit& hit) {
  RecordedOperation& op = Add(OperationKind::Drill);
  Push(op.values, hit.at);
  if (hit.diameter) op.values.push_back(hit.diameter->value());
}

void RecordingWriter::TravelTo(const Travel& travel) {
  RecordedOperation& op = Add(OperationKind::Travel);
  Push(op.values, travel.to);
  op.integer = travel.indent;
}

void RecordingWriter::Plunge() {
  Add(OperationKind::Plunge);
}
void RecordingWriter::Lift() {
  Add(OperationKind::Lift);
}

void RecordingWriter::CutTo(const Cut& cut) {
  Push(Add(OperationKind::Cut).values, cut.to);
}

void RecordingWriter::ArcTo(const Arc& arc) {
  RecordedOperation& op = Add(OperationKind::Arc);
  op.integer = arc.turn == Turn::Clockwise ? 2 : 3;
  Push(op.values, arc.to);
  op.values.push_back(arc.radius.value());
  Push(op.values, arc.centre);
  if (arc.through) Push(op.values, *arc.through);
}

void RecordingWriter::CutCircle(const FullCircle& circle) {
  RecordedOperation& op = Add(OperationKind::Circle);
  Push(op.values, circle.centre);
  op.values.push_back(circle.radius.value());
  for (const Point* p : {&circle.top, &circle.right, &circle.bottom, &circle.left})
    Push(op.values, *p);
}

std::vector<std::string> RecordingWriter::Described() const {
  std::vector<std::string> lines;
  lines.reserve(operations_.size());
  for (const RecordedOperation& op : operations_) lines.push_back(op.Describe());
  return lines;
}

std::string RecordedOperation::Describe() const {
  static constexpr const char* kNames[] = {"begin", "end",   "comment", "announce",
                                           "tool",  "drill", "travel",  "plunge",
                                           "lift",  "cut",   "arc",     "circle"};
  std::string line = kNames[static_cast<int>(kind)];
  if (kind == OperationKind::Arc || kind == OperationKind::Announce) {
    line += ' ';
    line += FormatInteger(integer);
  }
  if (!text.empty()) {
    line += ' ';
    line += text;
  }
  for (const Extended v : values) {
    line += ' ';
    line += FormatNumber(v);
  }
  return line;
}

}  // namespace velkaro
