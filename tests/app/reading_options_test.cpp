// What the user tells the readings from the window: the layers of a drawing to cut, the
// tolerance of curves, and the check of every kind of source the moment it is opened.
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <numbers>
#include <string>

#include "choose_items.h"
#include "convert/jobs.h"
#include "core/line_reader.h"
#include "etg.h"
#include "finding_texts.h"
#include "program/gcode_reader.h"
#include "scripted_desktop.h"

namespace velkaro::app {
namespace {

// tests/fixtures/two-layers.dxf, as ezdxf reads it: on layer Contour a closed LWPOLYLINE through
// (10,10) (60,10) (60,40) (10,40); on layer Engrave a CIRCLE about (35,25) of radius 5.
const QString kTwoLayers = QStringLiteral(VELKARO_FIXTURES_DIR "/two-layers.dxf");
constexpr double kRectangle[4][2] = {{10, 10}, {60, 10}, {60, 40}, {10, 40}};
constexpr double kCentreX = 35, kCentreY = 25, kRadius = 5;
constexpr double kGrid = 0.0006;  // the readings round every coordinate to 0.001

// The cuts of a program (moves below Z 0 that stay there), as LinuxCNC's canonical moves would
// give them: their length on the rectangle's edges, on the circle, and anywhere else.
struct Cuts : ToolpathSink {
  double on_rectangle = 0, on_circle = 0, elsewhere = 0;
  std::size_t chords = 0;
  double worst_chord_gap = 0;  // for chords of a circle of `chord_radius` about `chord_centre`
  double chord_radius = 0, chord_x = 0, chord_y = 0;

