// Filling the output editor with a whole program at once.
#pragma once

#include <string_view>

class QsciScintilla;

namespace velkaro::app {

// Replaces the editor's text with `utf8` in one step and leaves the caret and the view at the
// start, with nothing to undo (as QsciScintilla::setText does, without its copies). textChanged
// is emitted once.
void FillEditor(QsciScintilla& editor, std::string_view utf8);

}  // namespace velkaro::app
