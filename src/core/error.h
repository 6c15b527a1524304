// The one error type of the conversions: it carries the exact message the user sees.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace velkaro {

// Raised by number handling, file access and every conversion that uses them. Nothing in the
// core catches it: a command stops where it stands and its output so far stays.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}

  // 0-based index of the source line whose handling failed, where a pass knows it.
  std::optional<std::size_t> source_line;
};

// The fixed messages. Parameters are inserted verbatim, blanks included.
namespace messages {
inline constexpr const char* kOverflow = "Floating point overflow";
inline constexpr const char* kDivisionByZero = "Floating point division by zero";
inline constexpr const char* kInvalidOperation = "Invalid floating point operation";
// Where a number the conversion cannot read is the file's last text, without a line end after.
inline constexpr const char* kEndsInsideNumber =
    "The file ends here, inside a number: it is cut short";
inline constexpr const char* kGrblLineTooLong =
    "A program line would have 80 characters or more, which GRBL cannot read";
// Why a save does not follow a link that the system's protected-symlinks rule would not.
inline constexpr const char* kLinkOfAnotherUser =
    "A link in a shared folder that another user owns";
// Why a save that may not wait does not write into a pipe (a FIFO) that no program reads.
inline constexpr const char* kPipeWithoutReader = "It is a pipe that no program reads";
std::string NotAFloat(std::string_view text);     // '%s' is not a valid floating point value
std::string NotAnInteger(std::string_view text);  // '%s' is not a valid integer value
std::string CannotOpen(std::string_view path,
                       std::string_view reason);  // Cannot open file "%s". %s
std::string CannotCreate(std::string_view path,
                         std::string_view reason);  // Cannot create file "%s". %s
}  // namespace messages

}  // namespace velkaro
