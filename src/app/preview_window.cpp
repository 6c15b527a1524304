#include "preview_window.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "core/line_reader.h"
#include "finding_texts.h"

namespace velkaro::app {

namespace {

QString Mm(double v) {
  if (std::fabs(v) < 0.0005) v = 0;
  QString s = QString::number(v, 'f', 3);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

QString Duration(double seconds) {
  const long total = std::lround(seconds);
  if (total >= 3600)
    return QStringLiteral("%1 ч %2 мин %3 с")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
  if (total >= 60)
    return QStringLiteral("%1 мин %2 с").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1 с").arg(total);
}

constexpr QRgb kCaretColour = 0xd000d0;   // the caret line's moves, over everything
constexpr QRgb kMarkedColour = 0x0090ff;  // the holes the tool table chose

}  // namespace

void ReadEditorProgram(QsciScintilla& editor, ToolpathSink& toolpath, FindingSink& findings,
                       const GcodeReadingOptions& options) {
  // The document's own bytes (UTF-8), valid until the next change: no copy of a long program.
  const char* const data = reinterpret_cast<const char*>(
      editor.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  const std::size_t length =
      static_cast<std::size_t>(editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  GcodeReader reader(toolpath, findings, options);
  std::size_t start = 0, line = 0;
  // Lines end as the editor counts them: CR LF, CR or LF.
  for (std::size_t i = 0; i < length; ++i) {
    const char c = data[i];
    if (c != '\n' && c != '\r') continue;
    reader.Read(line++, std::string_view(data + start, i - start));
    if (c == '\r' && i + 1 < length && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < length) reader.Read(line, std::string_view(data + start, length - start));
}

QString SummaryText(const ProgramSummary& s) {
  QString text;
  const Extents& e = s.extents();
  if (e.empty) {
    text += QStringLiteral("Перемещений нет\n");
  } else {
    const auto axis = [&](const char* name, unsigned char bit, double lo, double hi) {
      if (!(e.axes & bit)) {
        text += QStringLiteral("%1: не движется\n").arg(QLatin1String(name));
        return;
      }
      text += QStringLiteral("%1: %2 … %3 мм (%4)\n")
                  .arg(QLatin1String(name), Mm(lo), Mm(hi), Mm(hi - lo));
    };
    axis("X", 1, e.min.x, e.max.x);
    axis("Y", 2, e.min.y, e.max.y);
    axis("Z", 4, e.min.z, e.max.z);
  }
  text += QStringLiteral("Начало: X0 Y0 Z0 (где станок принят стоящим; в размеры не входит)\n");
  text += QStringLiteral("Рабочий ход: %1 мм\n").arg(Mm(s.cut_length()));
  text += QStringLiteral("Холостой ход: %1 мм\n").arg(Mm(s.rapid_length()));
  text += QStringLiteral("Врезаний: %1\n").arg(s.plunges());
  text += QStringLiteral("Смен инструмента: %1\n").arg(s.tool_changes());
  text += QStringLiteral("Время: %1\n(холостой ход %2 мм/мин, смена инструмента %3 с)")
              .arg(Duration(s.seconds()), Mm(MachineRates{}.rapid), Mm(MachineRates{}.tool_change));
  return text;
}

QString ShortSummaryText(const ProgramSummary& s) {
  const Extents& e = s.extents();
  if (e.empty) return QStringLiteral("Перемещений нет");
  return QStringLiteral("X %1…%2 Y %3…%4 Z %5…%6 мм, %7")
      .arg(Mm(e.min.x), Mm(e.max.x), Mm(e.min.y), Mm(e.max.y), Mm(e.min.z), Mm(e.max.z),
           Duration(s.seconds()));
}

// --- The drawing -------------------------------------------------------------------------------

ToolpathView::ToolpathView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(200, 150);
  setMouseTracking(false);
  setCursor(Qt::CrossCursor);
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, &ToolpathView::DrawLater);
  poll_.setInterval(10);
  connect(&poll_, &QTimer::timeout, this, &ToolpathView::TakeDrawn);
}

ToolpathView::~ToolpathView() {
  if (pending_.valid()) pending_.wait();  // it reads the toolpath and the view it was given
}

ToolpathView::Picture ToolpathView::Draw(const RecordedToolpath& toolpath, const View& view) {
  QElapsedTimer timer;
  timer.start();
  std::vector<std::uint32_t> pixels;
  DrawToolpath(toolpath, view, pixels);
  Picture picture;
  picture.image = QImage(reinterpret_cast<const uchar*>(pixels.data()), view.width, view.height,
                         QImage::Format_RGB32)
                      .copy();
  picture.view = view;
  picture.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return picture;
}

void ToolpathView::DrawLater() {
  if (!toolpath_ || width() <= 0 || height() <= 0) return;
  if (pending_.valid()) {
    again_ = true;  // once the one being drawn is shown
    return;
  }
  view_.width = width();
  view_.height = height();
  // The worker holds the toolpath it draws, so that a new one may replace it meanwhile.
  pending_ = std::async(std::launch::async,
                        [toolpath = toolpath_, view = view_] { return Draw(*toolpath, view); });
  poll_.start();
}

void ToolpathView::TakeDrawn() {
  if (!pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  poll_.stop();
  Picture picture = pending_.get();
  picture_ = std::move(picture.image);
  drawn_view_ = picture.view;
  last_draw_ms_ = picture.ms;
  update();
  if (again_) {
    again_ = false;
    if (!(drawn_view_.left == view_.left && drawn_view_.top == view_.top &&
          drawn_view_.scale == view_.scale && drawn_view_.width == width() &&
          drawn_view_.height == height()))
      DrawLater();
  }
}

void ToolpathView::SetToolpath(std::shared_ptr<const RecordedToolpath> toolpath, bool fit) {
  toolpath_ = std::move(toolpath);
  if (fit || !fitted_) {
    Fit();
  } else {
    DrawNow();
    update();
  }
}

void ToolpathView::Fit() {
  if (toolpath_) view_ = FitView(*toolpath_, width(), height());
  fitted_ = toolpath_ != nullptr;
  DrawNow();
  update();
}

void ToolpathView::ZoomAt(double factor, QPointF at) {
  view_ = ZoomAbout(view_, factor, at.x(), at.y());
  ViewChanged();
}

void ToolpathView::PanBy(QPointF pixels) {
  view_.left -= pixels.x() / view_.scale;
  view_.top += pixels.y() / view_.scale;
  ViewChanged();
}

void ToolpathView::SetCaretLine(int line) {
  if (line == caret_line_) return;
  caret_line_ = line;
  update();
}

void ToolpathView::ViewChanged() {
  update();  // the last picture, moved and scaled, at once
  settle_.start(kSettleMs);
}

void ToolpathView::DrawNow() {
  settle_.stop();
  if (pending_.valid()) {
    pending_.wait();
    pending_.get();  // outdated by this one
    poll_.stop();
  }
  again_ = false;
  view_.width = width();
  view_.height = height();
  if (!toolpath_ || view_.width <= 0 || view_.height <= 0) {
    picture_ = QImage();
    return;
  }
  Picture picture = Draw(*toolpath_, view_);
  picture_ = std::move(picture.image);
  drawn_view_ = picture.view;
  last_draw_ms_ = picture.ms;
}

QPointF ToolpathView::ToPixels(double x, double y, const View& view) const {
  return {(x - view.left) * view.scale, (view.top - y) * view.scale};
}

void ToolpathView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!toolpath_) return;
  if (!picture_.isNull()) {
    // The picture drawn for `drawn_view_`, placed where that view falls in the current one.
    const double k = view_.scale / drawn_view_.scale;
    p.save();
    p.translate((drawn_view_.left - view_.left) * view_.scale,
                (view_.top - drawn_view_.top) * view_.scale);
    p.scale(k, k);
    p.drawImage(0, 0, picture_);
    p.restore();
  }
  p.setRenderHint(QPainter::Antialiasing);
  const Extents& e = toolpath_->summary().extents();
  if (!e.empty) {
    p.setPen(QPen(QColor(QRgb(kExtentsColour)), 1, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(ToPixels(e.min.x, e.max.y, view_), ToPixels(e.max.x, e.min.y, view_)));
  }
  const QPointF origin = ToPixels(0, 0, view_);
  p.setPen(QPen(QColor(QRgb(kOriginColour)), 1.5));
  p.drawLine(origin - QPointF(8, 0), origin + QPointF(8, 0));
  p.drawLine(origin - QPointF(0, 8), origin + QPointF(0, 8));
  // The holes chosen in the tool table, ringed over everything but the caret's moves.
  p.setPen(QPen(QColor(QRgb(kMarkedColour)), 2));
  for (const MarkedHole& hole : marked_) {
    const double r = std::max(5.0, hole.diameter / 2 * view_.scale + 2);
    p.drawEllipse(ToPixels(hole.x, hole.y, view_), r, r);
  }
  if (caret_line_ < 0) return;
  const auto [first, last] = MovesOfLine(*toolpath_, static_cast<std::size_t>(caret_line_));
  p.setPen(QPen(QColor(QRgb(kCaretColour)), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (std::size_t i = first; i < last && i < first + 64; ++i) {
    const KeptMove& m = toolpath_->moves()[i];
    if (m.hit) {
      const double r = std::max(4.0, m.diameter / 2 * view_.scale);
      p.drawEllipse(ToPixels(m.x, m.y, view_), r, r);
      continue;
    }
    QPainterPath path;
    const std::vector<Position> points = PointsOf(*toolpath_, i);
    path.moveTo(ToPixels(points[0].x, points[0].y, view_));
    for (std::size_t k = 1; k < points.size(); ++k)
      path.lineTo(ToPixels(points[k].x, points[k].y, view_));
    p.drawPath(path);
    if (points.front().x == points.back().x && points.front().y == points.back().y)
      p.drawEllipse(ToPixels(m.x, m.y, view_), 4, 4);  // up or down in place
  }
}

void ToolpathView::resizeEvent(QResizeEvent*) {
  if (!toolpath_) return;
  if (!fitted_) {
    Fit();
    return;
  }
  view_.width = width();
  view_.height = height();
  ViewChanged();
}

void ToolpathView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) ZoomAt(std::pow(1.25, steps), event->position());
  event->accept();
}

void ToolpathView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  press_ = event->position();
  last_ = event->position();
  dragged_ = false;
}

void ToolpathView::mouseMoveEvent(QMouseEvent* event) {
  if (!press_) return;
  const QPointF at = event->position();
  if (!dragged_ && (at - *press_).manhattanLength() < 4) return;
  dragged_ = true;
  PanBy(at - last_);
  last_ = at;
}

void ToolpathView::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_ || event->button() != Qt::LeftButton) return;
  press_.reset();
  if (dragged_ || !toolpath_) return;
  const QPointF at = event->position();
  const double x = view_.left + at.x() / view_.scale, y = view_.top - at.y() / view_.scale;
  if (const auto move = MoveNear(*toolpath_, x, y, 6 / view_.scale))
    emit LineChosen(static_cast<int>(toolpath_->moves()[*move].line));
}

