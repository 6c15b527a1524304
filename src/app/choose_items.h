// The dialog that lets the user check some items of a list: the layers of a drawing to cut.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace velkaro::app {

// A modal dialog: the caption, a label above a list of checkable items (checked as `checked`
// says, every item where it is shorter), "Все" and "Ни одного" to check or clear them all, and
// OK and Cancel. OK is enabled only while an item is checked.
class ChooseItemsDialog final : public QDialog {
 public:
  ChooseItemsDialog(QWidget* owner, const QString& caption, const QString& label,
                    const QStringList& items, const QList<bool>& checked);

  // Whether each item is checked, in the order given.
  QList<bool> Checked() const;

  QLabel* lbl_label;
  QListWidget* lst_items;
  QPushButton* btn_all;
  QPushButton* btn_none;
  QDialogButtonBox* buttons;

 private:
  void CheckAll(bool checked);
  void UpdateOk();
};

}  // namespace velkaro::app
