// The machining settings dialog (Действия → Обработка…): the settings of MachiningOptions that
// the window offers, for the run. A setting is a row of MachiningRows(): its label, its kind
// (a choice among texts, or a text), how it reads its text from the settings and how it puts
// a text given back (or says why it cannot). Adding a setting to the dialog is adding a row.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "convert/machining.h"

struct MachiningRow {
  QString label;
  QStringList choices;  // the texts to choose from; empty for a text typed in
  std::function<QString(const velkaro::MachiningOptions&)> text;
  // Puts `text` into the settings; the error's text where it cannot.
  std::function<std::optional<QString>(velkaro::MachiningOptions&, const QString&)> take;
};

// The rows, in the dialog's order.
const std::vector<MachiningRow>& MachiningRows();

// Asks for the rows' texts, starting from `texts`; none when cancelled. The window's is the
// dialog below; the tests give their own answers.
class MachiningAsker {
 public:
  virtual ~MachiningAsker() = default;
  virtual std::optional<QStringList> Ask(QWidget* owner, const std::vector<MachiningRow>& rows,
                                         const QStringList& texts) = 0;
};

// A modal dialog of the rows: a list for a choice, a line for a text, OK and Cancel.
class MachiningDialog final : public MachiningAsker {
 public:
  std::optional<QStringList> Ask(QWidget* owner, const std::vector<MachiningRow>& rows,
                                 const QStringList& texts) override;
};

// Asks `asker` and puts the answers into `machining`, row by row: unchanged when cancelled or
// where a row refuses its text (the first refusal's text is returned, and nothing is taken).
std::optional<QString> EditMachining(MachiningAsker& asker, QWidget* owner,
                                     velkaro::MachiningOptions& machining);
