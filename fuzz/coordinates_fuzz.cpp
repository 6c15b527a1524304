// The converters' coordinate shortcuts against the full route over any text: FormatThousandths
// must write what FormatNumber(StoreDouble(Divide(ParseNumber(t), 1000))) writes, and
// FormatPlotterMillimetres what FormatNumber(PlotterToMillimetres(t)) writes, or fail with the
// same message.
#include <string>

#include "contract.h"
#include "core/numbers.h"

using namespace velkaro;
using velkaro::fuzz::Check;

namespace {

template <typename Compute>
std::string Outcome(Compute&& compute) {
  try {
    return "= " + std::string(compute().view());
  } catch (const Error& error) {
    fuzz::CheckConversionError(error, fuzz::kFloatText | fuzz::kArithmetic);
    return "! " + std::string(error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A coordinate text is cut from a line, which never holds a NUL.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const std::string full_thousandths =
      Outcome([&] { return FormatNumber(StoreDouble(Divide(ParseNumber(text), 1000))); });
  const std::string fast_thousandths = Outcome([&] { return FormatThousandths(text); });
  Check(fast_thousandths == full_thousandths, "FormatThousandths differs from the full route",
        std::string(text) + " -> " + fast_thousandths + " instead of " + full_thousandths);
  const std::string full_plotter =
      Outcome([&] { return FormatNumber(PlotterToMillimetres(text)); });
  const std::string fast_plotter = Outcome([&] { return FormatPlotterMillimetres(text); });
  Check(fast_plotter == full_plotter, "FormatPlotterMillimetres differs from the full route",
        std::string(text) + " -> " + fast_plotter + " instead of " + full_plotter);
  return 0;
}
