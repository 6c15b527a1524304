// The messages of velkaro::Error that take parameters.
#include "core/error.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace velkaro {

namespace messages {
// Joined by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "literal" + string.
namespace {
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}
}  // namespace
std::string NotAFloat(std::string_view text) {
  return Joined({"'", text, "' is not a valid floating point value"});
}
std::string NotAnInteger(std::string_view text) {
  return Joined({"'", text, "' is not a valid integer value"});
}
std::string CannotOpen(std::string_view path, std::string_view reason) {
  return Joined({"Cannot open file \"", path, "\". ", reason});
}
std::string CannotCreate(std::string_view path, std::string_view reason) {
  return Joined({"Cannot create file \"", path, "\". ", reason});
}
}  // namespace messages

}  // namespace velkaro
