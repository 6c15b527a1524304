#include "desktop.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "choose_items.h"

namespace velkaro::app {

QStringList QtNameFilters(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split(u'|');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QString patterns = parts[i + 1].trimmed();
    if (description.isEmpty() && patterns.isEmpty()) continue;
    QStringList qt_patterns;
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts))
      qt_patterns << (pattern.trimmed() == QLatin1String("*.*") ? QStringLiteral("*")
                                                                : pattern.trimmed());
    if (qt_patterns.isEmpty()) qt_patterns << QStringLiteral("*");
    const QString own = QStringLiteral("(") + patterns + QStringLiteral(")");
    if (description.endsWith(own)) description = description.chopped(own.size()).trimmed();
    result << description + QStringLiteral(" (") + qt_patterns.join(u' ') + QStringLiteral(")");
  }
  return result;
}

bool QtDesktop::Execute(FileDialog& dialog, QWidget* owner) {
  const bool open = dialog.kind == FileDialog::Kind::Open;
  QFileDialog box(owner);
  box.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Opening a name that does not exist is the reader's error to report, not the dialog's.
  box.setFileMode(QFileDialog::AnyFile);
  box.setOption(QFileDialog::DontConfirmOverwrite, true);
  box.setDefaultSuffix(QString());
  const QStringList filters = QtNameFilters(dialog.Filter);
  if (!filters.isEmpty()) box.setNameFilters(filters);

  const QFileInfo remembered(dialog.FileName);
  QString folder = folder_;
  if (!dialog.FileName.isEmpty() && dialog.FileName.contains(u'/'))
    folder = remembered.absolutePath();
  if (!folder.isEmpty()) box.setDirectory(folder);
  if (!dialog.FileName.isEmpty()) box.selectFile(remembered.fileName());

  if (box.exec() != QDialog::Accepted) return false;
  const QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty()) return false;
  dialog.FileName = QFileInfo(chosen.first()).absoluteFilePath();
  folder_ = QFileInfo(dialog.FileName).absolutePath();
  return true;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* owner, const QString& caption,
                                          const QString& text) {
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
  box->setTextFormat(Qt::PlainText);
  return box;
}

std::unique_ptr<QMessageBox> MakeConfirmBox(QWidget* owner, const QString& caption,
                                            const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, text,
                                           QMessageBox::NoButton, owner);
  box->setTextFormat(Qt::PlainText);
  QPushButton* yes = box->addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box->setDefaultButton(yes);
  box->setEscapeButton(no);
  return box;
}

void QtDesktop::ShowError(QWidget* owner, const QString& caption, const QString& text) {
  MakeErrorBox(owner, caption, text)->exec();
}

bool QtDesktop::Confirm(QWidget* owner, const QString& caption, const QString& text) {
  const auto box = MakeConfirmBox(owner, caption, text);
  box->exec();
  return box->clickedButton() == box->defaultButton();
}

void QtDesktop::OpenUrl(QWidget*, const QUrl& url) {
  QDesktopServices::openUrl(url);
}

std::optional<QString> QtDesktop::AskText(QWidget* owner, const QString& caption,
                                          const QString& label, const QString& text) {
  bool confirmed = false;
  const QString answer =
      QInputDialog::getText(owner, caption, label, QLineEdit::Normal, text, &confirmed);
  if (!confirmed) return std::nullopt;
  return answer;
}

std::optional<QList<bool>> QtDesktop::ChooseItems(QWidget* owner, const QString& caption,
                                                  const QString& label, const QStringList& items,
                                                  const QList<bool>& checked) {
  ChooseItemsDialog dialog(owner, caption, label, items, checked);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Checked();
}

QWidget* MakeGuideViewer(QWidget* owner, const QString& caption, const QString& markdown) {
  auto* viewer = new QWidget(owner, Qt::Window);
  viewer->setObjectName(QStringLiteral("guide"));
  viewer->setWindowTitle(caption);
  viewer->resize(760, 640);
  auto* text = new QTextBrowser(viewer);
  text->setOpenExternalLinks(true);
  text->setMarkdown(markdown);
  auto* box = new QVBoxLayout(viewer);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(text);
  return viewer;
}

void QtDesktop::ShowGuide(QWidget* owner, const QString& caption, const QString& markdown) {
  if (!guide_) guide_ = MakeGuideViewer(owner, caption, markdown);
  guide_->show();
  guide_->raise();
  guide_->activateWindow();
}

}  // namespace velkaro::app
