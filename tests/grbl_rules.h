// A check of a program against what GRBL 1.1 (its default build) documents that it reads: the
// G-code words and modal groups it supports, its line buffer, the form of its numbers, and the
// characters it takes as real-time commands wherever they stand. Written for the tests of the
// GRBL programs; it names each rule GRBL would refuse a line by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkaro::testing {

// One rule a line breaks: its 1-based number, the rule's name and what was seen.
struct GrblFault {
  std::size_t line = 0;
  std::string rule;
  std::string detail;
  friend bool operator==(const GrblFault&, const GrblFault&) = default;
};

// The rules, by name:
//   length      a line of 80 characters or more (GRBL keeps 79: "line overflow", error 11)
//   character   a byte outside printable ASCII (GRBL 1.1 takes 0x80-0xFF as real-time commands,
//               and senders count characters, not bytes)
//   realtime    "?", "!" or "~", which GRBL obeys at once wherever they stand, comments included
//   percent     a "%" (GRBL has no program frame: "expected command letter", error 1)
//   comment     a "(" comment left open or holding another "("
//   letter      a character where a word's letter belongs, or a letter GRBL does not know
//               (errors 1 and 20); GRBL's letters are F G I J K L M N P R S T X Y Z
//   tool        a T word or M6: GRBL has no tool changer (M6 is error 20) nor tool table
//   number      a word without a plain decimal number: sign, digits, "." (error 2), or with an
//               exponent, or more than four decimals (the form the programs keep to)
//   g-code      a G code GRBL does not support (error 20)
//   m-code      an M code the default build does not support (error 20; M7 and M56 are options)
//   modal       two words of one modal group in a line (error 21)
//   repeated    a value word twice in a line (error 25)
//   feed        a feed motion before any feed rate (error 22)
//   negative    a negative F, S or P (error 4)
//   unused      I, J, K or R without an arc, P without G4 or G10, L without G10 (error 36)
//   dwell       G4 without P (error 28)
//   conflict    G10, G28, G30 or G92 with a motion command in a line (error 24)
//   arc         an arc without X or Y (error 32), without I, J or R (errors 34, 35), or whose
//               end lies more than 0.005 mm off its circle (error 33: GRBL allows more on a large
//               circle, never less)
// Blanks are skipped and letters read in either case, as GRBL does; "(...)" and ";" to the end
// of the line are comments. Positions are followed in G90 (absolute) from X0 Y0.
std::vector<GrblFault> GrblFaults(const std::vector<std::string>& program);

// The faults as text, one per line ("3 modal: G0 G1"), for readable failures.
std::string Describe(const std::vector<GrblFault>& faults);

}  // namespace velkaro::testing
