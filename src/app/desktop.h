// What the window asks of the desktop: modal file dialogs, message boxes and the browser. The
// window talks to them only through this interface, so that a script can stand in for the user.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace velkaro::app {

// One of the window's two file dialogs and what it remembers between uses.
struct FileDialog {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  // Filter list as pairs of description and pattern, each followed by "|":
  // "Excellon (.drl)|*.drl|"; several patterns of one pair are separated by ";".
  QString Filter;
  // The remembered file name: the full path of the last choice, or a proposed name without a
  // folder, or empty.
  QString FileName;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Shows the dialog modally, starting at its file name. On confirmation stores the full path of
  // the choice in dialog.FileName and returns true; cancelling changes nothing. The open dialog
  // accepts a name that does not exist, the save dialog adds no extension and does not ask
  // before replacing a file.
  virtual bool Execute(FileDialog& dialog, QWidget* owner) = 0;

  // The error box: stop icon, the caption, the text, an OK button.
  virtual void ShowError(QWidget* owner, const QString& caption, const QString& text) = 0;

  // A Yes/No question with the question icon: "&Yes" is the default, Escape answers "&No".
  // True for Yes.
  virtual bool Confirm(QWidget* owner, const QString& caption, const QString& text) = 0;

  // The shell's "open" action on a web address: the user's browser shows it. Not checked.
  virtual void OpenUrl(QWidget* owner, const QUrl& url) = 0;

  // A line of text asked for, starting at `text`: the text confirmed, or nullopt when cancelled.
  virtual std::optional<QString> AskText(QWidget* owner, const QString& caption,
                                         const QString& label, const QString& text) = 0;

  // A list of items to check, each checked as `checked` says (every item where it is shorter):
  // whether each is checked when confirmed, in the order given, or nullopt when cancelled.
  virtual std::optional<QList<bool>> ChooseItems(QWidget* owner, const QString& caption,
                                                 const QString& label, const QStringList& items,
                                                 const QList<bool>& checked) = 0;

  // A text in Markdown shown to read beside the window (the user guide), not modal.
  virtual void ShowGuide(QWidget* owner, const QString& caption, const QString& markdown) = 0;
};

// The real desktop: Qt's file dialogs and message boxes, QDesktopServices for addresses.
class QtDesktop final : public Desktop {
 public:
  bool Execute(FileDialog& dialog, QWidget* owner) override;
  void ShowError(QWidget* owner, const QString& caption, const QString& text) override;
  bool Confirm(QWidget* owner, const QString& caption, const QString& text) override;
  void OpenUrl(QWidget* owner, const QUrl& url) override;
  std::optional<QString> AskText(QWidget* owner, const QString& caption, const QString& label,
                                 const QString& text) override;
  // ChooseItemsDialog.
  std::optional<QList<bool>> ChooseItems(QWidget* owner, const QString& caption,
                                         const QString& label, const QStringList& items,
                                         const QList<bool>& checked) override;
  // One viewer (MakeGuideViewer), shown again and raised at every call.
  void ShowGuide(QWidget* owner, const QString& caption, const QString& markdown) override;

 private:
  QWidget* guide_ = nullptr;
  QString folder_;  // where the last confirmed dialog was; a bare file name is proposed there
};

// Qt name filters of a filter list: "Excellon (.drl)|*.drl|" gives "Excellon (.drl) (*.drl)".
// "*.*" means every file, as on the system the filter lists come from, and becomes "*"; a
// description that already ends with its pattern in parentheses is not given it twice.
QStringList QtNameFilters(const QString& filter);

// The boxes as QtDesktop shows them, built without showing them.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& caption,
                                          const QString& text);
// The guide's viewer as QtDesktop shows it: a window of the owner holding a QTextBrowser with
// the Markdown, its links to the web opened by the browser. Built without showing it.
QWidget* MakeGuideViewer(QWidget* owner, const QString& caption, const QString& markdown);

std::unique_ptr<QMessageBox> MakeConfirmBox(QWidget* owner, const QString& caption,
                                            const QString& text);

}  // namespace velkaro::app
