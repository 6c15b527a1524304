// A DXF line's group code as both DXF readings of the classic layout see it, found once per line
// where the check reads beside the classic reading (CheckedReader).
#pragma once

#include <string_view>

namespace velkaro {

struct DxfLineCode {
  // The code written in three characters: "  0".."  9", " 00".." 99" and "100".."999"; -1 for any
  // other text (the check reads those the general way).
  int code = -1;
  // The code the classic reading compares with: " 00".." 99" (a blank and two digits); else -1.
  int classic = -1;
};

// A group code's tens by its middle character: ' ' and '0' 0, '1'..'9' 10..90, any other 100.
inline constexpr unsigned char kDxfCodeTens[256] = {
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    0,   100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  // ' '
    0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 100, 100, 100, 100, 100,  // digits
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
    100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  //
};

inline DxfLineCode ReadDxfLineCode(std::string_view t) {
  DxfLineCode result;
  if (t.size() != 3) return result;
  const unsigned c0 = static_cast<unsigned char>(t[0]);
  const unsigned c1 = static_cast<unsigned char>(t[1]);
  const unsigned ones = static_cast<unsigned char>(t[2] - '0');
  const unsigned tens = kDxfCodeTens[c1];
  if (ones >= 10 || tens >= 100) return result;
  const int code = static_cast<int>(tens + ones);
  if (c0 == ' ') {
    result.code = code;
    if (c1 != ' ') result.classic = code;
  } else if (c0 - '1' < 9 && c1 != ' ') {
    // "021" is no code in this layout, nor " 21" for the classic reading.
    result.code = code + static_cast<int>(c0 - '0') * 100;
  }
  return result;
}

}  // namespace velkaro
