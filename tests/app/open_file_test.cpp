// A source named on the command line or dropped on the window opens as the open command of its
// kind would open it from the dialog.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include "etg.h"
#include "scripted_desktop.h"

namespace velkaro::app {
namespace {

class OpenFile : public ::testing::Test {
 protected:
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return dir.filePath(name);
  }

  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form{desktop};
};

TEST_F(OpenFile, OpensByTheExtensionAsTheOpenCommandWould) {
  const struct {
    const char* name;
    SourceKind kind;
    const char* depth;
  } cases[] = {{"board.DRL", SourceKind::Excellon, "-2"},
               {"sign.plt", SourceKind::Hpgl, "-0.35"},
               {"plate.dxf", SourceKind::Dxf, "-0.5"},
               {"board.txt", SourceKind::Excellon, "-2"}};  // told by its M48
  for (const auto& c : cases) {
    const QString path = Write(c.name, "M48\r\nT1C0.8\r\n%\r\nT1\r\nX1000Y2000\r\nM30\r\n");
    form.edt_Zdown->setText("7");
    form.OpenFile(path);
    EXPECT_EQ(form.SourceKind, c.kind) << c.name;
    EXPECT_EQ(form.edt_Zdown->text(), QString::fromLatin1(c.depth)) << c.name;
    EXPECT_EQ(form.mmo1.size(), 6u) << c.name;
    EXPECT_EQ(form.sb1_panel->text(), QStringLiteral("Файл:") + path) << c.name;
    EXPECT_EQ(form.dlgOpen.FileName, path) << c.name;
    EXPECT_EQ(form.dlgOpen.Filter, QString::fromStdString(OpenFilterOf(c.kind))) << c.name;
  }
  EXPECT_TRUE(desktop.errors.empty());
  EXPECT_TRUE(desktop.dialogs.empty());  // no dialog is shown
  // Create G-code then converts it, and saving proposes its name.
  form.OpenFile(dir.filePath("board.DRL"));
  form.btn_convert->click();
  EXPECT_TRUE(form.mmo_gcode->text().contains(QStringLiteral("G0 X1 Y2")));
  desktop.file_answers = {std::nullopt};
  form.btn_save->click();
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].file_name, QStringLiteral("board.DRL-gcode.tap"));
}

TEST_F(OpenFile, AFileOfNoKnownKindOrThatCannotBeReadIsAnErrorBox) {
  const QString notes = Write("notes.txt", "X1Y1\r\n");
  form.OpenFile(notes);
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(desktop.errors[0].text,
            "Cannot open \"" + notes +
                "\": Velkaro opens Excellon, HPGL and AutoCad 2000 (.dxf) files, told by their "
                "names or their first bytes.");
  EXPECT_EQ(form.SourceKind, SourceKind::None);
  form.OpenFile(dir.filePath("missing.drl"));
  ASSERT_EQ(desktop.errors.size(), 2u);
  EXPECT_TRUE(desktop.errors[1].text.startsWith("Cannot open file"))
      << desktop.errors[1].text.toStdString();
}

TEST_F(OpenFile, OneDroppedFileOpens) {
  const QString path = Write("sign.plt", "PU;\r\nPA1000,1000;\r\n");
  QMimeData one;
  one.setUrls({QUrl::fromLocalFile(path)});
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
  const QPointF at(100, 100);

  QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &refused);
  EXPECT_FALSE(refused.isAccepted());
  QDragEnterEvent accepted(at.toPoint(), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &accepted);
  EXPECT_TRUE(accepted.isAccepted());

  QDropEvent drop(at, Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
  EXPECT_EQ(form.SourceKind, SourceKind::Hpgl);
  EXPECT_EQ(form.mmo1.size(), 2u);
  EXPECT_TRUE(desktop.errors.empty());
}

}  // namespace
}  // namespace velkaro::app
