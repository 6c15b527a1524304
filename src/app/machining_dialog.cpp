#include "machining_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <charconv>
#include <string>

namespace {

using velkaro::CutOrder;
using velkaro::MachiningOptions;

std::vector<MachiningRow> MakeRows() {
  return {
      {QStringLiteral("Порядок обработки"),
       {QStringLiteral("Как в файле"), QStringLiteral("Короткий путь")},
       [](const MachiningOptions& m) {
         return m.order.order == CutOrder::Short ? QStringLiteral("Короткий путь")
                                                 : QStringLiteral("Как в файле");
       },
       [](MachiningOptions& m, const QString& text) -> std::optional<QString> {
         m.order.order = text == QStringLiteral("Короткий путь") ? CutOrder::Short : CutOrder::File;
         return std::nullopt;
       }},
      {QStringLiteral("Усилие поиска пути"),
       {},
       [](const MachiningOptions& m) { return QString::number(m.order.effort); },
       [](MachiningOptions& m, const QString& text) -> std::optional<QString> {
         const std::string digits = text.trimmed().toStdString();
         std::uint32_t effort = 0;
         const auto [end, error] =
             std::from_chars(digits.data(), digits.data() + digits.size(), effort);
         if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
             effort > 100000000)
           return QStringLiteral(
                      "Не удалось прочесть усилие поиска \"%1\": укажите целое число "
                      "от 0 до 100000000, например 20000.")
               .arg(text);
         m.order.effort = effort;
         return std::nullopt;
       }},
  };
}

}  // namespace

const std::vector<MachiningRow>& MachiningRows() {
  static const std::vector<MachiningRow> rows = MakeRows();
  return rows;
}

std::optional<QStringList> MachiningDialog::Ask(QWidget* owner,
                                                const std::vector<MachiningRow>& rows,
                                                const QStringList& texts) {
  QDialog dialog(owner);
  dialog.setWindowTitle(QStringLiteral("Обработка"));
  auto* form = new QFormLayout(&dialog);
  std::vector<std::function<QString()>> answers;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto at = static_cast<qsizetype>(i);
    if (rows[i].choices.isEmpty()) {
      auto* line = new QLineEdit(texts.value(at), &dialog);
      form->addRow(rows[i].label, line);
      answers.push_back([line] { return line->text(); });
    } else {
      auto* list = new QComboBox(&dialog);
      list->addItems(rows[i].choices);
      list->setCurrentText(texts.value(at));
      form->addRow(rows[i].label, list);
      answers.push_back([list] { return list->currentText(); });
    }
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList result;
  for (const auto& answer : answers) result.push_back(answer());
  return result;
}

std::optional<QString> EditMachining(MachiningAsker& asker, QWidget* owner,
                                     velkaro::MachiningOptions& machining) {
  const std::vector<MachiningRow>& rows = MachiningRows();
  QStringList texts;
  for (const MachiningRow& row : rows) texts.push_back(row.text(machining));
  const std::optional<QStringList> answers = asker.Ask(owner, rows, texts);
  if (!answers) return std::nullopt;
  velkaro::MachiningOptions changed = machining;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (auto refused = rows[i].take(changed, answers->value(static_cast<qsizetype>(i))))
      return refused;
  machining = std::move(changed);
  return std::nullopt;
}
