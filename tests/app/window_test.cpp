// The main window driven as a user would: its buttons and menu items, with a script answering
// the dialogs, on real files in a temporary folder.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Unit2.h"
#include "convert/jobs.h"
#include "core/file_io.h"
#include "cp1251_text.h"
#include "etg.h"
#include "scripted_desktop.h"

namespace velkaro {
// Failures show a line list as its text, not as bytes of the object.
void PrintTo(const LineList& lines, std::ostream* os) {
  *os << ::testing::PrintToString(lines.ToBytes());
}
}  // namespace velkaro

namespace velkaro::app {
namespace {

using Kind = FileDialog::Kind;

// Lines joined the way the output text holds them: each followed by CR LF.
QString Text(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

const QStringList kBoardProgram = {
    "%",
    "G90",
    "M3 S8000",
    "G1 F1000",
    "( Сверло №1 #D0.8 )",
    "( Смена инструмента !)",
    "G0 Z50",
    "M6 T1",
    "G0 Z2",
    "G0 X12.7 Y25.4",
    "G0 Z0.05",
    "G1 Z-2",
    "G0 Z2",
    "G0 X30.48 Y25.4",
    "G0 Z0.05",
    "G1 Z-2",
    "G0 Z2",
    "M5",
    "M30",
};
const std::string kBoardDrill =
    "M48\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nX30480Y25400\r\nM30\r\n";

// The drawing texts of the two DXF commands.
QStringList DrawingHeader() {
  return {"  0", "SECTION", "  2", "HEADER",       "  9", "$ACADVER",     "  1", "AC1009",
          "  9", "$EXTMIN", " 10", " 0.0",         " 20", " 0.0",         " 30", " 0.0",
          "  9", "$EXTMAX", " 10", "300.00000000", " 20", "300.00000000", " 30", " 0.0",
          "  0", "ENDSEC",  "  0", "SECTION",      "  2", "ENTITIES"};
}
QStringList DrawingLine(QString x1, QString y1, QString x2, QString y2) {
  return {"  0", "LINE", "  8", "0", " 10", x1, " 20", y1,
          " 30", " 0.0", " 11", x2,  " 21", y2, " 31", " 0.0"};
}
QStringList DrawingCircle(QString x, QString y, QString r) {
  return {"  0", "CIRCLE", "  8", "0", " 10", x, " 20", y, " 30", "0.0", " 40", r};
}
const QStringList kDrawingEnd = {"  0", "ENDSEC", "  0", "EOF"};

QString SystemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

class Window : public ::testing::Test {
 protected:
  Window() : form(desktop), about(desktop, &form) { form.SetAboutWindow(&about); }

  QString Path(const QString& name) const { return dir.filePath(name); }

  QString Write(const QString& name, const std::string& bytes) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return Path(name);
  }

  static std::string Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }

  // Opens an Excellon file through the menu, the dialog choosing it.
  void OpenExcellon(const QString& path) {
    desktop.file_answers.push_back(path);
    form.Excellondrl1->trigger();
  }

  QString Output() const { return form.mmo_gcode->text(); }
  QString Status() const { return form.sb1_panel->text(); }

  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form;
  TForm2 about;
};

// --- Start-up ----------------------------------------------------------------------------------

TEST_F(Window, StartsWithTheDefaults) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velkaro  v1.72 (for Mach3) "));
  EXPECT_EQ(kApplicationTitle, QStringLiteral("Конвертер Morvanta"));

  const std::pair<QLabel*, QString> labels[] = {
      {form.lbl1, "G01 (Подача сверления мм\\мин):"}, {form.lbl2, "Безопасная Z высота(мм):"},
      {form.lbl3, "Глубина сверления Z(мм):"},        {form.lbl6, "Высота начала сверления:"},
      {form.lbl4, "Высота подьема по Z при"},         {form.lbl5, "ручной смене сверла(мм):"},
  };
  for (const auto& [label, text] : labels) EXPECT_EQ(label->text(), text);
  const std::pair<QLineEdit*, QString> edits[] = {
      {form.edt_feed, "1000"},  {form.edt_Zup, "2"},  {form.edt_Zdown, "-2"},
      {form.edt_Zzero, "0.05"}, {form.edt_ztc, "50"},
  };
  for (const auto& [edit, text] : edits) {
    EXPECT_EQ(edit->text(), text);
    EXPECT_TRUE(edit->isEnabled());
  }
  EXPECT_TRUE(form.chk_m->isChecked());
  EXPECT_TRUE(form.chk_m->isEnabled());
  EXPECT_TRUE(form.lbl6->isEnabled());
  EXPECT_EQ(form.btn_convert->text(), QStringLiteral("Создать G-code"));
  EXPECT_EQ(form.btn_save->text(), QStringLiteral("Сохранить G-code"));
  EXPECT_FALSE(form.img1->pixmap().isNull());
  EXPECT_TRUE(form.img1->hasScaledContents());

  EXPECT_EQ(Output(), QString());
  EXPECT_FALSE(form.mmo_gcode->isReadOnly());
  EXPECT_EQ(form.mmo_gcode->eolMode(), QsciScintilla::EolWindows);
  EXPECT_EQ(form.mmo_gcode->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form.mmo_gcode->wrapMode(), QsciScintilla::WrapNone);
  EXPECT_EQ(form.pb->value(), 0);
  EXPECT_EQ(Status(), QString());

  EXPECT_EQ(form.SourceKind, SourceKind::None);
  EXPECT_EQ(form.mmo1, LineList::FromBytes("\r\n"));
  EXPECT_EQ(form.mmo1.size(), 1u);
  EXPECT_EQ(form.mmo2, LineList::FromBytes("\r\n"));
  EXPECT_EQ(form.dlgOpen.Filter, QString());
  EXPECT_EQ(form.dlgOpen.FileName, QString());
  EXPECT_EQ(form.dlgSave.Filter, QString());
  EXPECT_EQ(form.dlgSave.FileName, QString());

  EXPECT_FALSE(about.isVisible());
  EXPECT_TRUE(desktop.dialogs.empty());
}

