// The G-code reading's short path: the usual line of the programs Velkaro writes, read without
// the general loop's tests (GcodeReader::Read) to the same block, the same doubles; anything
// else it leaves to that loop. The gcode_reading fuzz target and tests/gcode_reader_test.cpp
// hold the two to the same moves and findings. Included by gcode_reader.cpp alone, after its
// number reading (IsDigit, kPowers), so that it inlines there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "program/gcode_reader.h"

namespace velkaro {

// The usual line of the programs Velkaro writes ("G0 X12.345 Y6.789", "G1 Z-0.5", "G2 X1 Y2 R3
// F1000"): an optional motion code G0..G3, then X Y Z I J R F words, each a plain number (an
// optional "-", at most 9 digits before the point and 15 in all), one blank between words. Such a
// line is read here without the general loop's tests for comments, codes, signs, exponents and
// out-of-range numbers, none of which can occur in it: the same block, the same doubles (the
// digits' integer divided by a power of ten, as ParseValue does). Anything else returns false, the
// block half filled, and the line is read the general way (bench/README.md, the G-code reading:
// BM_ReadGcode_DrillProgram and _DrawingProgram).
bool GcodeReader::ReadPlain(const char* p, const char* end, Block& b) {
  if (*p == 'G') {
    if (end - p < 2 || static_cast<unsigned>(p[1] - '0') > 3) return false;
    b.motion = static_cast<signed char>(p[1] - '0');
    p += 2;
    if (p != end) {
      if (*p != ' ') return false;
      ++p;
    }
  }
  while (p != end) {
    unsigned bit = 0;
    double* to = nullptr;
    switch (*p) {
      case 'X':
        bit = kX, to = &b.x;
        break;
      case 'Y':
        bit = kY, to = &b.y;
        break;
      case 'Z':
        bit = kZ, to = &b.z;
        break;
      case 'I':
        bit = kI, to = &b.i;
        break;
      case 'J':
        bit = kJ, to = &b.j;
        break;
      case 'R':
        bit = kR, to = &b.r;
        break;
      case 'F':
        bit = kF, to = &b.f;
        break;
      default:
        return false;
    }
    ++p;
    const bool negative = p != end && *p == '-';
    p += negative;
    const char* const first = p;
    std::uint64_t digits = 0;
    while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    const std::ptrdiff_t whole = p - first;
    std::size_t decimals = 0;
    if (p != end && *p == '.') {
      const char* const fraction = ++p;
      while (p != end && IsDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
      decimals = static_cast<std::size_t>(p - fraction);
    }
    const std::ptrdiff_t count = whole + static_cast<std::ptrdiff_t>(decimals);
    if (count == 0 || whole > 9 || count > 15) return false;
    const double v = static_cast<double>(digits) / kPowers[decimals];
    *to = negative ? -v : v;
    b.given |= bit;
    if (p == end) break;
    if (*p != ' ') return false;
    ++p;
  }
  b.any = true;
  return true;
}

}  // namespace velkaro
