// The preview window: opened from Действия on the program Create G-code wrote, fitted, zoomed
// about the pointer, panned by a drag; a click selects a move's line in the editor and the
// caret's line is highlighted; an edit is drawn once the edits pause. The summary in the
// status bar after every Create G-code.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <numeric>
#include <string>

#include "etg.h"
#include "finding_texts.h"
#include "preview_window.h"
#include "scripted_desktop.h"

namespace velkaro::app {
namespace {

// Two holes of 0.8 mm, read right by the classic reading.
const std::string kDrill =
    "M48\r\nMETRIC\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nX30480Y25400\r\nM30\r\n";

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile file(dir.filePath("board.drl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kDrill.data(), static_cast<qint64>(kDrill.size()));
    file.close();
    desktop.file_answers.push_back(dir.filePath("board.drl"));
    form.Excellondrl1->trigger();
    form.btn_convert->click();
  }
  // Opens the preview beside the program, in a window of a known size.
  ToolpathView& Open() {
    form.N11->trigger();
    EXPECT_NE(form.frm_preview, nullptr);
    form.show();
    form.resize(1300, 900);
    QApplication::processEvents();
    form.frm_preview->canvas->Fit();
    return *form.frm_preview->canvas;
  }
  // The widget's pixel of a point in mm.
  static QPointF PixelOf(const ToolpathView& canvas, double x, double y) {
    const View& v = canvas.view();
    return {(x - v.left) * v.scale, (v.top - y) * v.scale};
  }
  static void Send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
  }
  int SelectedLine() const {
    int from_line = -1, from_index = 0, to_line = 0, to_index = 0;
    form.mmo_gcode->getSelection(&from_line, &from_index, &to_line, &to_index);
    return from_line;
  }

  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form{desktop};
};

TEST_F(Preview, TheSummaryFollowsEveryCreateGcode) {
  EXPECT_FALSE(form.sb1_summary->isHidden());
  // Read on another thread: the press does not wait for it.
  QTRY_VERIFY_WITH_TIMEOUT(!form.SummaryPending(), 5000);
  QApplication::processEvents();
  QTRY_COMPARE_WITH_TIMEOUT(form.sb1_summary->text(),
                            QStringLiteral("X 12.7…30.48 Y 25.4…25.4 Z -2…50 мм, 13 с"), 5000);
  EXPECT_TRUE(form.sb1_summary->toolTip().contains(QStringLiteral("Врезаний: 2\n")));
  // The form keeps its size.
  EXPECT_EQ(form.centralWidget()->size(), QSize(379, 436));
}

TEST_F(Preview, OpensFitsZoomsPansAndSelectsTheLineClicked) {
  ToolpathView& canvas = Open();
  EXPECT_TRUE(form.frm_preview->isVisible());
  EXPECT_FALSE(form.frm_preview->isModal());
  // Beside the program, in the main window, sharing its room by the splitter.
  EXPECT_FALSE(form.frm_preview->isWindow());
  EXPECT_EQ(form.frm_preview->parentWidget(), static_cast<QWidget*>(form.spl_program));
  EXPECT_TRUE(form.N11->isChecked());
  EXPECT_GT(form.frm_preview->x(), form.mmo_gcode->geometry().right());
  EXPECT_GT(canvas.width(), 500);
  ASSERT_NE(canvas.toolpath(), nullptr);
  EXPECT_EQ(canvas.toolpath()->summary().plunges(), 2u);
  EXPECT_TRUE(form.frm_preview->lbl_summary->text().startsWith(
      QStringLiteral("X: 12.7 … 30.48 мм (17.78)\nY: 25.4 … 25.4 мм (0)\nZ: -2 … 50 мм (52)\n"
                     "Начало: X0 Y0 Z0")));
  EXPECT_TRUE(form.frm_preview->lst_findings->isHidden());

  // Fit: the program and the origin fill the picture, centred.
  const View fit = FitView(*canvas.toolpath(), canvas.width(), canvas.height());
  EXPECT_EQ(canvas.view().scale, fit.scale);
  const QImage picture = canvas.grab().toImage();
  const QPointF hole = PixelOf(canvas, 30.48, 25.4);
  // The hole's ring (0.8 mm across) is drawn around its centre in a cut's colour.
  bool ring = false;
  const int r = static_cast<int>(std::lround(0.4 * canvas.view().scale));
  for (int dx = -1; dx <= 1; ++dx)
    ring = ring || (picture.pixel(static_cast<int>(hole.x()) + r + dx, static_cast<int>(hole.y())) &
                    0xffffff) == ShadeColour(kDepthShades - 1);
  EXPECT_TRUE(ring);

  // The wheel zooms about the pointer: the point under it stays.
  const QPointF at(300, 250);
  const double x = canvas.view().left + at.x() / canvas.view().scale;
  QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&canvas, &wheel);
  EXPECT_NEAR(canvas.view().scale, fit.scale * 1.25, 1e-9);
  EXPECT_NEAR(canvas.view().left + at.x() / canvas.view().scale, x, 1e-9);
  // The exact picture follows on the other thread once the wheel rests.
  EXPECT_EQ(canvas.drawn_view().scale, fit.scale);
  QTRY_COMPARE_WITH_TIMEOUT(canvas.drawn_view().scale, canvas.view().scale, 5000);
  EXPECT_FALSE(canvas.drawing());