TEST_F(Window, ControlsSitWhereTheLayoutPutsThem) {
  EXPECT_EQ(form.centralWidget()->size(), QSize(379, 436));
  // The window is the client area under the menu bar at first, and may then grow.
  EXPECT_EQ(form.size(), QSize(379, form.centralWidget()->geometry().bottom() + 1));
  EXPECT_EQ(form.centralWidget()->y(), form.mm1->sizeHint().height());
  EXPECT_EQ(form.minimumSize(), form.size());
  EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.pos(), QPoint(237, 174));
  EXPECT_EQ(form.font().pixelSize(), 11);

  const std::pair<QWidget*, QRect> boxes[] = {
      {form.img1, {8, 0, 161, 105}},       {form.edt_feed, {8, 128, 161, 21}},
      {form.edt_Zup, {8, 168, 161, 21}},   {form.edt_Zdown, {8, 208, 161, 21}},
      {form.edt_Zzero, {8, 248, 161, 19}}, {form.chk_m, {143, 272, 17, 17}},
      {form.edt_ztc, {8, 304, 161, 21}},   {form.btn_convert, {8, 336, 161, 25}},
      {form.btn_save, {8, 368, 161, 25}},  {form.mmo_gcode, {176, 1, 201, 392}},
      {form.pb, {0, 400, 377, 17}},        {form.sb1, {0, 417, 379, 19}},
  };
  // Each box in the client area (the text sits in the splitter that holds the preview).
  for (const auto& [widget, box] : boxes)
    EXPECT_EQ(QRect(widget->mapTo(form.centralWidget(), QPoint(0, 0)), widget->size()), box)
        << widget->metaObject()->className();
  const std::pair<QLabel*, QPoint> labels[] = {
      {form.lbl1, {8, 112}}, {form.lbl2, {8, 152}}, {form.lbl3, {8, 192}},
      {form.lbl6, {8, 232}}, {form.lbl4, {8, 272}}, {form.lbl5, {8, 288}},
  };
  for (const auto& [label, place] : labels) {
    EXPECT_EQ(label->pos(), place) << label->text().toStdString();
    // Captions are whole: none runs under the output text, and the first tool-change caption
    // ends before its check box.
    EXPECT_LE(label->geometry().right(), label == form.lbl4 ? 142 : 175)
        << label->text().toStdString();
  }
}

// Resized, the window gives its room to the program's text and the findings; the fields keep
// their places and sizes, the status bar and the bar stay at the bottom, full width.
TEST_F(Window, AResizeGivesTheRoomToTheTextAndTheFindings) {
  form.N14->setChecked(true);  // the classic reading, whose check finds the inch units
  OpenExcellon(Write("inch.drl", "M48\r\nINCH\r\nT1C0.03\r\n%\r\nT1\r\nX1000Y1000\r\nM30\r\n"));
  ASSERT_FALSE(form.pnl_findings->isHidden());
  form.show();
  QApplication::processEvents();
  QWidget* const fields[] = {form.img1,        form.lbl1,      form.edt_feed, form.edt_Zup,
                             form.edt_Zdown,   form.edt_Zzero, form.chk_m,    form.edt_ztc,
                             form.btn_convert, form.btn_save};
  std::vector<QRect> before;
  for (QWidget* field : fields) before.push_back(field->geometry());
  const QSize text = form.mmo_gcode->size(), findings = form.lst_findings->size();
  EXPECT_EQ(form.centralWidget()->size(), QSize(379, 436 + 112));

  form.resize(1000, 800);
  QTRY_COMPARE_WITH_TIMEOUT(form.width(), 1000, 5000);
  QApplication::processEvents();
  const QSize client = form.centralWidget()->size();
  ASSERT_GT(client.height(), 548);
  for (std::size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(fields[i]->geometry(), before[i]) << fields[i]->metaObject()->className();
  EXPECT_EQ(form.mmo_gcode->width(), text.width() + 1000 - 379);
  EXPECT_GT(form.mmo_gcode->height(), text.height());
  EXPECT_EQ(form.lst_findings->width(), findings.width() + 1000 - 379);
  EXPECT_GT(form.lst_findings->height(), findings.height());
  EXPECT_EQ(form.sb1->geometry(), QRect(0, client.height() - 19, 1000, 19));
  EXPECT_EQ(form.pb->geometry(), QRect(0, client.height() - 36, 998, 17));
  EXPECT_EQ(form.btn_full->geometry().right(), 999 - 2);
  EXPECT_EQ(form.pnl_findings->geometry().bottom() + 1, form.pb->y());
  EXPECT_EQ(
      form.mmo_gcode->mapTo(form.centralWidget(), QPoint(0, 0)).y() + form.mmo_gcode->height() + 7,
      form.pnl_findings->y());
}

TEST_F(Window, MenusHoldTheirCommandsInOrder) {
  auto texts = [](const QList<QAction*>& actions) {
    QStringList result;
    for (QAction* action : actions) result << action->text();
    return result;
  };
  EXPECT_EQ(texts(form.mm1->actions()),
            (QStringList{"&Файл", "&Действия", "&Контроллер", "&Справка"}));
  EXPECT_EQ(texts(form.N1->actions()),
            (QStringList{"&Открыть...", "Открыть &Excellon (.drl)", "Открыть &HPGL (.plt)",
                         "Open HPGL (.plt) -> convert to .dxf",
                         "Open HPGL (.plt) + Open Excellon (.drl) -> convert to .dxf",
                         "Открыть &AutoCad 2000 (.dxf)", "&Сохранить G-Code",
                         "Сохранить G-code &как...", "В&ыход"}));
  EXPECT_EQ(
      texts(form.N3->actions()),
      (QStringList{"&Создать G-code", "Сохранить &G-code", "К&лассическое чтение", "П&олное чтение",
                   "&Автоматическое чтение", "&Формат Excellon...", "Сло&и чертежа...",
                   "До&пуск кривых...", "Лист плотте&ра", "&Гравировать надписи плота",
                   "&Траектория и сводка...", "Обработка...", "Табли&ца инструментов"}));
  // The reading at start is the kinds' default, the auto one.
  EXPECT_TRUE(form.N15->isChecked());
  EXPECT_FALSE(form.N14->isChecked() || form.N9->isChecked());
  EXPECT_EQ(texts(form.N8->actions()), (QStringList{"&Mach3", "&LinuxCNC", "&GRBL"}));
  EXPECT_EQ(texts(form.N20->actions()), (QStringList{"&a4", "&a3", "&letter", "&tabloid"}));
  EXPECT_TRUE(form.N20->actions()[0]->isChecked());
  EXPECT_EQ(texts(form.N5->actions()), (QStringList{"&Посмотреть справку", "&О программе"}));
  // In each menu a mnemonic names one item only.
  for (QMenu* menu : {form.N1, form.N3, form.N8, form.N5}) {
    QStringList keys;
    for (QAction* action : menu->actions()) {
      const QString key = QKeySequence::mnemonic(action->text()).toString();
      if (key.isEmpty()) continue;
      EXPECT_FALSE(keys.contains(key)) << action->text().toStdString();
      keys << key;
    }
  }
}

// The plot's sheet (--paper) for the full reading: the program made for the sheet chosen, and
// one made before the choice out of date.
TEST_F(Window, PaperChoosesThePlotsFrameForTheFullReading) {
  // SC without IP: the frame of the sheet gives the plot its size.
  const std::string plot = "IN;SC0,100,0,100;SP1;PU100,100;PD;PU0,0;\r\n";
  desktop.file_answers.push_back(Write("sc.plt", plot));
  form.HPGL1->trigger();
  form.N9->setChecked(true);
  form.btn_convert->click();
  const QString on_a4 = Output();
  form.N20->actions()[2]->trigger();  // letter
  EXPECT_EQ(form.PaperChosen, Paper::kLetter);
  EXPECT_EQ(form.OutOfDate(), QStringList{QStringLiteral("чтение")});
  form.btn_convert->click();
  EXPECT_TRUE(form.OutOfDate().isEmpty());
  for (const Paper paper : {Paper::kA4, Paper::kLetter}) {
    JobReading reading;
    reading.reading = ReadingNamed(SourceKind::Hpgl, "full");
    reading.options.paper = paper;
    GcodeFields fields;
    fields.zdown = "-0.35";  // the plot's default depth
    LineList expected;
    RunGcodeJob(SourceKind::Hpgl, LineList::FromBytes(plot), fields, expected, nullptr,
                Controller::Mach3, reading);
    std::string utf8;
    EXPECT_EQ((paper == Paper::kA4 ? on_a4 : Output()).toStdString(),
              std::string(Utf8OfCp1251(expected.ToBytes(), utf8)));
  }
  EXPECT_NE(Output(), on_a4);
  EXPECT_TRUE(desktop.errors.empty());
}

// Справка shows the README's part for users, and nothing of its part for developers.
TEST_F(Window, HelpShowsTheUserGuide) {
  form.N6->trigger();
  ASSERT_EQ(desktop.guides.size(), 1u);
  EXPECT_EQ(desktop.guides[0].caption, QStringLiteral("Справка Velkaro"));
  const QString& guide = desktop.guides[0].text;
  EXPECT_TRUE(guide.startsWith(QStringLiteral("# Velkaro\n")));
  EXPECT_TRUE(guide.contains(QStringLiteral("\n## The window\n")));
  EXPECT_TRUE(guide.contains(QStringLiteral("\n## Controllers\n")));
  EXPECT_FALSE(guide.contains(QStringLiteral("## For developers")));
  EXPECT_TRUE(desktop.dialogs.empty());
  EXPECT_EQ(Output(), QString());
}

// The keys do what their menu items do, in the window on the screen: Ctrl+O opens any kind
// (told by name and content), F5 creates the program, Ctrl+S and Ctrl+Shift+S save it, F1
// shows the guide.
TEST_F(Window, KeysActAsTheirCommands) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A plot under a name that leaves its kind open: its instructions tell.
  desktop.file_answers.push_back(Write("sign.txt", "IN;SP1;PU0,0;PD400,400;PU;\r\n"));
  QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].kind, Kind::Open);
  for (const char* pattern : {"*.drl", "*.plt", "*.dxf", "Все файлы|*|"})
    EXPECT_TRUE(desktop.dialogs[0].filter.contains(QString::fromUtf8(pattern)))
        << pattern << " in " << desktop.dialogs[0].filter.toStdString();
  EXPECT_EQ(form.SourceKind, SourceKind::Hpgl);
  EXPECT_EQ(form.lbl3->text(), QStringLiteral("Глубина гравировки Z(мм):"));

  desktop.file_answers.push_back(Write("board.drl", kBoardDrill));
  QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(form.SourceKind, SourceKind::Excellon);
  QTest::keyClick(&form, Qt::Key_F5);
  EXPECT_EQ(Output(), Text(kBoardProgram));

  desktop.file_answers.push_back(Path("first.tap"));
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(desktop.dialogs.back().kind, Kind::Save);
  EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("board.drl-gcode.tap"));
  EXPECT_EQ(Read(Path("first.tap")).substr(0, 10), "%\r\nG90\r\nM3");
  desktop.file_answers.push_back(Path("second.tap"));
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Read(Path("second.tap")), Read(Path("first.tap")));
  EXPECT_EQ(desktop.dialogs.size(), 4u);

  QTest::keyClick(&form, Qt::Key_F1);
  EXPECT_EQ(desktop.guides.size(), 1u);
  EXPECT_TRUE(desktop.errors.empty());
}

