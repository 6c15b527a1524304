/*
 * Names severities and turns reported findings into records that own their text, which can later
 * be sorted by source and line.
 */
#include "ops/findings.h"

#include <algorithm>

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

std::string FindingMessage(std::string_view text, std::string_view detail) {
  const std::size_t at = text.find("{}");
  // Without a placeholder the detail stays out of the message; Report still stores it separately.
  if (at == std::string_view::npos) return std::string(text);
  std::string message(text.substr(0, at));
  message += detail;
  // Only the first "{}" is replaced; one inside the detail stays as it is.
  message += text.substr(at + 2);
  return message;
}

void FindingList::Report(const Finding& finding) {
  // Copies the strings, since a Finding holds only views that may not outlive the call.
  findings_.push_back({source_, std::string(finding.id), finding.severity, finding.line,
                       FindingMessage(finding.text, finding.detail), std::string(finding.detail)});
}

void FindingList::SortByLine() {
  std::stable_sort(findings_.begin(), findings_.end(),
                   [](const RecordedFinding& a, const RecordedFinding& b) {
                     return a.source != b.source ? a.source < b.source : a.line < b.line;
                   });
}

}  // namespace velkaro