// --- The window --------------------------------------------------------------------------------

PreviewWindow::PreviewWindow(QsciScintilla& editor, QWidget* parent)
    : QWidget(parent, Qt::Window), editor_(editor) {
  setWindowTitle(QStringLiteral("Траектория инструмента"));
  resize(900, 680);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  btn_fit = new QPushButton(QStringLiteral("Вписать"), this);
  connect(btn_fit, &QPushButton::clicked, this, [this] { canvas->Fit(); });
  top->addWidget(btn_fit);
  auto* hint = new QLabel(
      QStringLiteral("Колесо — масштаб, перетаскивание — сдвиг, щелчок — строка программы. "
                     "Холостые ходы пунктиром, рез — сплошной, темнее с глубиной."),
      this);
  hint->setWordWrap(true);
  top->addWidget(hint, 1);
  layout->addLayout(top);
  canvas = new ToolpathView(this);
  layout->addWidget(canvas, 1);
  auto* bottom = new QHBoxLayout;
  lbl_summary = new QLabel(this);
  lbl_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbl_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bottom->addWidget(lbl_summary);
  lst_findings = new QListWidget(this);
  lst_findings->setMaximumHeight(130);
  bottom->addWidget(lst_findings, 1);
  layout->addLayout(bottom);

  connect(canvas, &ToolpathView::LineChosen, this, &PreviewWindow::SelectLine);
  connect(lst_findings, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SelectLine(item->data(Qt::UserRole).toInt()); });
  connect(&editor_, &QsciScintilla::cursorPositionChanged, canvas,
          [this](int line, int) { canvas->SetCaretLine(line); });
  follow_.setSingleShot(true);
  connect(&follow_, &QTimer::timeout, this, &PreviewWindow::Refresh);
  poll_.setInterval(10);
  connect(&poll_, &QTimer::timeout, this, &PreviewWindow::TakeRead);
  connect(&editor_, &QsciScintilla::textChanged, this, [this] {
    if (isVisible()) follow_.start(kFollowMs);
  });
}

