// Действия → Обработка…: the machining settings for the run, asked through the dialog's
// interface with a test's answers, and the dialog itself offscreen.
#include "machining_dialog.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <string>

#include "etg.h"
#include "scripted_desktop.h"

namespace velkaro::app {
namespace {

// Answers in turn, and what each question started from.
struct ScriptedMachining final : MachiningAsker {
  std::optional<QStringList> Ask(QWidget*, const std::vector<MachiningRow>& rows,
                                 const QStringList& texts) override {
    labels.clear();
    for (const MachiningRow& row : rows) labels << row.label;
    starts.push_back(texts);
    const std::optional<QStringList> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<QStringList>> answers;
  std::vector<QStringList> starts;
  QStringList labels;
};

class MachiningDialogTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form{desktop};
  ScriptedMachining asker;
  void SetUp() override { form.MachiningAsk = &asker; }
};

TEST_F(MachiningDialogTest, TheOrderAndItsEffortForTheRun) {
  EXPECT_EQ(form.N16->text(), QStringLiteral("Обработка..."));
  asker.answers.push_back(QStringList{"Короткий путь", " 500 "});
  form.N16->trigger();
  EXPECT_EQ(asker.labels, (QStringList{"Порядок обработки", "Усилие поиска пути"}));
  EXPECT_EQ(asker.starts.back(), (QStringList{"Как в файле", "20000"}));
  EXPECT_EQ(form.Machining.order.order, CutOrder::Short);
  EXPECT_EQ(form.Machining.order.effort, 500u);
  EXPECT_TRUE(desktop.errors.empty());

  // Asked again, it starts from the settings; a text it cannot take changes nothing.
  asker.answers.push_back(QStringList{"Как в файле", "many"});
  form.N16->trigger();
  EXPECT_EQ(asker.starts.back(), (QStringList{"Короткий путь", "500"}));
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(desktop.errors.back().text,
            QStringLiteral("Не удалось прочесть усилие поиска \"many\": укажите целое число от 0 "
                           "до 100000000, например 20000."));
  EXPECT_EQ(form.Machining.order.order, CutOrder::Short);
  // Cancelled: nothing changes.
  asker.answers.push_back(std::nullopt);
  form.N16->trigger();
  EXPECT_EQ(form.Machining.order.order, CutOrder::Short);
  asker.answers.push_back(QStringList{"Как в файле", "20000"});
  form.N16->trigger();
  EXPECT_EQ(form.Machining.order.order, CutOrder::File);
}

TEST_F(MachiningDialogTest, CreateGcodeCutsInTheShortOrder) {
  // Three holes in an order that doubles back: the short order from X0 Y0 is 1, 2, 3 along X.
  QFile file(dir.filePath("three.drl"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("M48\nT1C0.8\n%\nT1\nX030000Y000000\nX010000Y000000\nX020000Y000000\nM30\n");
  file.close();
  desktop.file_answers.push_back(file.fileName());
  form.Excellondrl1->trigger();
  auto holes = [&] {
    form.btn_convert->click();
    QStringList xs;
    for (const QString& line : form.mmo_gcode->text().split(QStringLiteral("\r\n")))
      if (line.startsWith(QStringLiteral("G0 X"))) xs << line;
    return xs;
  };
  const QStringList file_order = holes();
  asker.answers.push_back(QStringList{"Короткий путь", "20000"});
  form.N16->trigger();
  const QStringList short_order = holes();
  ASSERT_EQ(file_order.size(), short_order.size());
  EXPECT_NE(file_order, short_order);
  QStringList sorted_file = file_order, sorted_short = short_order;
  sorted_file.sort();
  sorted_short.sort();
  EXPECT_EQ(sorted_file, sorted_short);
  EXPECT_EQ(short_order, sorted_short);  // 10, 20, 30 along X: the texts sort as the path goes
}

// The dialog itself: a list for the order, a line for the effort, OK takes them.
TEST(MachiningDialog, OffersEachRowAndTakesOk) {
  MachiningDialog dialog;
  QTimer::singleShot(0, [] {
    auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Обработка"));
    shown->findChild<QComboBox*>()->setCurrentText(QStringLiteral("Короткий путь"));
    shown->findChild<QLineEdit*>()->setText(QStringLiteral("7"));
    shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  const std::optional<QStringList> answers =
      dialog.Ask(nullptr, MachiningRows(), {QStringLiteral("Как в файле"), QStringLiteral("1")});
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, (QStringList{"Короткий путь", "7"}));
}

}  // namespace
}  // namespace velkaro::app
