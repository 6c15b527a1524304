#include "contract.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "convert/jobs.h"
#include "convert/source_shape.h"
#include "core/numbers.h"
#include "ops/arcs.h"
#include "stages/order.h"

namespace velkaro::fuzz {

std::string Excerpt(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > limit) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

void Fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\nCONTRACT BROKEN: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    const std::string shown = Excerpt(detail, 2000);
    std::fprintf(stderr, "  %s\n", shown.c_str());
  }
  std::abort();
}

bool NamedText(std::string_view message, std::string_view suffix, std::string_view& text) {
  if (message.size() < suffix.size() + 1 || message.front() != '\'' || !message.ends_with(suffix))
    return false;
  text = message.substr(1, message.size() - 1 - suffix.size());
  return true;
}

bool SameMessage(const Error& error, std::string_view expected) {
  return std::string_view(error.what()) == expected.substr(0, expected.find('\0'));
}

void CheckConversionError(const Error& error, unsigned allowed) {
  const std::string_view message = error.what();
  if (allowed & kArithmetic) {
    if (message == messages::kOverflow || message == messages::kDivisionByZero ||
        message == messages::kInvalidOperation)
      return;
  }
  // A number the file's end cuts short is said so, in place of the text it names.
  if ((allowed & (kFloatText | kIntegerText)) && message == messages::kEndsInsideNumber) return;
  std::string_view text;
  if ((allowed & kFloatText) && NamedText(message, kNotAFloatSuffix, text)) {
    try {
      ParseNumber(text);
    } catch (const Error& again) {
      Check(SameMessage(again, message), "the named text fails with another message", message);
      return;
    }
    Fail("the message names a text that reads as a number", message);
  }
  if ((allowed & kIntegerText) && NamedText(message, kNotAnIntegerSuffix, text)) {
    try {
      ParseInteger(text);
    } catch (const Error& again) {
      Check(SameMessage(again, message), "the named text fails with another message", message);
      return;
    }
    Fail("the message names a text that reads as an integer", message);
  }
  Fail("an error message outside the contract", message);
}

void CheckProgramFrame(const LineList& output, bool completed) {
  Check(output.size() >= 4 && output[0] == "%" && output[3] == "G1 F1000", "no preamble");
  const bool postamble =
      output.size() >= 6 && output[output.size() - 1] == "M30" && output[output.size() - 2] == "M5";
  Check(completed == postamble, "the postamble does not match the run's ending");
  CheckFileForm(output);
}

void CheckFileForm(const LineList& output) {
  Check(output.IsCanonical(), "output buffer is not its own file form");
  const std::string bytes = output.ToBytes();
  Check(bytes.find('\0') == std::string::npos, "output holds a NUL");
  const LineList again = LineList::FromBytes(bytes);
  Check(again == output, "output does not read back as the same lines");
}

std::vector<RecordedFinding> ReadingsOwn(const FindingList& findings) {
  std::vector<RecordedFinding> own;
  const auto shape = kShapeFindings.ids(), arcs = kArcFindings.ids(), order = kOrderFindings.ids();
  const auto among = [](auto ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  for (const RecordedFinding& f : findings.findings())
    if (f.source != kWrittenProgram && !among(shape, f.id) && !among(arcs, f.id) &&
        !among(order, f.id))
      own.push_back(f);
  return own;
}

}  // namespace velkaro::fuzz
