#include "choose_items.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velkaro::app {

ChooseItemsDialog::ChooseItemsDialog(QWidget* owner, const QString& caption, const QString& label,
                                     const QStringList& items, const QList<bool>& checked)
    : QDialog(owner) {
  setWindowTitle(caption);
  lbl_label = new QLabel(label, this);
  lbl_label->setWordWrap(true);
  lbl_label->setTextFormat(Qt::PlainText);
  lst_items = new QListWidget(this);
  for (qsizetype i = 0; i < items.size(); ++i) {
    auto* item = new QListWidgetItem(items[i], lst_items);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(i >= checked.size() || checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  btn_all = new QPushButton(QStringLiteral("Все"), this);
  btn_none = new QPushButton(QStringLiteral("Ни одного"), this);
  for (QPushButton* button : {btn_all, btn_none}) button->setAutoDefault(false);
  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* marks = new QHBoxLayout;
  marks->addWidget(btn_all);
  marks->addWidget(btn_none);
  marks->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->addWidget(lbl_label);
  column->addWidget(lst_items, 1);
  column->addLayout(marks);
  column->addWidget(buttons);
  resize(320, 360);

  connect(btn_all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(btn_none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(lst_items, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  UpdateOk();
}

QList<bool> ChooseItemsDialog::Checked() const {
  QList<bool> checked;
  for (int i = 0; i < lst_items->count(); ++i)
    checked << (lst_items->item(i)->checkState() == Qt::Checked);
  return checked;
}

void ChooseItemsDialog::CheckAll(bool checked) {
  for (int i = 0; i < lst_items->count(); ++i)
    lst_items->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void ChooseItemsDialog::UpdateOk() {
  buttons->button(QDialogButtonBox::Ok)->setEnabled(Checked().contains(true));
}

}  // namespace velkaro::app
