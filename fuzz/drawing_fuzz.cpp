// The DXF drawing of the two DXF commands. The input is split at its first NUL byte: the bytes
// before it are the plot, the bytes after it the drill file; without a NUL there is no drill
// file (the plot-only command). A NUL ends a text when files are loaded, so the split loses
// nothing a real file could hold.
#include <cstring>
#include <string>

#include "contract.h"
#include "convert/jobs.h"
#include "core/lines.h"
#include "core/numbers.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

constexpr std::size_t kHeaderLines = 30;

struct Entities {
  std::size_t lines = 0;
  std::size_t circles = 0;
  bool closed = false;  // the closing lines follow the last entity
};

void CheckNumber(std::string_view text, std::string_view where) {
  Check(!text.empty() && text.find_first_of("IN+") == std::string_view::npos,
        "a coordinate that is no number", where);
  try {
    ParseNumber(text);
  } catch (const Error&) {
    fuzz::Fail("a written coordinate does not read back", text);
  }
}

// Walks the entities after the header; aborts on anything but whole LINE and CIRCLE groups,
// optionally followed by the closing lines.
Entities WalkEntities(const LineList& out) {
  Entities found;
  std::size_t i = kHeaderLines;
  const std::size_t n = out.size();
  while (i < n) {
    if (n - i == 4 && out[i] == "  0" && out[i + 1] == "ENDSEC" && out[i + 2] == "  0" &&
        out[i + 3] == "EOF") {
      found.closed = true;
      return found;
    }
    Check(out[i] == "  0" && i + 1 < n, "an entity group does not start with '  0'");
    if (out[i + 1] == "LINE") {
      Check(i + 16 <= n, "a LINE cut short");
      const char* fixed[] = {"  0", "LINE", "  8", "0",     " 10", nullptr, " 20", nullptr,
                             " 30", " 0.0", " 11", nullptr, " 21", nullptr, " 31", " 0.0"};
      for (std::size_t k = 0; k < 16; ++k) {
        if (fixed[k])
          Check(out[i + k] == fixed[k], "a LINE line differs from its fixed text");
        else
          CheckNumber(out[i + k], "LINE");
      }
      ++found.lines;
      i += 16;
    } else if (out[i + 1] == "CIRCLE") {
      Check(i + 12 <= n, "a CIRCLE cut short");
      const char* fixed[] = {"  0", "CIRCLE", "  8", "0",   " 10", nullptr,
                             " 20", nullptr,  " 30", "0.0", " 40", nullptr};
      for (std::size_t k = 0; k < 12; ++k) {
        if (fixed[k])
          Check(out[i + k] == fixed[k], "a CIRCLE line differs from its fixed text");
        else
          CheckNumber(out[i + k], "CIRCLE");
      }
      // A negative diameter in the drill file is halved like any other: no sign is checked.
      ++found.circles;
      i += 12;
    } else {
      fuzz::Fail("an entity of unknown kind", out[i + 1]);
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\0');
  const LineList plot = LineList::FromBytes(std::string(bytes.substr(0, split)));
  const bool has_drill = split != std::string_view::npos;
  const LineList drill =
      has_drill ? LineList::FromBytes(std::string(bytes.substr(split + 1))) : LineList();

  LineList output;
  output.Append("text the user typed");
  DrawingPass failed = DrawingPass::Plot;
  bool completed = false;
  // The drill pass counts its own lines against the plot's maximum, so its positions may lie
  // beyond it; only the plot pass is held to the bar.
  struct : Progress {
    std::size_t maximum = 0, position = 0;
    bool maximum_set = false;
    void SetMaximum(std::size_t m) override { maximum = m, maximum_set = true; }
    void SetPosition(std::size_t p) override { position = p; }
  } bar;
  try {
    WriteDrawing(plot, has_drill ? &drill : nullptr, output, &bar, &failed);
    completed = true;
  } catch (const Error& error) {
    fuzz::CheckConversionError(error, fuzz::kAllConversion);
    const LineList& list = failed == DrawingPass::Plot ? plot : drill;
    Check(failed == DrawingPass::Plot || has_drill, "a drill pass failed without a drill file");
    Check(error.source_line.has_value() && *error.source_line < list.size(),
          "error without its source line", error.what());
    Check(bar.position == *error.source_line, "progress does not stand at the failing line");
    // Only the plot pass parses no integers.
    if (failed == DrawingPass::Plot)
      fuzz::CheckConversionError(error, fuzz::kFloatText | fuzz::kArithmetic);
  } catch (const std::exception& other) {
    fuzz::Fail("an exception other than velkaro::Error", other.what());
  }
  Check(bar.maximum_set && bar.maximum == plot.size(),
        "progress maximum is not the plot's line count");
  Check(output.size() >= kHeaderLines && output[0] == "  0" && output[1] == "SECTION" &&
            output[5] == "$ACADVER" && output[7] == "AC1009" && output[29] == "ENTITIES",
        "the drawing does not start with its header");
  const Entities entities = WalkEntities(output);
  Check(entities.closed == completed, completed ? "a completed drawing is not closed"
                                                : "a stopped drawing has its closing lines");
  if (completed) Check(bar.position == 0, "progress not back at 0 after the drawing");
  if (!completed && failed == DrawingPass::Plot)
    Check(entities.circles == 0, "circles written before the plot pass ended");
  if (!has_drill) Check(entities.circles == 0, "circles without a drill file");
  fuzz::CheckFileForm(output);
  return 0;
}
