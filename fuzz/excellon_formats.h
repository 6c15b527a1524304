// The drill-file formats the Excellon fuzz targets give in place of the file's own.
#pragma once

#include <optional>

#include "contract.h"
#include "read/excellon/excellon_format.h"

namespace velkaro::fuzz {

// Nothing for most bytes (the file's own format), otherwise one of a few formats a user gives.
inline std::optional<ExcellonFormat> GivenFormat(unsigned byte) {
  static const char* const kFormats[] = {nullptr,       nullptr, nullptr,   "metric,3:3,tz",
                                         "inch,2:4,lz", "inch",  "decimal", "metric,4:2,lz"};
  const char* text = kFormats[byte % 8];
  if (!text) return std::nullopt;
  ExcellonFormat format;
  Check(!ParseExcellonFormat(text, format), "a format of the table does not read", text);
  return format;
}

}  // namespace velkaro::fuzz
