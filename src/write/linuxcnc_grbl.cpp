#include "write/linuxcnc_grbl.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/numbers.h"
#include "write/milled_hole.h"
#include "write/peck.h"

namespace velkaro {

namespace {

// GRBL keeps at most 79 characters of a line (its default build's line buffer).
constexpr std::size_t kGrblLineLimit = 80;

// An arc of a smaller radius is written as a straight cut to its end: LinuxCNC refuses arcs
// under about 0.0013 mm (it takes them for a zero radius), and no cutter tells them from a line.
constexpr Extended kSmallestArcRadius = 0.002L;

constexpr std::string_view kDwell = "G4 P2";

// The tool's number: the reading's, or the digits its text starts with (at most 9).
std::optional<int> ToolNumber(const ToolChange& change) {
  if (change.number) return change.number;
  const std::string_view text = change.tool_text;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  return static_cast<int>(ParseInteger(text.substr(0, digits)));
}

// A source's byte as a comment may hold it.
char CommentChar(char c) {
  const bool printable = c >= ' ' && c <= '~';
  const bool refused = c == '(' || c == ')' || c == '!' || c == '?' || c == '~';
  return printable && !refused ? c : '_';
}

}  // namespace

LinuxCncGrblWriter::LinuxCncGrblWriter(LineList& output, const GcodeFields& fields,
                                       Controller controller)
    : out_(output),
      fields_(fields),
      controller_(controller),
      decimals_(controller == Controller::Grbl ? 4 : 6) {}

template <typename... Pieces>
void LinuxCncGrblWriter::Line(const Pieces&... pieces) {
  if (controller_ == Controller::Grbl) {
    const std::size_t size = (std::string_view(pieces).size() + ...);
    if (size >= kGrblLineLimit) throw Error(messages::kGrblLineTooLong);
  }
  out_.Append(pieces...);
}

void LinuxCncGrblWriter::CommentLine(std::string_view prefix, std::string_view text) {
  const std::size_t frame = 2 + prefix.size();
  const std::size_t room = frame < kGrblLineLimit - 1 ? kGrblLineLimit - 1 - frame : 0;
  comment_.assign(text.substr(0, std::min(text.size(), room)));
  std::transform(comment_.begin(), comment_.end(), comment_.begin(), CommentChar);
  Line("(", prefix, comment_, ")");
}

std::string_view LinuxCncGrblWriter::Text(Extended value, std::size_t room, Extended& written) {
  rooms_[room] = FormatPlain(value, decimals_, written);
  return rooms_[room].view();
}

std::string_view LinuxCncGrblWriter::Text(const Number& number, std::size_t room, Standing& at) {
  if (number.written() && FormatPlainText(number.text(), decimals_, rooms_[room], at.digits)) {
    at.pending = true;
    return rooms_[room].view();
  }
  at.pending = false;
  return Text(number.value(), room, at.value);
}

LinuxCncGrblWriter::Texts LinuxCncGrblWriter::MoveTo(const Point& to, std::size_t room) {
  return {Text(to.x, room, x_), Text(to.y, room + 1, y_)};
}

void LinuxCncGrblWriter::StartSpindle() {
  Line("M3 S", fields_.spindle);
  Line(kDwell);
}

void LinuxCncGrblWriter::Begin() {
  Line("G21 G90 G17 G94 G91.1");
  StartSpindle();
  Line("G1 F", fields_.feed);
}

void LinuxCncGrblWriter::End() {
  unload_.reset();  // a closing T0: nothing to load
  Line("M5");
  Line("M30");
}

void LinuxCncGrblWriter::Comment(std::string_view text) {
  FlushUnload();
  CommentLine({}, text);
}

void LinuxCncGrblWriter::Announce(const DrillComment& drill) {
  FlushUnload();
  if (drill.tool) diameters_[*drill.tool] = std::string(drill.diameter_text);
  CommentLine("Drill " + std::string(FormatInteger(drill.ordinal).view()) + ": diameter ",
              drill.diameter_text);
}

void LinuxCncGrblWriter::ChangeTool(const ToolChange& change) {
  const std::optional<int> number = ToolNumber(change);
  // T0 unloads the tool: where no hole or cut follows it (the usual close of a drill file), the
  // operator has nothing to change, so its pause waits for the next operation.
  FlushUnload();
  if (number == 0) {
    unload_ = std::string(change.tool_text);
    return;
  }
  WriteChange(change, number);
}

void LinuxCncGrblWriter::FlushUnload() {
  if (!unload_) return;
  const std::string text = std::move(*unload_);
  unload_.reset();
  WriteChange({text, 0}, 0);
}

void LinuxCncGrblWriter::WriteChange(const ToolChange& change, std::optional<int> number) {
  const NumberText number_text = FormatInteger(number.value_or(0));
  const std::string_view name = number ? number_text.view() : change.tool_text;
  std::string diameter;
  if (const auto known = number ? diameters_.find(*number) : diameters_.end();
      known != diameters_.end()) {
    // The unit after the diameter's number: "0.8 mm", "0.8 mm for 0.79, 0.81".
    const std::string& text = known->second;
    const std::size_t blank = text.find(' ');
    diameter = ", diameter " + text.substr(0, blank) + " mm" +
               (blank == std::string::npos ? std::string() : text.substr(blank));
  }
  const std::string what = std::string(name) + diameter;

  const bool manual = fields_.manual_tool_change;
  if (controller_ == Controller::LinuxCnc && number) {
    CommentLine("Tool change: tool ", what);
    // MSG: the operator's screen shows what to load.
    CommentLine("MSG, Tool change: tool ", what);
    if (manual) Line("G0 Z", fields_.ztc);
    Line("T", name, " M6");
    StartSpindle();
  } else {
    Line("G0 Z", manual ? fields_.ztc : fields_.zup);
    Line("M5");
    CommentLine("Tool change: tool ", what);
    if (controller_ == Controller::LinuxCnc) CommentLine("MSG, Tool change: tool ", what);
    Line("M0");
    StartSpindle();
  }
  if (manual) Line("G0 Z", fields_.zup);
}

void LinuxCncGrblWriter::Drill(const DrillHit& hit) {
  FlushUnload();
  if (hit.mill && hit.diameter) return MillHole(hit);
  const Texts at = MoveTo(hit.at, 0);
  Line("G0 X", at.x, " Y", at.y);
  if (!fields_.peck.empty()) {
    Peck();
    Line("G0 Z", fields_.zup);
    return;
  }
  Line("G0 Z", fields_.zzero);
  PlungeLine();
  Line("G0 Z", fields_.zup);
}

void LinuxCncGrblWriter::MillHole(const DrillHit& hit) {
  const Extended pass = fields_.pass_depth.empty() ? 0 : ParseNumber(fields_.pass_depth);
  const MilledHole milled =
      MilledHoleOf(hit.diameter->value(), hit.mill->value(), ParseNumber(fields_.zzero),
                   ParseNumber(fields_.zdown), pass);
  const Extended cx = hit.at.x.value(), cy = hit.at.y.value();
  const Texts at = MoveTo({Number::Of(cx + milled.radius), hit.at.y}, 0);
  const std::string sx(at.x), sy(at.y);  // the rooms are needed again below
  const Texts start{sx, sy};
  Line("G0 X", start.x, " Y", start.y);
  Line("G0 Z", fields_.zzero);
  const std::string_view i = Text(Checked(cx - x_()), 2), j = Text(Checked(cy - y_()), 3);
  const std::string_view feed_back = FeedBack();
  if (milled.radius >= kSmallestArcRadius) {
    std::string_view feed = feed_back;
    for (const Extended z : milled.turns) {
      Line("G2 X", start.x, " Y", start.y, " Z", Text(z, 1), " I", i, " J", j, feed);
      feed = {};
    }
    // Each flat whole turn as two half turns through the point opposite, so that no controller
    // is left to decide what an arc that ends where it starts means.
    const auto flat_turn = [&](Extended r) {
      ArcLine(Turn::Clockwise, {Number::Of(cx - r), hit.at.y}, hit.at);
      ArcLine(Turn::Clockwise, {Number::Of(cx + r), hit.at.y}, hit.at);
    };
    flat_turn(milled.radius);
    for (const Extended r : milled.rings) {
      const Texts ring = MoveTo({Number::Of(cx + r), hit.at.y}, 0);
      Line("G1 X", ring.x, " Y", ring.y);
      flat_turn(r);
    }
    const Texts centre = MoveTo(hit.at, 0);
    Line("G1 X", centre.x, " Y", centre.y);
  } else {
    PlungeLine();
  }
  Line("G0 Z", fields_.zup);
}

void LinuxCncGrblWriter::Peck() {
  if (controller_ == Controller::LinuxCnc) {
    std::string_view feed;
    if (!fields_.plunge_feed.empty() && !plunging_) {
      plunging_ = true;
      feed_back_ = " F" + fields_.plunge_feed;
      feed = feed_back_;
    }
    Line("G99 G83 Z", fields_.zdown, " R", fields_.zzero, " Q", fields_.peck, feed);
    Line("G80");
    return;
  }
  // GRBL has no canned cycles: the cycle's moves, one line each.
  const Extended q = ParseNumber(fields_.peck);
  if (!(q > 0)) throw Error(messages::NotAFloat(fields_.peck));
  for (const PeckMove& move :
       PeckMoves(ParseNumber(fields_.zzero), ParseNumber(fields_.zdown), q)) {
    const std::string_view z = Text(move.z, 0);
    if (!move.feed) {
      Line("G0 Z", z);
    } else if (fields_.plunge_feed.empty() || plunging_) {
      Line("G1 Z", z);
    } else {
      Line("G1 Z", z, " F", fields_.plunge_feed);
      plunging_ = true;
    }
  }
}

void LinuxCncGrblWriter::PlungeLine(std::string_view z) {
  if (z.empty()) z = fields_.zdown;
  if (fields_.plunge_feed.empty() || plunging_) {
    Line("G1 Z", z);
    return;
  }
  Line("G1 Z", z, " F", fields_.plunge_feed);
  plunging_ = true;
}

std::string_view LinuxCncGrblWriter::FeedBack() {
  if (!plunging_) return {};
  plunging_ = false;
  feed_back_ = " F" + fields_.feed;
  return feed_back_;
}

void LinuxCncGrblWriter::TravelTo(const Travel& travel) {
  FlushUnload();
  const Texts to = MoveTo(travel.to, 0);
  Line("G0 X", to.x, " Y", to.y);
}

void LinuxCncGrblWriter::Plunge() {
  FlushUnload();
  PlungeLine(plunge_depth_);
}

void LinuxCncGrblWriter::PlungeDepth(std::optional<Extended> z) {
  plunge_depth_ = z ? std::string(FormatNumber(*z).view()) : std::string();
}

void LinuxCncGrblWriter::Lift() {
  FlushUnload();
  Line("G0 Z", fields_.zup);
}

void LinuxCncGrblWriter::CutTo(const Cut& cut) {
  FlushUnload();
  const Texts to = MoveTo(cut.to, 0);
  Line("G1 X", to.x, " Y", to.y, FeedBack());
}

void LinuxCncGrblWriter::ArcLine(Turn turn, const Point& to, const Point& centre,
                                 std::string_view tail) {
  // The centre and both radii as the controller reads them from the texts.
  Extended i_value, j_value;
  const Extended x0 = x_(), y0 = y_();
  const std::string_view i = Text(Checked(centre.x.value() - x0), 2, i_value);
  const std::string_view j = Text(Checked(centre.y.value() - y0), 3, j_value);
  const Extended cx = x0 + i_value, cy = y0 + j_value;
  const Extended start_radius = std::hypot(i_value, j_value);
  const Texts end = MoveTo(to, 0);
  const Extended x1 = x_(), y1 = y_();
  const Extended end_radius = std::hypot(x1 - cx, y1 - cy);
  // An arc from a point to itself is a whole turn to the controller (ops/arcs.h).
  if (std::min(start_radius, end_radius) < kSmallestArcRadius || (x1 == x0 && y1 == y0)) {
    Line("G1 X", end.x, " Y", end.y, tail);
    return;
  }
  Line(turn == Turn::Clockwise ? "G2 X" : "G3 X", end.x, " Y", end.y, " I", i, " J", j, tail);
}

void LinuxCncGrblWriter::ArcTo(const Arc& arc) {
  FlushUnload();
  if (arc.through) ArcLine(arc.turn, *arc.through, arc.centre, FeedBack());
  ArcLine(arc.turn, arc.to, arc.centre, FeedBack());
}

void LinuxCncGrblWriter::CutCircle(const FullCircle& c) {
  FlushUnload();
  const std::string feed = " F" + fields_.feed;
  plunging_ = false;
  ArcLine(Turn::Clockwise, c.right, c.centre, feed);
  ArcLine(Turn::Clockwise, c.bottom, c.centre);
  ArcLine(Turn::Clockwise, c.left, c.centre);
  ArcLine(Turn::Clockwise, c.top, c.centre);
}

}  // namespace velkaro
