#include "ops/findings.h"

namespace velkaro {

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::Danger:
      return "danger";
  }
  return "note";
}

}  // namespace velkaro
