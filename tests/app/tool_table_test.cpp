// The tool table beside the fields: a drill file's tools, their diameters in mm, their holes,
// and what the machining settings make of each; a row chosen rings its holes in the preview.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "etg.h"
#include "preview_window.h"
#include "scripted_desktop.h"

namespace velkaro::app {
namespace {

// Two tools in millimetres with decimal points, the second without a size of its own in the
// box below.
const std::string kBoard =
    "M48\r\nMETRIC\r\nT1C0.8\r\nT2C1.0\r\n%\r\nT1\r\nX10.0Y10.0\r\nX12.54Y10.0\r\nT2\r\n"
    "X20.0Y10.0\r\nM30\r\n";

DrillBox Box(std::vector<Extended> diameters, std::optional<Extended> mill = std::nullopt,
             Extended minus = 0.05L) {
  DrillBox box;
  box.diameters = std::move(diameters);
  box.mill = mill;
  box.minus = minus;
  return box;
}

struct Row {
  QString tool, diameter, holes, made;
  friend bool operator==(const Row&, const Row&) = default;
  friend void PrintTo(const Row& r, std::ostream* os) {
    *os << (r.tool + " " + r.diameter + " " + r.holes + " " + r.made).toStdString();
  }
};

class ToolTableTest : public ::testing::Test {
 protected:
  void Open(const QString& path) {
    desktop.file_answers.push_back(path);
    form.Excellondrl1->trigger();
  }
  QString Write(const std::string& bytes) {
    QFile file(dir.filePath("board.drl"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return file.fileName();
  }
  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    QTableWidget& table = *form.tbl_tools;
    for (int r = 0; r < table.rowCount(); ++r)
      rows.push_back({table.item(r, 0)->text(), table.item(r, 1)->text(), table.item(r, 2)->text(),
                      table.item(r, 3)->text()});
    return rows;
  }

  QTemporaryDir dir;
  testing::ScriptedDesktop desktop;
  TForm1 form{desktop};
};

TEST_F(ToolTableTest, ListsTheToolsAndWhatTheDrillsOnHandMakeOfThem) {
  Open(Write(kBoard));
  EXPECT_EQ(form.tbl_tools, nullptr);  // nothing of it until asked: the window as it was
  form.N19->trigger();
  ASSERT_NE(form.tbl_tools, nullptr);
  EXPECT_FALSE(form.tbl_tools->isHidden());
  EXPECT_EQ(form.tbl_tools->parentWidget(), static_cast<QWidget*>(form.spl_program));
  EXPECT_EQ(Rows(),
            (std::vector<Row>{{"T1", "0.8", "2", "как в файле"}, {"T2", "1", "1", "как в файле"}}));

  // Each tool onto the nearest drill in -0.05/+0.1 mm (or as given); where one does not fit,
  // the conversion would stop, and the table names each tool's drill by the box alone; an end mill
  // for what no drill fits, at least its size and at most twice it; pecks for the drilled ones.
  struct Case {
    const char* name;
    DrillBox box;
    std::optional<std::string> peck;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"both fit",
       Box({0.8L, 1.0L}),
       std::nullopt,
       {{"T1", "0.8", "2", "T1, сверло 0.8"}, {"T2", "1", "1", "T2, сверло 1"}}},
      {"one drill for both",
       Box({0.85L}, std::nullopt, 0.2L),
       std::nullopt,
       {{"T1", "0.8", "2", "T1, сверло 0.85"}, {"T2", "1", "1", "T1, сверло 0.85"}}},
      {"none fits the small",
       Box({1.0L}),
       std::nullopt,
       {{"T1", "0.8", "2", "нет сверла"}, {"T2", "1", "1", "сверло 1"}}},
      {"milled",
       Box({1.0L}, 0.5L),
       std::string("0.3"),
       {{"T1", "0.8", "2", "T2, фреза 0.5"}, {"T2", "1", "1", "T1, сверло 1, клевками 0.3"}}},
  };
  for (const Case& c : cases) {
    form.Machining.drills = c.box;
    form.Machining.peck = c.peck;
    form.N19->trigger();  // off and on again reads the settings
    form.N19->trigger();
    EXPECT_EQ(Rows(), c.rows) << c.name;
  }
}

TEST_F(ToolTableTest, ARowRingsItsHolesInThePreview) {
  Open(Write(kBoard));
  form.btn_convert->click();
  form.N11->trigger();
  form.N19->trigger();
  form.show();
  QApplication::processEvents();
  form.tbl_tools->selectRow(0);
  const auto& marked = form.frm_preview->canvas->marked_holes();
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_DOUBLE_EQ(marked[0].x, 10);
  EXPECT_DOUBLE_EQ(marked[1].x, 12.54);
  EXPECT_DOUBLE_EQ(marked[1].y, 10);
  EXPECT_DOUBLE_EQ(marked[0].diameter, 0.8);
  form.tbl_tools->selectRow(1);
  ASSERT_EQ(form.frm_preview->canvas->marked_holes().size(), 1u);
  EXPECT_DOUBLE_EQ(form.frm_preview->canvas->marked_holes()[0].x, 20);
}

// A corpus board's tools as its own text states them, counted by a reading of their own:
// "TnCd" in the header, then each "Tn" line followed by its coordinate lines.
TEST_F(ToolTableTest, ACorpusBoardListsItsToolsAndCounts) {
  const QString corpus = QStringLiteral(VELKARO_CORPUS_DIR "/excellon");
  for (const char* name : {"kicad-mchck.drl", "kicad9-radon.drl"}) {
    QFile file(QDir(corpus).filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no corpus at " << corpus.toStdString();
    std::map<QString, QString> sizes;
    std::vector<Row> expected;
    bool body = false;
    const QRegularExpression define(QStringLiteral("^(T\\d+)C([0-9.]+)$"));
    const QRegularExpression change(QStringLiteral("^T\\d+$"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromLatin1(raw).trimmed();
      if (!body) {
        if (const auto m = define.match(line); m.hasMatch())
          sizes[m.captured(1)] = QString::number(m.captured(2).toDouble());
        body = line == QStringLiteral("%");
      } else if (change.match(line).hasMatch()) {
        // A tool with neither a size nor holes (T0, the unloading) is no row.
        if (sizes.count(line)) expected.push_back({line, sizes[line], "0", "как в файле"});
      } else if ((line.startsWith(u'X') || line.startsWith(u'Y')) && !expected.empty()) {
        expected.back().holes = QString::number(expected.back().holes.toInt() + 1);
      }
    }
    ASSERT_FALSE(expected.empty()) << name;
    Open(file.fileName());
    if (!form.N19->isChecked()) form.N19->trigger();
    form.N19->trigger();  // read again for this file
    form.N19->trigger();
    EXPECT_EQ(Rows(), expected) << name;
  }
}

}  // namespace
}  // namespace velkaro::app
