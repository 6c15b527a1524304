// Filling the output editor with a whole program at once.
#pragma once

#include <string_view>

class QsciScintilla;

namespace velkaro::app {

// Gives the editor a document without a style byte per character, which a plain text does not
// need: half the memory for a long program. Call right after constructing the editor, before
// any text or document setting.
void UseUnstyledDocument(QsciScintilla& editor);

// Replaces the editor's text with `utf8` in one step and leaves the caret and the view at the
// start, with nothing to undo (as QsciScintilla::setText does, without its copies). textChanged
// is emitted once.
void FillEditor(QsciScintilla& editor, std::string_view utf8);

}  // namespace velkaro::app