  // A drag pans by as many pixels.
  const double left = canvas.view().left;
  Send(canvas, QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
  Send(canvas, QEvent::MouseMove, {420, 300}, Qt::LeftButton);
  Send(canvas, QEvent::MouseMove, {450, 310}, Qt::LeftButton);
  Send(canvas, QEvent::MouseButtonRelease, {450, 310}, Qt::NoButton);
  EXPECT_NEAR(canvas.view().left, left - 50 / canvas.view().scale, 1e-9);
  EXPECT_EQ(SelectedLine(), -1);  // a drag selects nothing

  // A click on the second hole selects its drilling line, which the preview then highlights.
  canvas.Fit();
  const QPointF second = PixelOf(canvas, 30.48, 25.4);
  Send(canvas, QEvent::MouseButtonPress, second, Qt::LeftButton);
  Send(canvas, QEvent::MouseButtonRelease, second, Qt::NoButton);
  const int line = SelectedLine();
  ASSERT_GE(line, 0);
  EXPECT_EQ(form.mmo_gcode->text(line).trimmed(), QStringLiteral("G1 Z-2"));
  EXPECT_EQ(form.mmo_gcode->text(line - 2).trimmed(), QStringLiteral("G0 X30.48 Y25.4"));
  EXPECT_EQ(canvas.caret_line(), line);
  // The caret moved in the editor (the window on the screen, as the editor tells of its caret
  // when it is drawn): the preview follows.
  form.show();
  form.mmo_gcode->setCursorPosition(3, 0);
  QTest::qWait(50);
  EXPECT_EQ(canvas.caret_line(), 3);
  // Fit comes back by its button.
  canvas.ZoomAt(3, {10, 10});
  form.frm_preview->btn_fit->click();
  EXPECT_EQ(canvas.view().scale, fit.scale);
  // The same item takes it away again; the text keeps the room.
  form.N11->trigger();
  EXPECT_TRUE(form.frm_preview->isHidden());
  EXPECT_FALSE(form.N11->isChecked());
}

TEST_F(Preview, DrawsAnEditOnceTheEditsPause) {
  ToolpathView& canvas = Open();
  const RecordedToolpath* before = canvas.toolpath();
  // A rapid at cutting depth, typed before the end of the program.
  int end = 0;
  while (form.mmo_gcode->text(end).trimmed() != QStringLiteral("M5")) ++end;
  form.mmo_gcode->insertAt(QStringLiteral("G1 Z-1\r\nG0 X100 Y40\r\n"), end, 0);
  EXPECT_EQ(canvas.toolpath(), before);  // not at once
  QTest::qWait(PreviewWindow::kFollowMs + 100);
  QTRY_VERIFY_WITH_TIMEOUT(canvas.toolpath() != before && !form.frm_preview->reading(), 5000);
  EXPECT_EQ(canvas.toolpath()->summary().extents().max.x, 100);
  // The findings list what a controller would make of it, each taking the editor to its line.
  QListWidget& findings = *form.frm_preview->lst_findings;
  EXPECT_FALSE(findings.isHidden());
  ASSERT_EQ(findings.count(), 1);
  EXPECT_EQ(findings.item(0)->text(), QStringLiteral("Опасно, строка %1: ").arg(end + 2) +
                                          FindingText({.id = "gcode.rapid-at-depth"}));
  emit findings.itemActivated(findings.item(0));
  EXPECT_EQ(SelectedLine(), end + 1);
}

// A picture of the window for a person to look at:
// VELKARO_PREVIEW_SHOT=SOURCE:PNG[:ZOOM[:CONTROLLER]] converts SOURCE as the window does and saves
// the window's picture, the preview beside the program, to PNG, the preview zoomed in ZOOM times
// about a third of the way across.
TEST_F(Preview, Screenshot) {
  const QString shot = qEnvironmentVariable("VELKARO_PREVIEW_SHOT");
  if (shot.isEmpty()) GTEST_SKIP() << "VELKARO_PREVIEW_SHOT=SOURCE:PNG takes a picture";
  const QString source = shot.section(QLatin1Char(':'), 0, 0);
  desktop.file_answers.push_back(source);
  if (source.endsWith(QStringLiteral(".dxf")))
    form.AutoCad20001->trigger();
  else if (source.endsWith(QStringLiteral(".plt")) || source.endsWith(QStringLiteral(".hpgl")))
    form.HPGL1->trigger();
  else
    form.Excellondrl1->trigger();
  // The controller named fourth (linuxcnc, grbl) writes each tool's diameter, which the preview
  // draws its holes at; a drill file's tools are listed beside the fields.
  const QString controller = shot.section(QLatin1Char(':'), 3, 3);
  for (QAction* item : form.N8->actions())
    if (!controller.isEmpty() &&
        item->text().remove(u'&').compare(controller, Qt::CaseInsensitive) == 0)
      item->trigger();
  form.btn_convert->click();
  if (form.SourceKind == SourceKind::Excellon) form.N19->trigger();
  ToolpathView& canvas = Open();
  form.show();
  // The program's text narrow, the drawing wide; the second tool's holes ringed.
  QList<int> sizes = form.spl_program->sizes();
  const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
  if (form.tbl_tools) {
    sizes = {260, 260, total - 520};
    if (form.tbl_tools->rowCount() > 1) form.tbl_tools->selectRow(1);
  } else {
    sizes = {300, total - 300};
  }
  form.spl_program->setSizes(sizes);
  QApplication::processEvents();
  canvas.Fit();
  form.mmo_gcode->setCursorPosition(40, 0);
  QTest::qWait(50);
  const double zoom = shot.section(QLatin1Char(':'), 2, 2).toDouble();
  if (zoom > 0) canvas.ZoomAt(zoom, {canvas.width() / 3.0, canvas.height() / 3.0});
  canvas.DrawNow();
  EXPECT_TRUE(form.grab().save(shot.section(QLatin1Char(':'), 1, 1)));
}

}  // namespace
}  // namespace velkaro::app
