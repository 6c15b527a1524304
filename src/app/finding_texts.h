// The window's words for the findings of the readings: a text in Russian for every id.
#pragma once

#include <QString>
#include <string_view>

#include "ops/findings.h"

namespace velkaro::app {

// The finding's text in the window's language, its detail (a label's text, an instruction's
// name, counts of kinds) in place as the window shows the source's bytes (Windows-1251); the
// reading's own (English) text for an id the table does not know.
QString FindingText(const RecordedFinding& finding);

// Whether the table has a text for the id.
bool HasFindingText(std::string_view id);

// "Замечание", "Предупреждение", "Опасно".
QString SeverityText(Severity severity);

}  // namespace velkaro::app
