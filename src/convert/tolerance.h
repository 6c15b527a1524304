// The tolerance of curves a full reading draws as lines, as the user writes it: the command
// line's --tolerance and the window's Допуск кривых take the same texts.
#pragma once

#include <optional>
#include <string_view>

#include "core/numbers.h"

namespace velkaro {

// The range a tolerance may take, in millimetres: finer than 0.0001 mm asks for chords no
// machine resolves, coarser than 10 mm is no curve any more.
inline constexpr Extended kFinestTolerance = 0.0001L;
inline constexpr Extended kCoarsestTolerance = 10.0L;

// A plain decimal of millimetres (digits and at most one point, no sign, no exponent, at most
// 32 characters) from kFinestTolerance to kCoarsestTolerance; nothing otherwise.
std::optional<Extended> ParseTolerance(std::string_view text);

}  // namespace velkaro
