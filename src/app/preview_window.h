// The preview window: the program in the output editor drawn from above, its summary and
// findings, following the editor.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "ops/findings.h"
#include "program/gcode_reader.h"
#include "program/raster.h"
#include "program/recorded_toolpath.h"

class QLabel;
class QListWidget;
class QPushButton;
class QsciScintilla;

namespace velkaro::app {

// Reads the program the editor holds (its own bytes, no copy), each line by its editor line.
void ReadEditorProgram(QsciScintilla& editor, ToolpathSink& toolpath, FindingSink& findings,
                       const GcodeReadingOptions& options);

// The summary in the window's words, one item a line; and in one short line for the status bar.
QString SummaryText(const ProgramSummary& summary);
QString ShortSummaryText(const ProgramSummary& summary);

// The drawing: zoom with the wheel about the pointer, pan by dragging, a click chooses the
// move under the pointer. While the view changes, the last picture is shown moved and scaled
// at once, and the exact one is drawn on another thread once the changes pause (kSettleMs) and
// shown when it is ready: a wheel turned or a drag over millions of moves never waits for a
// drawing.
class ToolpathView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSettleMs = 40;

  explicit ToolpathView(QWidget* parent = nullptr);
  ~ToolpathView() override;

  // A new toolpath (kept until the next); fits when asked, keeps the view otherwise.
  void SetToolpath(std::shared_ptr<const RecordedToolpath> toolpath, bool fit);
  const RecordedToolpath* toolpath() const { return toolpath_.get(); }
  void Fit();
  // Zooms by `factor` about a point of the widget, pans by pixels.
  void ZoomAt(double factor, QPointF at);
  void PanBy(QPointF pixels);
  // The source line whose moves are highlighted (the editor's caret line); none: -1.
  void SetCaretLine(int line);
  int caret_line() const { return caret_line_; }
  // Holes ringed over the drawing (a tool's, chosen in the tool table): centre and diameter, mm.
  struct MarkedHole {
    double x = 0, y = 0, diameter = 0;
  };
  void SetMarkedHoles(std::vector<MarkedHole> holes) {
    marked_ = std::move(holes);
    update();
  }
  const std::vector<MarkedHole>& marked_holes() const { return marked_; }
  const View& view() const { return view_; }
  const View& drawn_view() const { return drawn_view_; }  // what the exact picture shows
  // Draws the exact picture now, on this thread (a fit, a new toolpath, the tests).
  void DrawNow();
  // Whether an exact picture is being drawn on the other thread.
  bool drawing() const { return pending_.valid(); }
  // How long the last exact picture took, in milliseconds.
  double last_draw_ms() const { return last_draw_ms_; }

 signals:
  // A click chose the move of this source line.
  void LineChosen(int line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ViewChanged();
  QPointF ToPixels(double x, double y, const View& view) const;
  // A picture of a view, drawn on whichever thread calls.
  struct Picture {
    QImage image;
    View view;
    double ms = 0;
  };
  static Picture Draw(const RecordedToolpath& toolpath, const View& view);
  void DrawLater();  // starts the drawing of the current view on the other thread
  void TakeDrawn();  // shows a picture drawn on the other thread, once it is ready

  std::shared_ptr<const RecordedToolpath> toolpath_;
  View view_;        // what is shown
  View drawn_view_;  // what `picture_` shows
  QImage picture_;
  QTimer settle_;
  std::future<Picture> pending_;  // the picture drawn on the other thread
  bool again_ = false;            // the view changed while it was drawn
  QTimer poll_;
  int caret_line_ = -1;
  std::vector<MarkedHole> marked_;
  std::optional<QPointF> press_;  // where a button went down
  QPointF last_;
  bool dragged_ = false;
  bool fitted_ = false;
  double last_draw_ms_ = 0;
};

// The window, opened from Действия: resizable, not modal. It reads the editor's program once
// the edits pause for kFollowMs (a copy of the text, read on another thread, shown when it is
// ready) and at once when told that the program was replaced.
class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFollowMs = 400;

  PreviewWindow(QsciScintilla& editor, QWidget* parent = nullptr);

  // The controller the program is read for: whether M6 stops the spindle.
  void SetReadingOptions(const GcodeReadingOptions& options) { options_ = options; }
  // The editor holds a new program: read it now and fit.
  void ProgramReplaced();
  // Reads the editor's program again on the other thread, the view kept.
  void Refresh();
  // Whether a reading is under way on the other thread.
  bool reading() const { return pending_.valid(); }

  ToolpathView* canvas;
  QLabel* lbl_summary;
  QListWidget* lst_findings;
  QPushButton* btn_fit;
  const FindingList& findings() const { return findings_; }

 private:
  struct Reading {
    std::shared_ptr<RecordedToolpath> toolpath;
    FindingList findings;
  };
  void TakeRead();
  void Show(Reading reading, bool fit);
  void SelectLine(int line);

  QsciScintilla& editor_;
  GcodeReadingOptions options_;
  FindingList findings_;
  QTimer follow_;
  std::future<Reading> pending_;
  bool again_ = false;  // the text changed while it was read
  QTimer poll_;
};

}  // namespace velkaro::app