// --- Source kinds --------------------------------------------------------------------------------

struct KindCase {
  const char* name;
  QAction* TForm1::*item;
  SourceKind kind;
  QString feed_caption;
  QString depth_caption;
  QString depth;
  bool drilling;
  QString filter;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenSource : public Window, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OpenSource, RelabelsFieldsThenLoadsTheChosenFile) {
  const KindCase& c = GetParam();
  const QString earlier = Write("earlier.txt", "first\r\nsecond\r\n");
  desktop.file_answers = {earlier};
  form.HPGL1->trigger();  // some earlier source, so that a cancel has something to keep
  form.edt_Zdown->setText("7");

  // Cancelled: the kind and the fields change, the source and the status stay.
  desktop.file_answers = {std::nullopt};
  (form.*c.item)->trigger();
  EXPECT_EQ(form.SourceKind, c.kind);
  EXPECT_EQ(form.lbl1->text(), c.feed_caption);
  EXPECT_EQ(form.lbl3->text(), c.depth_caption);
  EXPECT_EQ(form.edt_Zdown->text(), c.depth);
  for (QWidget* w :
       std::initializer_list<QWidget*>{form.chk_m, form.edt_ztc, form.edt_Zzero, form.lbl6})
    EXPECT_EQ(w->isEnabled(), c.drilling) << w->metaObject()->className();
  for (QWidget* w : std::initializer_list<QWidget*>{form.lbl2, form.lbl4, form.lbl5, form.edt_feed,
                                                    form.edt_Zup})
    EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(form.edt_Zzero->text(), QStringLiteral("0.05"));  // a disabled field keeps its text
  ASSERT_EQ(desktop.dialogs.size(), 2u);
  EXPECT_EQ(desktop.dialogs[1].kind, Kind::Open);
  EXPECT_EQ(desktop.dialogs[1].filter, c.filter);
  EXPECT_EQ(desktop.dialogs[1].file_name, earlier);  // the dialog remembers the last choice
  EXPECT_EQ(Status(), QStringLiteral("Файл:") + earlier);
  EXPECT_EQ(form.mmo1, LineList::FromBytes("first\r\nsecond\r\n"));

  // Confirmed: the file's lines replace the source, the status names the file.
  const QString chosen = Write(QStringLiteral("деталь.src"), "A\rB\nC");
  form.edt_Zdown->setText("7");
  desktop.file_answers = {chosen};
  (form.*c.item)->trigger();
  EXPECT_EQ(form.edt_Zdown->text(), c.depth);
  EXPECT_EQ(form.mmo1, LineList::FromBytes("A\r\nB\r\nC\r\n"));
  EXPECT_EQ(Status(), QStringLiteral("Файл:") + chosen);
  EXPECT_EQ(form.dlgOpen.FileName, chosen);
  EXPECT_TRUE(desktop.errors.empty());
  EXPECT_EQ(Output(), QString());  // opening converts nothing
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpenSource,
    ::testing::Values(
        KindCase{"Excellon", &TForm1::Excellondrl1, SourceKind::Excellon,
                 "G01 (Подача сверления мм\\мин):", "Глубина сверления Z(мм):", "-2", true,
                 "Excellon|*.drl;*.drd;*.xln;*.exc;*.cnc;*.ncd;*.txt;*.nc|Все файлы|*|"},
        KindCase{"Hpgl", &TForm1::HPGL1, SourceKind::Hpgl,
                 "G01 (Подача гравировки мм\\мин):", "Глубина гравировки Z(мм):", "-0.35", false,
                 "hpgl|*.plt;*.hpgl;*.hpg;*.hp;*.hgl;*.gl|Все файлы|*|"},
        KindCase{"Dxf", &TForm1::AutoCad20001, SourceKind::Dxf, "G01 (Подача мм\\мин):",
                 "Глубина фрезерования Z(мм):", "-0.5", false, "AutoCad 2000|*.dxf|Все файлы|*|"}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// --- Create G-code -------------------------------------------------------------------------------

// The program is shown from its first line, replaces the text at once (one textChanged), and
// leaves nothing to undo: neither the previous text nor the user's edits come back.
TEST_F(Window, ProgramIsShownFromItsStartWithNothingToUndo) {
  OpenExcellon(Write("board.drl", kBoardDrill));
  form.mmo_gcode->setText("previous text");
  form.mmo_gcode->insert("edit ");
  form.mmo_gcode->setCursorPosition(0, 3);
  QSignalSpy changes(form.mmo_gcode, &QsciScintilla::textChanged);
  form.btn_convert->click();
  EXPECT_EQ(Output(), Text(kBoardProgram));
  EXPECT_EQ(changes.count(), 2);  // emptied when the conversion starts, then filled
  int line = -1;
  int index = -1;
  form.mmo_gcode->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(form.mmo_gcode->firstVisibleLine(), 0);
  EXPECT_FALSE(form.mmo_gcode->isUndoAvailable());
  form.mmo_gcode->undo();
  EXPECT_EQ(Output(), Text(kBoardProgram));
  // A plain text: the document keeps no styles, holds UTF-8 and ends typed lines in CR LF.
  EXPECT_EQ(form.mmo_gcode->SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS),
            QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE);
  EXPECT_TRUE(form.mmo_gcode->isUtf8());
  EXPECT_EQ(form.mmo_gcode->eolMode(), QsciScintilla::EolWindows);
}

TEST_F(Window, CreateGcodeWithoutSourceChangesNothing) {
  form.pb->setRange(0, 5);
  form.btn_convert->click();
  form.N4->trigger();
  EXPECT_EQ(Output(), QString());
  EXPECT_EQ(form.pb->value(), 0);
  EXPECT_EQ(form.pb->maximum(), 5);
  EXPECT_TRUE(desktop.errors.empty());
  EXPECT_TRUE(desktop.dialogs.empty());
}

TEST_F(Window, ExcellonRunFillsTheOutputAndReturnsTheBarToZero) {
  OpenExcellon(Write("board.drl", kBoardDrill));
  form.mmo_gcode->setText("previous text");
  form.btn_convert->click();
  EXPECT_EQ(Output(), Text(kBoardProgram));
  EXPECT_EQ(form.pb->maximum(), 7);
  EXPECT_EQ(form.pb->value(), 0);

  // The menu item presses the button: the same program, the user's edits replaced.
  form.mmo_gcode->setText("edited");
  form.N4->trigger();
  EXPECT_EQ(Output(), Text(kBoardProgram));
  EXPECT_TRUE(desktop.errors.empty());
}

// The controller menu: one item checked, Mach3 at start; Create G-code writes for the checked
// one, with the fields as they stand.
TEST_F(Window, ControllerMenuChoosesWhatCreateGcodeWritesFor) {
  EXPECT_TRUE(form.Mach31->isChecked());
  EXPECT_FALSE(form.LinuxCNC1->isChecked());
  EXPECT_FALSE(form.GRBL1->isChecked());
  const QString path = Write("board.drl", kBoardDrill);
  OpenExcellon(path);
  form.edt_feed->setText("750");
  const struct {
    QAction* item;
    Controller controller;
  } cases[] = {{form.GRBL1, Controller::Grbl},
               {form.LinuxCNC1, Controller::LinuxCnc},
               {form.Mach31, Controller::Mach3}};
  for (const auto& c : cases) {
    c.item->trigger();
    for (QAction* item : form.N8->actions()) EXPECT_EQ(item->isChecked(), item == c.item);
    EXPECT_EQ(form.TargetController, c.controller);
    form.btn_convert->click();
    GcodeFields fields;
    fields.feed = "750";
    LineList expected;
    RunGcodeJob(SourceKind::Excellon, LoadLines(path.toStdString()), fields, expected, nullptr,
                c.controller);
    EXPECT_EQ(Output(), DecodeCp1251(expected.buffer())) << c.item->text().toStdString();
  }
  EXPECT_TRUE(Output().startsWith("%\r\nG90\r\n"));
  form.GRBL1->trigger();
  form.N4->trigger();
  EXPECT_TRUE(Output().contains("\r\nM0\r\n")) << Output().toStdString();
  // Triggering the checked item again keeps it checked.
  form.GRBL1->trigger();
  EXPECT_TRUE(form.GRBL1->isChecked());
  EXPECT_TRUE(desktop.errors.empty());
}

TEST_F(Window, FieldTextsGoIntoTheProgramVerbatim) {
  OpenExcellon(Write("board.drl", kBoardDrill));
  form.edt_feed->setText(QStringLiteral("750 мм/мин"));
  form.edt_Zup->setText("3");
  form.edt_Zdown->setText("-1.5");
  form.edt_Zzero->setText("0.1");
  form.edt_ztc->setText("40");
  form.chk_m->setChecked(false);
  form.btn_convert->click();
  EXPECT_EQ(Output(),
            Text({"%", "G90", "M3 S8000", "G1 F750 мм/мин", "( Сверло №1 #D0.8 )",
                  "( Смена инструмента !)", "M6 T1", "G0 X12.7 Y25.4", "G0 Z0.1", "G1 Z-1.5",
                  "G0 Z3", "G0 X30.48 Y25.4", "G0 Z0.1", "G1 Z-1.5", "G0 Z3", "M5", "M30"}));
}

// Each kind runs its own converter with its own working depth; the core's result for the same
// file and texts is what the window must show.
TEST_F(Window, EveryKindConvertsWithItsDefaults) {
  const std::string plot = "IN;\r\nSP1;\r\nPU;\r\nPA1000,2000;\r\nPD;\r\nPA3000,2000;\r\nPU;\r\n";
  // A drawing as the plot command writes it, which the milling converter reads back.
  const QString plot_path = Write("part.plt", plot);
  desktop.file_answers = {plot_path, Path("part.dxf")};
  form.Openpltconverttodxf1->trigger();

  const struct {
    QAction* item;
    QString path;
    SourceKind kind;
  } cases[] = {
      {form.Excellondrl1, Write("board.drl", kBoardDrill), SourceKind::Excellon},
      {form.HPGL1, plot_path, SourceKind::Hpgl},
      {form.AutoCad20001, Path("part.dxf"), SourceKind::Dxf},
  };
  for (const auto& c : cases) {
    desktop.file_answers = {c.path};
    c.item->trigger();
    form.btn_convert->click();
    GcodeFields fields;
    fields.zdown = std::string(DefaultZdown(c.kind));
    LineList expected;
    RunGcodeJob(c.kind, LoadLines(c.path.toStdString()), fields, expected);
    EXPECT_GT(expected.size(), 8u) << c.path.toStdString();
    EXPECT_EQ(Output(), DecodeCp1251(expected.buffer())) << c.path.toStdString();
  }
  EXPECT_TRUE(desktop.errors.empty());
}

// --- Save G-code -------------------------------------------------------------------------------

TEST_F(Window, SaveProposesTheSourceNameAndWritesTheEditedText) {
  const QString folder = Path("sources");
  ASSERT_TRUE(QDir().mkpath(folder));
  OpenExcellon(Write("sources/board.drl", kBoardDrill));
  form.btn_convert->click();
  // The user inserts a comment of their own after the feed line.
  form.mmo_gcode->insertAt(QStringLiteral("( Проверка €)\r\n"), 4, 0);

  const QString target = Write("out.tap", "an older file");  // replaced without a question
  desktop.file_answers = {target};
  form.btn_save->click();
  ASSERT_EQ(desktop.dialogs.size(), 2u);
  EXPECT_EQ(desktop.dialogs[1].kind, Kind::Save);
  EXPECT_EQ(desktop.dialogs[1].filter,
            QStringLiteral("Mach3 CNC (.tap)|*.tap|All Files (*.*)|*.*|"));
  EXPECT_EQ(desktop.dialogs[1].file_name, QStringLiteral("board.drl-gcode.tap"));
  EXPECT_TRUE(desktop.errors.empty());
  EXPECT_EQ(Read(target),
            "%\r\nG90\r\nM3 S8000\r\nG1 F1000\r\n"
            "( \xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 \x88)\r\n"
            "( \xD1\xE2\xE5\xF0\xEB\xEE \xB9"
            "1 #D0.8 )\r\n"
            "( \xD1\xEC\xE5\xED\xE0 \xE8\xED\xF1\xF2\xF0\xF3\xEC\xE5\xED\xF2\xE0 !)\r\n"
            "G0 Z50\r\nM6 T1\r\nG0 Z2\r\n"
            "G0 X12.7 Y25.4\r\nG0 Z0.05\r\nG1 Z-2\r\nG0 Z2\r\n"
            "G0 X30.48 Y25.4\r\nG0 Z0.05\r\nG1 Z-2\r\nG0 Z2\r\nM5\r\nM30\r\n");

  // Both menu items press the button; cancelling writes nothing.
  for (QAction* item : {form.GCode1, form.Gcode2}) {
    desktop.file_answers = {std::nullopt};
    item->trigger();
    EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("board.drl-gcode.tap"));
  }
  EXPECT_EQ(desktop.dialogs.size(), 4u);
  EXPECT_EQ(Read(target).substr(0, 5), "%\r\nG9");
}