void PreviewWindow::ProgramReplaced() {
  follow_.stop();
  if (pending_.valid()) pending_.get();  // an older text's
  poll_.stop();
  Reading reading;
  reading.toolpath = std::make_shared<RecordedToolpath>();
  ReadEditorProgram(editor_, *reading.toolpath, reading.findings, options_);
  Show(std::move(reading), true);
}

void PreviewWindow::Refresh() {
  follow_.stop();
  if (pending_.valid()) {
    again_ = true;  // read once more when this one is shown
    return;
  }
  // A copy of the text for the other thread (the editor's own bytes change with the next
  // keystroke): a few milliseconds, where reading a long program takes a good part of a second.
  const char* const data = reinterpret_cast<const char*>(
      editor_.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  const std::size_t length =
      static_cast<std::size_t>(editor_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  pending_ = std::async(std::launch::async, [text = std::string(data, length), options = options_] {
    Reading reading;
    reading.toolpath = std::make_shared<RecordedToolpath>();
    LineReader source(LineList::FromBytes(text));
    ReadGcode(source, *reading.toolpath, reading.findings, options);
    return reading;
  });
  poll_.start();
}

void PreviewWindow::TakeRead() {
  if (!pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  poll_.stop();
  Show(pending_.get(), false);
  if (again_) {
    again_ = false;
    Refresh();
  }
}

void PreviewWindow::Show(Reading reading, bool fit) {
  findings_ = std::move(reading.findings);
  lbl_summary->setText(SummaryText(reading.toolpath->summary()));
  lst_findings->clear();
  for (const RecordedFinding& f : findings_.findings()) {
    auto* item = new QListWidgetItem(QStringLiteral("%1, строка %2: %3")
                                         .arg(SeverityText(f.severity))
                                         .arg(f.line + 1)
                                         .arg(FindingText(f)),
                                     lst_findings);
    item->setData(Qt::UserRole, static_cast<int>(f.line));
  }
  lst_findings->setVisible(!findings_.empty());
  int line = 0, index = 0;
  editor_.getCursorPosition(&line, &index);
  canvas->SetCaretLine(line);
  canvas->SetToolpath(std::move(reading.toolpath), fit);
}

void PreviewWindow::SelectLine(int line) {
  const long start = editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                           static_cast<unsigned long>(line));
  const long end = editor_.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                         static_cast<unsigned long>(line));
  editor_.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), end);
  editor_.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
  canvas->SetCaretLine(line);
}

}  // namespace velkaro::app