  static bool OnRectangle(double x, double y) {
    for (int k = 0; k < 4; ++k) {
      const double* a = kRectangle[k];
      const double* b = kRectangle[(k + 1) % 4];
      const bool on = a[0] == b[0] ? std::abs(x - a[0]) < kGrid && y >= std::min(a[1], b[1]) &&
                                         y <= std::max(a[1], b[1])
                                   : std::abs(y - a[1]) < kGrid && x >= std::min(a[0], b[0]) &&
                                         x <= std::max(a[0], b[0]);
      if (on) return true;
    }
    return false;
  }
  void MoveTo(const Move& m) override {
    if (m.kind == MoveKind::Rapid || m.from.z >= 0 || m.to.z >= 0 || m.from.z != m.to.z) return;
    if (m.kind == MoveKind::Arc) {
      const double r = std::hypot(m.from.x - m.centre.x, m.from.y - m.centre.y);
      const bool circle = std::abs(m.centre.x - kCentreX) < kGrid &&
                          std::abs(m.centre.y - kCentreY) < kGrid && std::abs(r - kRadius) < kGrid;
      (circle ? on_circle : elsewhere) += r * std::abs(m.sweep);
      return;
    }
    const double length = std::hypot(m.to.x - m.from.x, m.to.y - m.from.y);
    const bool rectangle =
        OnRectangle(m.from.x, m.from.y) && OnRectangle(m.to.x, m.to.y) &&
        (std::abs(m.from.x - m.to.x) < kGrid || std::abs(m.from.y - m.to.y) < kGrid);
    (rectangle ? on_rectangle : elsewhere) += length;
    ++chords;
    if (chord_radius > 0) {
      const double mid =
          std::hypot((m.from.x + m.to.x) / 2 - chord_x, (m.from.y + m.to.y) / 2 - chord_y);
      worst_chord_gap = std::max(worst_chord_gap, chord_radius - mid);
    }
  }
  void ChangeTool(std::size_t, int, std::optional<double>) override {}
  void Dwell(std::size_t, double) override {}
};

class ReadingOptionsTest : public ::testing::Test {
 protected:
  QString Write(const QString& name, const std::string& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return dir.filePath(name);
  }
  void Open(QAction* command, const QString& path) {
    desktop.file_answers.push_back(path);
    command->trigger();
  }
  Cuts CreateGcode(Cuts cuts = {}) {
    form.btn_convert->click();
    LineReader program(LineList::FromBytes(form.mmo_gcode->text().toStdString()));
    FindingList findings;
    ReadGcode(program, cuts, findings);
    return cuts;
  }
  QStringList Items() const {
    QStringList items;
    // The findings' rows: the out-of-date row of a program made before, when it shows, says
    // nothing of the source.
    for (int i = 0; i < form.lst_findings->count(); ++i)
      if (!form.lst_findings->item(i)->data(Qt::UserRole + 2).toBool())
        items << form.lst_findings->item(i)->text();
    return items;
  }
  // The window's list for findings as the core's check reports them.
  static QStringList Expected(SourceKind kind, const QString& path, ReadingOptions options = {}) {
    FindingList findings;
    LineReader source(path.toStdString());
    CheckSource(kind, source, options, findings);
    QStringList items;
    for (const RecordedFinding& f : findings.findings())
      items << QStringLiteral("Строка %1: ").arg(f.line + 1) + FindingText(f);
    return items;
  }

  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form{desktop};
};

constexpr double kPerimeter = 2 * (50 + 30);
constexpr double kCircumference = 2 * std::numbers::pi * kRadius;

TEST_F(ReadingOptionsTest, TheLayersChosenAreTheOnlyOnesCut) {
  EXPECT_FALSE(form.N12->isEnabled());  // no drawing yet
  Open(form.AutoCad20001, kTwoLayers);
  ASSERT_TRUE(form.N12->isEnabled());

  // Engrave alone: the full reading is the one that cuts by layers, so it is taken.
  desktop.choice_answers.push_back(QStringList{"Engrave"});
  form.N12->trigger();
  ASSERT_EQ(desktop.choices.size(), 1u);
  EXPECT_EQ(desktop.choices[0].caption, QStringLiteral("Слои чертежа"));
  EXPECT_EQ(desktop.choices[0].items, (QStringList{"0", "Contour", "Engrave"}));
  EXPECT_EQ(desktop.choices[0].checked, (QList<bool>{true, true, true}));
  EXPECT_EQ(form.Layers, std::vector<std::string>{"Engrave"});
  EXPECT_TRUE(form.FullReading);
  EXPECT_TRUE(form.N9->isChecked());
  EXPECT_FALSE(form.sb1_layers->isHidden());
  EXPECT_EQ(form.sb1_layers->text(), QStringLiteral("Слои: 1 из 3"));
  EXPECT_TRUE(form.sb1_layers->toolTip().contains("Engrave"));
  Cuts cuts = CreateGcode();
  EXPECT_EQ(cuts.on_rectangle, 0);
  EXPECT_NEAR(cuts.on_circle, kCircumference, 0.01);
  EXPECT_EQ(cuts.elsewhere, 0);

  // Asked again, the list starts at the choice; Contour alone now.
  desktop.choice_answers.push_back(QStringList{"Contour"});
  form.N12->trigger();
  EXPECT_EQ(desktop.choices[1].checked, (QList<bool>{false, false, true}));
  cuts = CreateGcode();
  EXPECT_NEAR(cuts.on_rectangle, kPerimeter, 0.01);
  EXPECT_EQ(cuts.on_circle, 0);
  EXPECT_EQ(cuts.elsewhere, 0);

  // Cancelled, or nothing checked: the choice stays.
  desktop.choice_answers.push_back(std::nullopt);
  form.N12->trigger();
  desktop.choice_answers.push_back(QStringList{});
  form.N12->trigger();
  ASSERT_EQ(desktop.errors.size(), 1u);
  EXPECT_TRUE(desktop.errors[0].text.startsWith(QStringLiteral("Не отмечен ни один слой")));
  EXPECT_EQ(form.Layers, std::vector<std::string>{"Contour"});

  // Back to the classic reading: it cuts every layer (the circle of Engrave), and its check
  // says so at the circle.
  form.N14->trigger();
  EXPECT_FALSE(form.FullReading);
  EXPECT_TRUE(
      Items().contains(QStringLiteral("Строка 105: ") + FindingText({.id = "dxf.layers-ignored"})))
      << Items().join('\n').toStdString();
  ReadingOptions contour;
  contour.layers = {"Contour"};
  EXPECT_EQ(Items(), Expected(SourceKind::Dxf, kTwoLayers, contour));
  cuts = CreateGcode();
  EXPECT_EQ(cuts.on_rectangle, 0);  // the classic reading leaves the polyline out
  EXPECT_NEAR(cuts.on_circle, kCircumference, 0.01);

  // Every layer checked: none is chosen, and the status says nothing of layers.
  desktop.choice_answers.push_back(QStringList{"0", "Contour", "Engrave"});
  form.N12->trigger();
  EXPECT_TRUE(form.Layers.empty());
  EXPECT_TRUE(form.sb1_layers->isHidden());
  EXPECT_FALSE(form.FullReading);  // nothing to choose between: the reading stays
  EXPECT_EQ(Items(), Expected(SourceKind::Dxf, kTwoLayers));

  // Another drawing (the same file opened again counts too) starts with every layer.
  desktop.choice_answers.push_back(QStringList{"Contour"});
  form.N12->trigger();
  ASSERT_EQ(form.Layers.size(), 1u);
  Open(form.AutoCad20001, kTwoLayers);
  EXPECT_TRUE(form.Layers.empty());
  EXPECT_TRUE(form.sb1_layers->isHidden());
  cuts = CreateGcode();
  EXPECT_NEAR(cuts.on_rectangle, kPerimeter, 0.01);
  EXPECT_NEAR(cuts.on_circle, kCircumference, 0.01);
  EXPECT_EQ(cuts.elsewhere, 0);
  // A drill file has no layers.
  Open(form.Excellondrl1, Write("board.drl", "M48\r\nMETRIC\r\n%\r\nX1000Y1000\r\nM30\r\n"));
  EXPECT_FALSE(form.N12->isEnabled());
  EXPECT_EQ(desktop.errors.size(), 1u);
}

// Names in UTF-8 (AutoCAD 2007 on) and in Windows-1251 (before), as the drawing spells them;
// the layer chosen reaches the reading as the drawing's own bytes.
TEST_F(ReadingOptionsTest, LayerNamesShowInEitherEncoding) {
  const QString path = Write(
      "names.dxf",
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x83\xD1\x80\n"
      "10\n10\n20\n10\n11\n60\n21\n10\n0\nCIRCLE\n8\n\xCC\xE5\xF2\xEA\xE0\n10\n35\n20\n25\n"
      "40\n5\n0\nENDSEC\n0\nEOF\n");
  Open(form.AutoCad20001, path);
  desktop.choice_answers.push_back(QStringList{QStringLiteral("Контур")});
  form.N12->trigger();
  ASSERT_EQ(desktop.choices.size(), 1u);
  EXPECT_EQ(desktop.choices[0].items,
            (QStringList{QStringLiteral("Контур"), QStringLiteral("Метка")}));
  EXPECT_EQ(form.Layers,
            std::vector<std::string>{"\xD0\x9A\xD0\xBE\xD0\xBD\xD1\x82\xD1\x83\xD1\x80"});
  EXPECT_TRUE(form.sb1_layers->toolTip().contains(QStringLiteral("Контур")));
  const Cuts cuts = CreateGcode();
  EXPECT_NEAR(cuts.on_rectangle, 50, 0.01);  // the LINE along the rectangle's first edge
  EXPECT_EQ(cuts.on_circle, 0);
  EXPECT_EQ(cuts.elsewhere, 0);
}

TEST_F(ReadingOptionsTest, TheToleranceTakesWhatTheCommandLineTakes) {
  // A circle of radius 20 as a whole ELLIPSE: the full reading cuts it as chords.
  const QString ellipse =
      Write("ellipse.dxf",
            "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
            "0\nELLIPSE\n8\n0\n10\n50\n20\n50\n30\n0\n11\n20\n21\n0\n31\n0\n40\n1\n41\n0\n42\n"
            "6.283185307179586\n0\nENDSEC\n0\nEOF\n");
  Open(form.AutoCad20001, ellipse);
  form.N9->setChecked(true);
  Cuts round;
  round.chord_radius = 20, round.chord_x = 50, round.chord_y = 50;
  const Cuts fine = CreateGcode(round);
  EXPECT_LE(fine.worst_chord_gap, 0.01 + 0.001);

  const std::pair<const char*, bool> answers[] = {
      {"0,5", false},  {"0", false},       {"10.5", false}, {"-0.5", false},
      {"1e-1", false}, {"0.00001", false}, {"half", false}, {" 0.5 ", true},
  };
  for (const auto& [text, taken] : answers) {
    desktop.text_answers.push_back(QString::fromUtf8(text));
    form.N13->trigger();
    if (taken) continue;
    ASSERT_FALSE(desktop.errors.empty()) << text;
    EXPECT_EQ(desktop.errors.back().text,
              QStringLiteral("Не удалось прочесть допуск \"%1\": укажите миллиметры от 0.0001 до "
                             "10 через точку, например 0.01.")
                  .arg(QString::fromUtf8(text)));
    EXPECT_EQ(form.Tolerance, 0.01L) << text;
  }
  EXPECT_EQ(desktop.errors.size(), 7u);
  EXPECT_EQ(form.Tolerance, 0.5L);
  EXPECT_EQ(desktop.text_starts.front(), QStringLiteral("0.01"));
  const Cuts coarse = CreateGcode(round);
  EXPECT_LE(coarse.worst_chord_gap, 0.5 + 0.001);
  EXPECT_GT(coarse.worst_chord_gap, 0.5 / 4);  // the tolerance is used, not a finer one
  EXPECT_LT(coarse.chords, fine.chords / 4);

  // Asked again, it starts at the text given; cancelled, nothing changes; empty, the default.
  desktop.text_answers.push_back(std::nullopt);
  form.N13->trigger();
  EXPECT_EQ(desktop.text_starts.back(), QStringLiteral("0.5"));
  EXPECT_EQ(form.Tolerance, 0.5L);
  desktop.text_answers.push_back(QString());
  form.N13->trigger();
  EXPECT_EQ(form.Tolerance, 0.01L);
  EXPECT_EQ(form.ToleranceText, QStringLiteral("0.01"));
  EXPECT_EQ(desktop.errors.size(), 7u);
}

TEST_F(ReadingOptionsTest, APlotOrDrawingShowsItsFindingsTheMomentItIsOpened) {
  struct Case {
    const char* name;
    SourceKind kind;
    QString path;
    const char* id;  // one finding the list must hold
  };
  const Case cases[] = {
      {"plot", SourceKind::Hpgl,
       Write("list.plt", "IN;SP1;\r\nPU0,0;\r\nPD400,0,400,400;\r\nPU;\r\n"),
       "hpgl.coordinate-list"},
      {"drawing", SourceKind::Dxf, kTwoLayers, "dxf.skipped"},
  };
  for (const Case& c : cases) {
    form.N14->setChecked(true);
    Open(c.kind == SourceKind::Hpgl ? form.HPGL1 : form.AutoCad20001, c.path);
    const QStringList expected = Expected(c.kind, c.path);
    EXPECT_EQ(Items(), expected) << c.name;
    bool found = false;
    for (const QString& item : expected) found |= item.contains(FindingText({.id = c.id}));
    EXPECT_TRUE(found) << c.name;
    EXPECT_FALSE(form.pnl_findings->isHidden()) << c.name;
    EXPECT_FALSE(form.btn_full->isHidden()) << c.name;
    EXPECT_EQ(form.sb1_findings->text(), QStringLiteral("Замечаний: %1").arg(expected.size()));
    // The offer taken: the classic reading's findings go with it.
    form.btn_full->click();
    EXPECT_TRUE(form.FullReading) << c.name;
    EXPECT_TRUE(form.pnl_findings->isHidden()) << c.name;
  }
  EXPECT_TRUE(desktop.errors.empty());
}

// The dialog behind the desktop's list: checks as given, OK only while one is checked.
TEST(ChooseItemsDialog, ChecksAsGivenAndNeedsOneChecked) {
  ChooseItemsDialog dialog(nullptr, QStringLiteral("Слои чертежа"), QStringLiteral("label"),
                           {"0", "Contour", "Engrave"}, {true, false});
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Слои чертежа"));
  EXPECT_EQ(dialog.Checked(), (QList<bool>{true, false, true}));  // the third not given: checked
  QPushButton* ok = dialog.buttons->button(QDialogButtonBox::Ok);
  EXPECT_TRUE(ok->isEnabled());
  dialog.btn_none->click();
  EXPECT_EQ(dialog.Checked(), (QList<bool>{false, false, false}));
  EXPECT_FALSE(ok->isEnabled());
  dialog.lst_items->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(dialog.Checked(), (QList<bool>{false, true, false}));
  dialog.btn_all->click();
  EXPECT_EQ(dialog.Checked(), (QList<bool>{true, true, true}));
}

// VELKARO_READING_SHOT=FOLDER saves the layers' dialog and the window with a drawing's findings.
TEST_F(ReadingOptionsTest, Screenshot) {
  const QString folder = qEnvironmentVariable("VELKARO_READING_SHOT");
  if (folder.isEmpty()) GTEST_SKIP() << "VELKARO_READING_SHOT=FOLDER takes the pictures";
  Open(form.AutoCad20001, kTwoLayers);
  form.show();
  QTest::qWait(50);
  EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/window-drawing-findings.png")));
  desktop.choice_answers.push_back(QStringList{"Contour"});
  form.N12->trigger();
  ChooseItemsDialog shown(&form, desktop.choices[0].caption, desktop.choices[0].label,
                          desktop.choices[0].items, {false, true, false});
  shown.show();
  QTest::qWait(50);
  EXPECT_TRUE(shown.grab().save(folder + QStringLiteral("/layers-dialog.png")));
  form.btn_convert->click();
  QTest::qWait(50);
  EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/window-layers-chosen.png")));
}

}  // namespace
}  // namespace velkaro::app