// A program knows what made it: any change after Create G-code (another source, another
// controller, the layers, a field) shows it out of date, and Save asks first and proposes the
// name of the source it was made from. A fresh Create clears it; hand edits are the user's.
TEST_F(Window, AProgramMadeBeforeAChangeIsOutOfDateAndSaveAsksFirst) {
  const QString board = Write("board.drl", kBoardDrill);
  const QString sign = Write("sign.plt", "IN;SP1;PU0,0;PD400,400;PU;\r\n");
  const QString drawing = QStringLiteral(VELKARO_FIXTURES_DIR "/two-layers.dxf");
  const auto fresh = [&] {
    EXPECT_TRUE(form.sb1_stale->isHidden());
    EXPECT_TRUE(form.OutOfDate().isEmpty());
  };
  const auto stale = [&](const QString& what) {
    EXPECT_FALSE(form.sb1_stale->isHidden()) << what.toStdString();
    EXPECT_TRUE(form.OutOfDate().contains(what)) << form.OutOfDate().join(",").toStdString();
    ASSERT_GT(form.lst_findings->count(), 0);
    EXPECT_TRUE(
        form.lst_findings->item(0)->text().startsWith(QStringLiteral("Программа устарела")));
    EXPECT_TRUE(form.lst_findings->item(0)->text().contains(what));
    EXPECT_FALSE(form.pnl_findings->isHidden());
  };
  const auto made = [&](const QString& path, QAction* open) {
    desktop.file_answers.push_back(path);
    open->trigger();
    form.btn_convert->click();
    fresh();
  };

  // Another source opened: Save asks; No writes nothing and shows no dialog.
  made(board, form.Excellondrl1);
  const QString program = Output();
  desktop.file_answers.push_back(sign);
  form.HPGL1->trigger();
  stale(QStringLiteral("источник"));
  EXPECT_EQ(Output(), program);
  const std::size_t dialogs = desktop.dialogs.size();
  desktop.confirm_answers = {false};
  form.btn_save->click();
  ASSERT_EQ(desktop.questions.size(), 1u);
  EXPECT_TRUE(desktop.questions[0].text.startsWith(QStringLiteral("Программа устарела")));
  EXPECT_EQ(desktop.dialogs.size(), dialogs);
  // Yes: the name proposed is that of the drill file the program was made from.
  const QString target = Path("saved.tap");
  desktop.confirm_answers = {true};
  desktop.file_answers = {target};
  form.btn_save->click();
  EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("board.drl-gcode.tap"));
  EXPECT_EQ(DecodeCp1251(Read(target)), program);
  // Create again: up to date, and Save asks nothing.
  form.btn_convert->click();
  fresh();
  desktop.file_answers = {target};
  form.btn_save->click();
  EXPECT_EQ(desktop.questions.size(), 2u);
  EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("sign.plt-gcode.tap"));

  // Another controller, and the caption names it; back to the first, up to date again.
  made(board, form.Excellondrl1);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velkaro  v1.72 (for Mach3) "));
  form.GRBL1->trigger();
  stale(QStringLiteral("контроллер"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velkaro  v1.72 (for GRBL) "));
  form.Mach31->trigger();
  fresh();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Velkaro  v1.72 (for Mach3) "));

  // A field, and a hand edit of the text, which is the user's.
  form.mmo_gcode->insertAt(QStringLiteral("(mine)\r\n"), 4, 0);
  fresh();
  form.edt_feed->setText(QStringLiteral("750"));
  stale(QStringLiteral("поля"));
  form.edt_feed->setText(QStringLiteral("1000"));
  fresh();

  // The layers of a drawing.
  made(drawing, form.AutoCad20001);
  desktop.choice_answers.push_back(QStringList{"Engrave"});
  form.N12->trigger();
  stale(QStringLiteral("слои"));
  form.btn_convert->click();
  fresh();
  EXPECT_TRUE(desktop.errors.empty());
}

// A program whose own reading finds a danger (a safe height below the work) asks before Save.
TEST_F(Window, SaveOfADangerousProgramAsksFirst) {
  OpenExcellon(Write("board.drl", kBoardDrill));
  form.edt_Zup->setText(QStringLiteral("-2"));
  form.btn_convert->click();
  bool program_danger = false;
  for (int i = 0; i < form.lst_findings->count(); ++i)
    program_danger = program_danger || form.lst_findings->item(i)->text().startsWith(
                                           QStringLiteral("Программа, строка"));
  EXPECT_TRUE(program_danger);
  desktop.confirm_answers = {false};
  form.btn_save->click();
  ASSERT_EQ(desktop.questions.size(), 1u);
  EXPECT_TRUE(desktop.questions[0].text.contains(QStringLiteral("опасные места")));
  EXPECT_EQ(desktop.dialogs.size(), 1u);  // the open dialog only
}

TEST_F(Window, SaveWithoutSourceKeepsTheDialogsName) {
  form.mmo_gcode->setText(QStringLiteral("typed by hand\nсекунда"));
  desktop.file_answers = {Path("hand.tap")};
  form.btn_save->click();
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_EQ(desktop.dialogs[0].file_name, QString());
  EXPECT_EQ(Read(Path("hand.tap")), "typed by hand\r\n\xF1\xE5\xEA\xF3\xED\xE4\xE0\r\n");

  desktop.file_answers = {std::nullopt};
  form.btn_save->click();
  EXPECT_EQ(desktop.dialogs[1].file_name, Path("hand.tap"));  // the last choice, untouched
}

TEST_F(Window, SaveRefusesACharacterTheCodePageLacksAndWritesNothing) {
  // A "%3" in the name must not be taken for a place holder of the message.
  const QString target = Write("keep%3.tap", "old content\r\n");
  form.mmo_gcode->setText(QStringLiteral("G90\r\nG0 X1 ; 中\r\nM30\r\n"));
  desktop.file_answers = {target};
  form.btn_save->click();
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(desktop.errors[0].text,
            QStringLiteral("Cannot save \"") + target +
                QStringLiteral("\": the character \"中\" (U+4E2D) in line 2, column 9 "
                               "has no Windows-1251 code. Nothing was written."));
  EXPECT_EQ(Read(target), "old content\r\n");
  EXPECT_EQ(Output(),
            QStringLiteral("G90\r\nG0 X1 ; 中\r\nM30\r\n"));  // the text stays for the user to fix
}

TEST_F(Window, SaveRefusesToWriteOverALoadedSource) {
  const QString drill = Write("board.drl", kBoardDrill);
  OpenExcellon(drill);
  form.btn_convert->click();
  const QString link = Path("link.tap");
  ASSERT_TRUE(QFile::link(drill, link));
  for (const QString& target : {drill, link}) {
    desktop.errors.clear();
    desktop.file_answers = {target};
    form.btn_save->click();
    ASSERT_EQ(desktop.errors.size(), 1u);
    EXPECT_EQ(desktop.errors[0].text, QStringLiteral("Cannot save \"") + target +
                                          QStringLiteral("\": it would be written over the source "
                                                         "\"") +
                                          drill + QStringLiteral("\". Nothing was written."));
    EXPECT_EQ(Read(drill), kBoardDrill);
  }
  // Another file is saved as ever.
  desktop.errors.clear();
  desktop.file_answers = {Path("board.tap")};
  form.btn_save->click();
  EXPECT_TRUE(desktop.errors.empty());
  EXPECT_EQ(Read(Path("board.tap")).substr(0, 5), "%\r\nG9");
}

// A pipe that no program reads would hold the window's thread until one did: an error box.
TEST_F(Window, SaveIntoAPipeWithoutAReaderIsAnErrorBoxAtOnce) {
  OpenExcellon(Write("board.drl", kBoardDrill));
  form.btn_convert->click();
  const QString pipe = Path("program.fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  desktop.file_answers = {pipe};
  form.btn_save->click();
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(desktop.errors[0].text, QStringLiteral("Cannot create file \"") + pipe +
                                        QStringLiteral("\". It is a pipe that no program reads."));
}

// A file of another user that this one may not give back to its owner (not root): saved, and
// the status bar says whose the file is now.
TEST_F(Window, SaveOverAnotherUsersFileSaysItBecomesTheUsers) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and a user nobody";
  OpenExcellon(Write("board.drl", kBoardDrill));
  form.btn_convert->click();
  ASSERT_TRUE(QDir().mkpath(Path("shared")));
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(Path("shared")).constData(), 0777), 0);
  const QString target = Write("shared/theirs.tap", "old");
  const QByteArray name = QFile::encodeName(target);
  ASSERT_EQ(::chown(name.constData(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod(name.constData(), 0666), 0);
  desktop.file_answers = {target};
  constexpr uid_t kUser = 12345;  // a user without a name
  ASSERT_EQ(::seteuid(kUser), 0);
  form.btn_save->click();
  ASSERT_EQ(::seteuid(0), 0);
  EXPECT_TRUE(desktop.errors.empty());
  struct stat info {};
  ASSERT_EQ(::stat(name.constData(), &info), 0);
  EXPECT_EQ(info.st_uid, kUser);
  EXPECT_EQ(Read(target).substr(0, 5), "%\r\nG9");
  EXPECT_EQ(form.sb1->currentMessage(),
            QStringLiteral("the file \"") + target + QStringLiteral("\" belonged to the user ") +
                QString::fromLocal8Bit(nobody->pw_name) +
                QStringLiteral(": it is replaced as the current user (12345), who may not keep "
                               "another user's ownership"));
}

// --- Errors --------------------------------------------------------------------------------------

class ErrorBox;

struct ErrorCase {
  const char* name;
  std::function<void(ErrorBox&)> act;
  std::function<QString(ErrorBox&)> message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorBox : public Window, public ::testing::WithParamInterface<ErrorCase> {
 public:
  // The classic reading's messages.
  ErrorBox() { form.N14->setChecked(true); }
  using Window::desktop;
  using Window::form;
  using Window::OpenExcellon;
  using Window::Path;
  using Window::Write;
};

TEST_P(ErrorBox, ShowsTheMessageUnderTheApplicationTitle) {
  GetParam().act(*this);
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(desktop.errors[0].caption, QStringLiteral("Конвертер Morvanta"));
  EXPECT_EQ(desktop.errors[0].text, GetParam().message(*this));
  // The window stays usable.
  desktop.file_answers = {std::nullopt};
  form.HPGL1->trigger();
  EXPECT_EQ(form.SourceKind, SourceKind::Hpgl);
  EXPECT_EQ(desktop.errors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBox,
    ::testing::Values(
        ErrorCase{"NumberInDrillFile",
                  [](ErrorBox& t) {
                    t.OpenExcellon(t.Write("bad.drl", "M48\r\nT1C0.8\r\n%\r\nY25400X12700\r\n"));
                    t.form.btn_convert->click();
                  },
                  [](ErrorBox&) {
                    return QStringLiteral("'25400X12700' is not a valid floating point value.");
                  }},
        ErrorCase{
            "NumberInPlotPass",
            [](ErrorBox& t) {
              t.desktop.file_answers = {t.Write("bad.plt", "PA100,200;\r\nPA;\r\n")};
              t.form.Openpltconverttodxf1->trigger();
            },
            [](ErrorBox&) { return QStringLiteral("';' is not a valid floating point value."); }},
        ErrorCase{"ToolNumberInDrillPass",
                  [](ErrorBox& t) {
                    t.desktop.file_answers = {std::nullopt, t.Write("bad.drl", "%\r\nT1a\r\n")};
                    t.form.OpenHPGLOpendrlconverttodxf1->trigger();
                  },
                  [](ErrorBox&) { return QStringLiteral("'1a' is not a valid integer value."); }},
        ErrorCase{"UnreadableSource", [](ErrorBox& t) { t.OpenExcellon(t.Path("missing.drl")); },
                  [](ErrorBox& t) {
                    return QStringLiteral("Cannot open file \"") + t.Path("missing.drl") +
                           QStringLiteral("\". ") + SystemReason(ENOENT) + QStringLiteral(".");
                  }},
        ErrorCase{"UnwritableTarget",
                  [](ErrorBox& t) {
                    t.OpenExcellon(t.Write("board.drl", kBoardDrill));
                    t.form.btn_convert->click();
                    t.desktop.file_answers = {t.Path("no/such/folder.tap")};
                    t.form.btn_save->click();
                  },
                  [](ErrorBox& t) {
                    return QStringLiteral("Cannot create file \"") + t.Path("no/such/folder.tap") +
                           QStringLiteral("\". ") + SystemReason(ENOENT) + QStringLiteral(".");
                  }},
        ErrorCase{"FieldCharacterOutsideTheCodePage",
                  [](ErrorBox& t) {
                    t.OpenExcellon(t.Write("board.drl", kBoardDrill));
                    t.form.edt_feed->setText(QStringLiteral("1000✓"));
                    t.form.btn_convert->click();
                    EXPECT_EQ(t.form.mmo_gcode->text(), QString());  // nothing was converted
                  },
                  [](ErrorBox&) {
                    return QStringLiteral(
                        "Cannot create G-code: the character \"✓\" (U+2713) in the field "
                        "\"G01 (Подача сверления мм\\мин):\" has no Windows-1251 code.");
                  }}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(Window, FailedRunKeepsItsLinesAndTheBarAtTheFailingLine) {
  form.N14->setChecked(true);  // the classic reading, which stops at the line
  OpenExcellon(Write("bad.drl",
                     "M48\r\nT1C0.8\r\n%\r\nT1\r\nX1000Y1000\r\nY25400X12700\r\nX1Y1\r\nM30\r\n"));
  form.btn_convert->click();
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(form.pb->maximum(), 8);
  EXPECT_EQ(form.pb->value(), 5);
  EXPECT_EQ(Output(), Text({"%", "G90", "M3 S8000", "G1 F1000", "( Сверло №1 #D0.8 )",
                            "( Смена инструмента !)", "G0 Z50", "M6 T1", "G0 Z2", "G0 X1 Y1",
                            "G0 Z0.05", "G1 Z-2", "G0 Z2"}));
}

TEST_F(Window, UnreadableSourceChangesTheKindButNotTheSource) {
  OpenExcellon(Write("board.drl", kBoardDrill));
  desktop.file_answers = {Path("missing.plt")};
  form.HPGL1->trigger();
  EXPECT_EQ(desktop.errors.size(), 1u);
  EXPECT_EQ(form.SourceKind, SourceKind::Hpgl);
  EXPECT_EQ(form.edt_Zdown->text(), QStringLiteral("-0.35"));
  EXPECT_EQ(form.mmo1, LineList::FromBytes(kBoardDrill));
  EXPECT_EQ(Status(), QStringLiteral("Файл:") + Path("board.drl"));
}

// --- Drawing commands ----------------------------------------------------------------------------

TEST_F(Window, DrawingCommandsConvertEvenWhenEveryDialogIsCancelled) {
  const QStringList empty_drawing = DrawingHeader() + kDrawingEnd;
  ASSERT_EQ(empty_drawing.size(), 34);
  const QString drawing_filter = QStringLiteral("AutoCad (.dxf)|*.dxf|All Files (*.*)|*.*|");
  const struct {
    QAction* TForm1::*item;
    std::vector<QString> open_filters;
  } cases[] = {
      {&TForm1::Openpltconverttodxf1, {"hpgl|*.plt;*.hpgl;*.hpg;*.hp;*.hgl;*.gl|Все файлы|*|"}},
      {&TForm1::OpenHPGLOpendrlconverttodxf1,
       {"hpgl|*.plt;*.hpgl;*.hpg;*.hp;*.hgl;*.gl|Все файлы|*|",
        "Excellon|*.drl;*.drd;*.xln;*.exc;*.cnc;*.ncd;*.txt;*.nc|Все файлы|*|"}},
  };
  for (const auto& c : cases) {
    // Each command on a window just started.
    testing::ScriptedDesktop user;
    TForm1 started(user);
    user.file_answers.assign(c.open_filters.size() + 1, std::nullopt);
    (started.*c.item)->trigger();
    EXPECT_TRUE(user.file_answers.empty());
    ASSERT_EQ(user.dialogs.size(), c.open_filters.size() + 1);
    for (std::size_t i = 0; i < c.open_filters.size(); ++i) {
      EXPECT_EQ(user.dialogs[i].kind, Kind::Open);
      EXPECT_EQ(user.dialogs[i].filter, c.open_filters[i]);
    }
    EXPECT_EQ(user.dialogs.back().kind, Kind::Save);
    EXPECT_EQ(user.dialogs.back().filter, drawing_filter);
    EXPECT_EQ(user.dialogs.back().file_name, QStringLiteral("-dxf.dxf"));
    EXPECT_EQ(started.mmo_gcode->text(), Text(empty_drawing));
    EXPECT_EQ(started.SourceKind, SourceKind::Hpgl);
    EXPECT_EQ(started.lbl1->text(), QStringLiteral("G01 (Подача гравировки мм\\мин):"));
    EXPECT_EQ(started.edt_Zdown->text(), QStringLiteral("-0.35"));
    EXPECT_FALSE(started.chk_m->isEnabled());
    EXPECT_EQ(started.sb1_panel->text(), QString());
    EXPECT_EQ(started.pb->value(), 0);
    EXPECT_TRUE(user.errors.empty());
  }
}

TEST_F(Window, PlotBecomesADrawingSavedUnderItsName) {
  const QString plot =
      Write("board.plt",
            "IN;\r\nSP1;\r\nPU;\r\nPA1000,2000;\r\nPD;\r\nPA3000,2000;\r\nPA3000,4000;\r\nPU;\r\n");
  desktop.file_answers = {plot, Path("drawing.dxf")};
  form.Openpltconverttodxf1->trigger();
  const QStringList expected =
      DrawingHeader() + DrawingLine("24.9936", "49.9872", "24.9936", "49.9872") +
      DrawingLine("24.9936", "49.9872", "74.9808", "49.9872") +
      DrawingLine("74.9808", "49.9872", "74.9808", "99.9744") + kDrawingEnd;
  ASSERT_EQ(expected.size(), 82);
  EXPECT_EQ(Output(), Text(expected));
  EXPECT_EQ(Status(), QStringLiteral("Файл:") + plot);
  EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("board.plt-dxf.dxf"));
  EXPECT_EQ(Read(Path("drawing.dxf")), Text(expected).toStdString());
  EXPECT_EQ(form.pb->maximum(), 8);
  EXPECT_EQ(form.pb->value(), 0);
  EXPECT_TRUE(desktop.errors.empty());
}

TEST_F(Window, PlotAndDrillBecomeOneDrawing) {
  const QString plot =
      Write("board.plt", "IN;\r\nSP1;\r\nPU;\r\nPA1000,1000;\r\nPD;\r\nPA2000,1000;\r\nPU;\r\n");
  const QString drill =
      Write("board.drl",
            "M48\r\nT1C0.800\r\nT2C1.000\r\n%\r\nT1\r\nX1000Y2000\r\nT2\r\nX5000Y5000\r\nM30\r\n");
  desktop.file_answers = {plot, drill, Path("both.dxf")};
  form.OpenHPGLOpendrlconverttodxf1->trigger();
  const QStringList expected =
      DrawingHeader() + DrawingLine("24.9936", "24.9936", "24.9936", "24.9936") +
      DrawingLine("24.9936", "24.9936", "49.9872", "24.9936") + DrawingCircle("1", "2", "0.4") +
      DrawingCircle("5", "5", "0.5") + kDrawingEnd;
  ASSERT_EQ(expected.size(), 90);
  EXPECT_EQ(Output(), Text(expected));
  EXPECT_EQ(Status(), QStringLiteral("Файл:") + plot + QStringLiteral("+Файл:") + drill);
  EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("board.drl-dxf.dxf"));
  EXPECT_EQ(Read(Path("both.dxf")), Text(expected).toStdString());
  EXPECT_EQ(form.mmo1, LoadLines(plot.toStdString()));
  EXPECT_EQ(form.mmo2, LoadLines(drill.toStdString()));
  EXPECT_EQ(form.pb->value(), 0);

  // Afterwards the plot is the source: Save G-code proposes the last file opened, and Create
  // G-code engraves the plot.
  desktop.file_answers = {std::nullopt};
  form.btn_save->click();
  EXPECT_EQ(desktop.dialogs.back().file_name, QStringLiteral("board.drl-gcode.tap"));
  form.btn_convert->click();
  EXPECT_TRUE(Output().startsWith(QStringLiteral("%\r\nG90\r\nM3 S8000\r\nG1 F1000\r\n")));
  EXPECT_EQ(form.pb->maximum(), 7);

  // A cancelled drill dialog draws the drill file loaded before; the status gains nothing.
  desktop.file_answers = {std::nullopt, std::nullopt, std::nullopt};
  form.OpenHPGLOpendrlconverttodxf1->trigger();
  EXPECT_EQ(Output(), Text(expected));
  EXPECT_EQ(Status(), QStringLiteral("Файл:") + plot + QStringLiteral("+Файл:") + drill);
  EXPECT_TRUE(desktop.errors.empty());
}

// --- Exit ----------------------------------------------------------------------------------------

TEST_F(Window, ExitAsksFirstAndEndsOnlyOnYes) {
  form.show();
  QSignalSpy closed(&form, &TForm1::Closed);
  for (const bool yes : {false, true}) {
    desktop.confirm_answers = {yes};
    form.N2->trigger();
    ASSERT_EQ(desktop.questions.size(), yes ? 2u : 1u);
    EXPECT_EQ(desktop.questions.back().caption, QStringLiteral("Confirm"));
    EXPECT_EQ(desktop.questions.back().text, QStringLiteral("Вы действительно хотите выйти?"));
    EXPECT_EQ(closed.count(), yes ? 1 : 0);
    EXPECT_EQ(form.isVisible(), !yes);
  }
}

TEST_F(Window, CaptionButtonClosesWithoutAsking) {
  form.show();
  QSignalSpy closed(&form, &TForm1::Closed);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(desktop.questions.empty());
}

}  // namespace
}  // namespace velkaro::app
