#include "write/mach3_writer.h"

#include "core/cp1251.h"
#include "write/milled_hole.h"

namespace velkaro {

namespace {

constexpr cp1251::Literal kDrillComment = u8"( Сверло №";
constexpr cp1251::Literal kToolChange = u8"( Смена инструмента !)";

}  // namespace

void Mach3Writer::Begin() {
  out_.Append("%");
  out_.Append("G90");
  out_.Append("M3 S", fields_.spindle);
  out_.Append("G1 F", fields_.feed);
}

void Mach3Writer::End() {
  out_.Append("M5");
  out_.Append("M30");
}

void Mach3Writer::Comment(std::string_view text) {
  out_.Append("(", text, ")");
}

void Mach3Writer::Announce(const DrillComment& drill) {
  out_.Append(kDrillComment, FormatInteger(drill.ordinal), " #D", drill.diameter_text, " )");
}

void Mach3Writer::ChangeTool(const ToolChange& change) {
  out_.Append(kToolChange);
  if (fields_.manual_tool_change) out_.Append("G0 Z", fields_.ztc);
  out_.Append("M6 T", change.tool_text);
  if (fields_.manual_tool_change) out_.Append("G0 Z", fields_.zup);
}

void Mach3Writer::Drill(const DrillHit& hit) {
  if (hit.mill && hit.diameter) return MillHole(hit);
  out_.Append("G0 X", Text(hit.at.x, 0), " Y", Text(hit.at.y, 1));
  if (!fields_.peck.empty()) {
    out_.Append("G99 G83 Z", fields_.zdown, " R", fields_.zzero, " Q", fields_.peck, PlungeFeed());
    out_.Append("G80");
    out_.Append("G0 Z", fields_.zup);
    return;
  }
  out_.Append("G0 Z", fields_.zzero);
  PlungeLine();
  out_.Append("G0 Z", fields_.zup);
}

void Mach3Writer::MillHole(const DrillHit& hit) {
  const Extended pass = fields_.pass_depth.empty() ? 0 : ParseNumber(fields_.pass_depth);
  const MilledHole milled =
      MilledHoleOf(hit.diameter->value(), hit.mill->value(), ParseNumber(fields_.zzero),
                   ParseNumber(fields_.zdown), pass);
  const std::string x(FormatNumber(Checked(hit.at.x.value() + milled.radius)).view());
  const std::string_view y = Text(hit.at.y, 1);
  out_.Append("G0 X", x, " Y", y);
  out_.Append("G0 Z", fields_.zzero);
  if (milled.radius > 0) {
    const std::string i(FormatNumber(-milled.radius).view());
    std::string_view feed = FeedBack();
    for (const Extended z : milled.turns) {
      out_.Append("G2 X", x, " Y", y, " Z", FormatNumber(z).view(), " I", i, " J0", feed);
      feed = {};
    }
    FlatTurn(hit, milled.radius);
    for (const Extended r : milled.rings) {
      out_.Append("G1 X", FormatNumber(Checked(hit.at.x.value() + r)).view(), " Y", y);
      FlatTurn(hit, r);
    }
    out_.Append("G1 X", Text(hit.at.x, 0), " Y", y);
  } else {
    PlungeLine();
  }
  out_.Append("G0 Z", fields_.zup);
}

// A flat whole turn of radius r about the hole from its point east: two half turns through the
// point west, so that no controller is left to decide what an arc that ends where it starts
// means.
void Mach3Writer::FlatTurn(const DrillHit& hit, Extended r) {
  const std::string_view y = Text(hit.at.y, 1);
  const std::string west(FormatNumber(Checked(hit.at.x.value() - r)).view());
  out_.Append("G2 X", west, " Y", y, " I", FormatNumber(-r).view(), " J0");
  out_.Append("G2 X", FormatNumber(Checked(hit.at.x.value() + r)).view(), " Y", y, " I",
              FormatNumber(r).view(), " J0");
}

std::string_view Mach3Writer::PlungeFeed() {
  if (fields_.plunge_feed.empty() || plunging_) return {};
  plunging_ = true;
  feed_back_ = " F" + fields_.plunge_feed;
  return feed_back_;
}

void Mach3Writer::PlungeLine(std::string_view z) {
  if (z.empty()) z = fields_.zdown;
  if (fields_.plunge_feed.empty() || plunging_) {
    out_.Append("G1 Z", z);
    return;
  }
  out_.Append("G1 Z", z, " F", fields_.plunge_feed);
  plunging_ = true;
}

std::string_view Mach3Writer::FeedBack() {
  if (!plunging_) return {};
  plunging_ = false;
  feed_back_ = " F" + fields_.feed;
  return feed_back_;
}

void Mach3Writer::TravelTo(const Travel& travel) {
  constexpr std::string_view kBlanks = "        ";
  const std::string_view indent = kBlanks.substr(0, static_cast<std::size_t>(travel.indent));
  out_.Append(indent, "G0 X", Text(travel.to.x, 0), " Y", Text(travel.to.y, 1));
}

void Mach3Writer::Plunge() {
  PlungeLine(plunge_depth_);
}

void Mach3Writer::PlungeDepth(std::optional<Extended> z) {
  plunge_depth_ = z ? std::string(FormatNumber(*z).view()) : std::string();
}

void Mach3Writer::Lift() {
  out_.Append("G0 Z", fields_.zup);
}

void Mach3Writer::CutTo(const Cut& cut) {
  out_.Append("G1 X", Text(cut.to.x, 0), " Y", Text(cut.to.y, 1), FeedBack());
}

void Mach3Writer::ArcTo(const Arc& arc) {
  const std::string_view g = arc.turn == Turn::Clockwise ? "G2 X" : "G3 X";
  const std::string_view radius = Text(arc.radius, 0);
  if (arc.through)
    out_.Append(g, Text(arc.through->x, 1), " Y", Text(arc.through->y, 2), " R", radius,
                FeedBack());
  out_.Append(g, Text(arc.to.x, 3), " Y", Text(arc.to.y, 4), " R", radius, FeedBack());
}

void Mach3Writer::CutCircle(const FullCircle& c) {
  const std::string_view radius = Text(c.radius, 0);
  plunging_ = false;
  out_.Append("G2 X", Text(c.right.x, 1), " Y", Text(c.right.y, 2), " R", radius, " F",
              fields_.feed);
  out_.Append("G2 X", Text(c.bottom.x, 3), " Y", Text(c.bottom.y, 4), " R", radius);
  out_.Append("G2 X", Text(c.left.x, 5), " Y", Text(c.left.y, 6), " R", radius);
  out_.Append("G2 X", Text(c.top.x, 7), " Y", Text(c.top.y, 8), " R", radius);
}

}  // namespace velkaro
