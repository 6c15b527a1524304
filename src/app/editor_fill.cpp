#include "editor_fill.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>

namespace velkaro::app {

void UseUnstyledDocument(QsciScintilla& editor) {
  // The editor keeps a reference to the new document and drops the one it was made with;
  // QsciScintilla only uses its record of that one when documents are shared between editors.
  // (a long holds a pointer on the platforms QScintilla supports)
  void* const document = reinterpret_cast<void*>(
      editor.SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT, 0UL,
                           static_cast<long>(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE)));
  editor.SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
  editor.SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
}

void FillEditor(QsciScintilla& editor, std::string_view utf8) {
  // A program of millions of lines: the undo history would hold a copy of it, and QScintilla
  // turns each insertion notice into a QString of the inserted text for assistive technology.
  // So nothing is recorded for undo, and the notices are held back unless such a client is
  // listening. The editor's own state does not depend on them.
  const bool notify = QAccessible::isActive();
  const long mask = editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
  if (!notify) editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
  editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
  editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
  // Appending leaves the caret at the start, where clearing put it.
  editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()),
                       utf8.data());
  editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL);
  editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  if (!notify) {
    editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
    emit editor.textChanged();
  }
}

}  // namespace velkaro::app
