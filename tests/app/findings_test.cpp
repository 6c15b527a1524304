// The findings of a drill file in the window: none shown for a file the classic reading reads
// right (the window as it always was), a panel under the editor with a count in the status bar
// otherwise, the offer of the full reading, each finding taking the user to its line.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <string>

#include "convert/jobs.h"
#include "convert/source_shape.h"
#include "core/line_reader.h"
#include "cp1251_text.h"
#include "etg.h"
#include "finding_texts.h"
#include "ops/arcs.h"
#include "program/gcode_reader.h"
#include "read/dxf/dxf.h"
#include "read/excellon/excellon.h"
#include "read/hpgl/hpgl.h"
#include "scripted_desktop.h"
#include "stages/offset.h"

namespace velkaro::app {
namespace {

// Read right by the classic reading: millimetres in thousandths, nothing else.
const std::string kMetricDrill = "M48\r\nMETRIC\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nM30\r\n";
// Eagle's inches: the header before a "%", a C in INCH,TZ, a tool defined after it, 2:4.
const std::string kInchDrill =
    "%\r\nM48\r\nM72\r\nINCH,TZ\r\nT01C0.0240\r\n%"
    "\r\nT01\r\nX16910Y10810\r\nX15010Y12410\r\nM30\r\n";

class Findings : public ::testing::Test {
 protected:
  QString Write(const QString& name, const std::string& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return dir.filePath(name);
  }
  void OpenExcellon(const std::string& bytes) {
    desktop.file_answers.push_back(Write("board.drl", bytes));
    form.Excellondrl1->trigger();
  }
  bool PanelShown() const { return !form.pnl_findings->isHidden(); }
  QStringList Items() const {
    QStringList items;
    // The findings' rows: the out-of-date row of a program made before, when it shows, says
    // nothing of the source.
    for (int i = 0; i < form.lst_findings->count(); ++i)
      if (!form.lst_findings->item(i)->data(Qt::UserRole + 2).toBool())
        items << form.lst_findings->item(i)->text();
    return items;
  }
  // The check's findings as the core reports them.
  static FindingList Checked(const std::string& bytes) {
    FindingList findings;
    LineReader source(LineList::FromBytes(bytes));
    CheckSource(SourceKind::Excellon, source, {}, findings);
    return findings;
  }

  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form{desktop};
};

TEST_F(Findings, AFileReadRightChangesNothingOfTheWindow) {
  OpenExcellon(kMetricDrill);
  form.btn_convert->click();
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(form.sb1_findings->isHidden());
  EXPECT_EQ(form.centralWidget()->size(), QSize(379, 436));
  EXPECT_EQ(form.pb->geometry(), QRect(0, 400, 377, 17));
  EXPECT_EQ(form.sb1->geometry(), QRect(0, 417, 379, 19));
  EXPECT_FALSE(form.N9->isChecked());
  EXPECT_TRUE(desktop.errors.empty());
}

TEST_F(Findings, ADepartingFileShowsItsFindingsAtOnceAndOffersTheFullReading) {
  form.N14->setChecked(true);
  OpenExcellon(kInchDrill);
  const FindingList expected = Checked(kInchDrill);
  ASSERT_FALSE(expected.empty());
  ASSERT_TRUE(PanelShown());
  EXPECT_FALSE(form.lbl_notice->isHidden());
  EXPECT_FALSE(form.btn_full->isHidden());
  EXPECT_EQ(form.btn_full->text(), QStringLiteral("Читать полностью (full reading)"));
  ASSERT_EQ(form.lst_findings->count(), static_cast<int>(expected.findings().size()));
  for (std::size_t k = 0; k < expected.findings().size(); ++k) {
    const RecordedFinding& f = expected.findings()[k];
    EXPECT_EQ(form.lst_findings->item(static_cast<int>(k))->text(),
              QStringLiteral("Строка %1: ").arg(f.line + 1) + FindingText(f));
  }
  EXPECT_EQ(form.sb1_findings->text(),
            QStringLiteral("Замечаний: %1").arg(expected.findings().size()));
  EXPECT_FALSE(form.sb1_findings->isHidden());
  // The panel sits under the editor; the window grows by it.
  EXPECT_EQ(form.centralWidget()->height(), 436 + form.pnl_findings->height());
  EXPECT_EQ(form.pnl_findings->y(), 400);
  EXPECT_EQ(form.pb->y(), 400 + form.pnl_findings->height());

  // Create G-code by the classic reading: the same findings, those of the program read back
  // after them, and the classic program.
  form.btn_convert->click();
  LineList classic;
  FindingList with_program;
  RunGcodeJob(SourceKind::Excellon, LineList::FromBytes(kInchDrill), GcodeFields{}, classic,
              nullptr, Controller::Mach3, {nullptr, {}, &with_program});
  EXPECT_GT(with_program.findings().size(), expected.findings().size());
  EXPECT_EQ(form.lst_findings->count(), static_cast<int>(with_program.findings().size()));
  std::string classic_utf8;
  EXPECT_EQ(form.mmo_gcode->text().toStdString(),
            std::string(Utf8OfCp1251(classic.ToBytes(), classic_utf8)));

  // The offer taken: the reading is the full one for the run, the classic findings go.
  form.btn_full->click();
  EXPECT_TRUE(form.N9->isChecked());
  EXPECT_TRUE(form.FullReading);
  // Only the program made by the classic reading, now out of date, is left to say.
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_EQ(form.OutOfDate(), QStringList{QStringLiteral("чтение")});
  EXPECT_TRUE(form.lbl_notice->isHidden());
  form.btn_convert->click();
  LineList full;
  JobReading reading;
  reading.reading = ReadingNamed(SourceKind::Excellon, "full");
  RunGcodeJob(SourceKind::Excellon, LineList::FromBytes(kInchDrill), GcodeFields{}, full, nullptr,
              Controller::Mach3, reading);
  std::string utf8;
  EXPECT_EQ(form.mmo_gcode->text().toStdString(), std::string(Utf8OfCp1251(full.ToBytes(), utf8)));
  EXPECT_NE(form.mmo_gcode->text().indexOf("G0 X42.9514 Y27.4574"), -1);
  // The full reading's own notes (the format it assumed), without the offer.
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(form.lbl_notice->isHidden());
  EXPECT_EQ(Items(), QStringList{QStringLiteral("Строка 8: ") +
                                 FindingText({.id = "excellon.format-assumed"})});

  // Back to the classic reading by the menu: its findings again.
  form.N9->trigger();
  EXPECT_FALSE(form.FullReading);
  EXPECT_EQ(Items().size(), static_cast<int>(expected.findings().size()));
  EXPECT_FALSE(form.lbl_notice->isHidden());
  EXPECT_TRUE(desktop.errors.empty());
}

// A file read right up to a NUL with more after it: the window says so on opening and after
// Create G-code, at the line the text ends in.
TEST_F(Findings, TextAfterANulShowsOnOpeningAndConverting) {
  OpenExcellon(kMetricDrill + std::string(1, '\0') + "X1Y1\r\nM30\r\n");
  const QStringList expected = {
      QStringLiteral("Строка 7: Текст кончается на нулевом байте (двоичные данные или испорченный "
                     "файл), а файл продолжается: всё, что после него, не читается")};
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(Items(), expected);
  form.btn_convert->click();
  EXPECT_EQ(Items(), expected);
  EXPECT_TRUE(desktop.errors.empty());
}

TEST_F(Findings, AFindingTakesTheUserToItsLine) {
  OpenExcellon(kInchDrill);
  ASSERT_GT(form.lst_findings->count(), 1);
  for (int k = 0; k < form.lst_findings->count(); ++k) {
    QListWidgetItem* item = form.lst_findings->item(k);
    emit form.lst_findings->itemActivated(item);
    ASSERT_NE(form.frm_source, nullptr);
    EXPECT_FALSE(form.frm_source->isHidden());
    int line_from = -1, index_from = -1, line_to = -1, index_to = -1;
    form.mmo_source->getSelection(&line_from, &index_from, &line_to, &index_to);
    const int line = item->text().section(' ', 1, 1).chopped(1).toInt() - 1;  // "Строка N: ..."
    EXPECT_EQ(line_from, line) << item->text().toStdString();
    EXPECT_EQ(index_from, 0);
    EXPECT_EQ(form.mmo_source->selectedText(),
              QString::fromStdString(std::string(form.mmo1[line])));
  }
  // The view follows the file loaded next.
  OpenExcellon("M48\r\n;Color\r\nMETRIC\r\n%\r\nX1000Y1000\r\n");
  ASSERT_EQ(form.lst_findings->count(), 1);
  emit form.lst_findings->itemActivated(form.lst_findings->item(0));
  EXPECT_EQ(form.mmo_source->selectedText(), QStringLiteral(";Color"));
}

TEST_F(Findings, TheFormatGivenForTheRunIsWhatTheFileMeans) {
  OpenExcellon("%\r\nX1000Y1000\r\nM30\r\n");
  EXPECT_EQ(form.lst_findings->count(), 2);  // no units, and so 2:4

  desktop.text_answers.push_back(QStringLiteral("metric,3:3,tz"));
  form.N10->trigger();
  EXPECT_FALSE(PanelShown());
  ASSERT_TRUE(form.GivenFormat.has_value());

  // A text that is no format: an error, the format kept.
  desktop.text_answers.push_back(QStringLiteral("millimetres"));
  form.N10->trigger();
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_TRUE(desktop.errors[0].text.contains("millimetres"));
  EXPECT_TRUE(form.GivenFormat.has_value());
  // Cancelled: nothing changes; empty: as the file says.
  desktop.text_answers.push_back(std::nullopt);
  form.N10->trigger();
  EXPECT_TRUE(form.GivenFormat.has_value());
  desktop.text_answers.push_back(QString());
  form.N10->trigger();
  EXPECT_FALSE(form.GivenFormat.has_value());
  EXPECT_EQ(form.lst_findings->count(), 2);
  EXPECT_EQ(desktop.text_questions.size(), 4u);
}

TEST_F(Findings, TheDrawingShowsItsDrillFilesFindings) {
  desktop.file_answers.push_back(
      Write("board.plt", "IN;\r\nPU;\r\nPA1000,1000;\r\nPD;\r\nPA2000,1000;\r\n"));
  desktop.file_answers.push_back(Write("board.drl", kInchDrill));
  desktop.file_answers.push_back(std::nullopt);  // the save dialog, cancelled
  form.OpenHPGLOpendrlconverttodxf1->trigger();
  ASSERT_TRUE(PanelShown());
  EXPECT_TRUE(form.lbl_notice->isHidden());  // the drawing takes no offer
  // The drill file's first finding, after the plot's note on its unit.
  QListWidgetItem* drill_item = nullptr;
  for (int i = 0; i < form.lst_findings->count() && !drill_item; ++i)
    if (form.lst_findings->item(i)->data(Qt::UserRole + 1).toULongLong() == 1)
      drill_item = form.lst_findings->item(i);
  ASSERT_NE(drill_item, nullptr);
  emit form.lst_findings->itemActivated(drill_item);
  // The drill file's line, not the plot's.
  EXPECT_EQ(form.mmo_source->selectedText().toStdString(), std::string(form.mmo2[3]));
}

TEST_F(Findings, EveryFindingOfTheReadingsHasItsText) {
  const std::span<const std::string_view> of_any_source = kSourceFindings.ids();
  const std::span<const std::string_view> of_arcs = kArcFindings.ids();
  const std::span<const std::string_view> of_auto = kAutoFindings.ids();
  const std::span<const std::string_view> of_shape = kShapeFindings.ids();
  const std::span<const std::string_view> of_order = kOrderFindings.ids();
  for (const auto ids :
       {ExcellonFindingIds(), DxfFindingIds(), HpglFindingIds(), GcodeFindingIds(),
        std::span<const std::string_view>(of_any_source),
        std::span<const std::string_view>(of_arcs), std::span<const std::string_view>(of_auto),
        std::span<const std::string_view>(of_shape), std::span<const std::string_view>(of_order),
        OffsetFindingIds()}) {
    for (const std::string_view id : ids) {
      EXPECT_TRUE(HasFindingText(id)) << id;
      EXPECT_NE(FindingText({.id = std::string(id), .text = "english"}), QStringLiteral("english"))
          << id;
    }
  }
  // An id the table does not know: the reading's own text, its detail decoded as the editor
  // decodes the source.
  EXPECT_EQ(FindingText({.id = "nobody.knows", .text = "its own \xcf\xf0", .detail = "\xcf\xf0"}),
            QStringLiteral("its own Пр"));
}

// What varies from one file to another (a label's text, an instruction's name, the counts of
// kinds) stands in the window's text exactly as the source has it, in the editor's characters.
TEST_F(Findings, AFindingsDetailStandsInItsText) {
  std::string labels = "IN;\n";
  for (int k = 0; k < 103; ++k) labels += "LBx\x03\n";
  // Every kind the checked reading of a drawing counts, with a line for the program.
  const std::string drawing =
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
      "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n1\r\n 20\r\n1\r\n 11\r\n5\r\n 21\r\n5\r\n"
      "  0\r\nLWPOLYLINE\r\n  8\r\n0\r\n 90\r\n2\r\n 10\r\n0\r\n 20\r\n0\r\n 10\r\n10\r\n "
      "20\r\n10\r\n"
      "  0\r\nTEXT\r\n  8\r\n0\r\n  1\r\nhi\r\n"
      "  0\r\nSPLINE\r\n  8\r\n0\r\n"
      "  0\r\nINSERT\r\n  8\r\n0\r\n  2\r\nB\r\n"
      "  0\r\nTEXT\r\n  8\r\n0\r\n  1\r\nho\r\n"
      "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool full;             // read by the full reading on Create G-code; else checked on opening
    QStringList expected;  // among the findings shown
  };
  const Case cases[] = {
      {"a label",
       "label.plt",
       "IN;SP1;\nPA10,10;LBHello, world\x03;\nPD20,20;\n",
       true,
       {QStringLiteral("Строка 2: Надпись не гравируется: «Hello, world»")}},
      // "Привет" in Windows-1251, as the editor shows the plot.
      {"a label in Cyrillic",
       "cyrillic.plt",
       "IN;\nLB\xcf\xf0\xe8\xe2\xe5\xf2\x03\n",
       true,
       {QStringLiteral("Строка 2: Надпись не гравируется: «Привет»")}},
      {"a label cut short",
       "long.plt",
       "LB" + std::string(81, 'A') + "\x03\n",
       true,
       {QStringLiteral("Строка 1: Надпись не гравируется: «") + QString(80, u'A') +
        QStringLiteral("...»")}},
      {"labels beyond the first 100",
       "labels.plt",
       labels,
       true,
       {QStringLiteral("Строка 101: Надпись не гравируется: «x»"),
        QStringLiteral("Строка 104: Не гравируются и остальные надписи: ещё 3")}},
      {"an unknown instruction",
       "unknown.plt",
       "PU;\nZZ1,2;PD10,10;\n",
       true,
       {QStringLiteral(
           "Строка 2: В рисунке есть команда ZZ, которую полное чтение не знает: она пропущена")}},
      {"kinds the classic reading leaves out",
       "kinds.dxf",
       drawing,
       false,
       {QStringLiteral("Строка 17: Классическое чтение пропускает: 1 LWPOLYLINE, 1 SPLINE"),
        QStringLiteral("Строка 41: Классическое чтение пропускает вставки блоков: 1 INSERT"),
        QStringLiteral("Строка 31: Не фрезеруется ни одним чтением: 2 TEXT")}},
      {"kinds the full reading leaves out",
       "full.dxf",
       drawing,
       true,
       {QStringLiteral("Строка 31: Не фрезеруется: 2 TEXT")}},
  };
  // The labels left out, each a finding (engraved, as at start, they are none: below).
  form.N21->setChecked(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form.N14->setChecked(true);
    form.OpenFile(Write(c.file, c.bytes));
    if (c.full) {
      form.N9->setChecked(true);
      form.btn_convert->click();
    }
    const QStringList items = Items();
    for (const QString& expected : c.expected)
      EXPECT_TRUE(items.contains(expected)) << expected.toStdString() << "\nshown:\n"
                                            << items.join(u'\n').toStdString();
    // Every finding shown is in the window's words, with its detail.
    for (const RecordedFinding& f : form.Findings.findings()) {
      EXPECT_TRUE(HasFindingText(f.id)) << f.id;
      EXPECT_TRUE(FindingText(f).contains(DecodeCp1251(f.detail))) << f.id;
    }
  }
  // Engraved, as the command line does by default: no finding, and the label's strokes cut.
  form.N21->setChecked(true);
  form.OpenFile(Write("engraved.plt", cases[0].bytes));
  form.N9->setChecked(true);
  form.btn_convert->click();
  for (const RecordedFinding& f : form.Findings.findings()) EXPECT_NE(f.id, "hpgl.label");
  EXPECT_GT(form.mmo_gcode->text().count(QStringLiteral("G1 ")), 10);
  EXPECT_TRUE(desktop.errors.empty());
}

}  // namespace
}  // namespace velkaro::app
