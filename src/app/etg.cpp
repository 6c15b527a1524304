#include "etg.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "Unit2.h"
#include "convert/tolerance.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "cp1251_text.h"
#include "editor_fill.h"
#include "finding_texts.h"
#include "preview_window.h"
#include "program/gcode_reader.h"
#include "progress_bar.h"
#include "read/dxf/dxf.h"

namespace velkaro::app {
namespace {

const QString kCaption = QStringLiteral("Velkaro  v1.72 (for Mach3) ");
const QString kStatusFile = QStringLiteral("Файл:");
const QString kStatusMoreFile = QStringLiteral("+Файл:");
const QString kGcodeFilter = QStringLiteral("Mach3 CNC (.tap)|*.tap|All Files (*.*)|*.*|");
const QString kDrawingFilter = QStringLiteral("AutoCad (.dxf)|*.dxf|All Files (*.*)|*.*|");

// The findings panel: under the editor, above the progress bar, the window that much taller.
constexpr int kFindingsHeight = 112;
// The client area's first size, which is also its least: the fields' column and the text.
constexpr int kClientWidth = 379;
constexpr int kClientHeight = 436;
// How much wider the window grows when the preview is first shown beside the program, and
// when the tool table is.
constexpr int kPreviewRoom = 620;
constexpr int kToolsRoom = 330;

// The open dialog's filter for a kind, from the table of source kinds.
QString OpenFilter(velkaro::SourceKind kind) {
  return QString::fromStdString(velkaro::OpenFilterOf(kind));
}

// How the fields read for each source kind. The working depth and the open dialog's filter
// come from the core's table of kinds.
struct Presentation {
  velkaro::SourceKind kind;
  QString feed_caption;   // lbl1
  QString depth_caption;  // lbl3
  bool drilling;          // chk_m, edt_ztc, edt_Zzero and lbl6 enabled
};

const std::array<Presentation, 3>& Presentations() {
  static const std::array<Presentation, 3> rows = {{
      {velkaro::SourceKind::Excellon, QStringLiteral("G01 (Подача сверления мм\\мин):"),
       QStringLiteral("Глубина сверления Z(мм):"), true},
      {velkaro::SourceKind::Hpgl, QStringLiteral("G01 (Подача гравировки мм\\мин):"),
       QStringLiteral("Глубина гравировки Z(мм):"), false},
      {velkaro::SourceKind::Dxf, QStringLiteral("G01 (Подача мм\\мин):"),
       QStringLiteral("Глубина фрезерования Z(мм):"), false},
  }};
  return rows;
}

const Presentation& PresentationOf(velkaro::SourceKind kind) {
  for (const Presentation& row : Presentations())
    if (row.kind == kind) return row;
  return Presentations().front();
}

// An error whose message the window has already turned into text.
struct CommandError {
  QString message;
};

// A layer's name as the user knows it: drawings from AutoCAD 2007 on write names in UTF-8,
// older ones in the machine's code page (Windows-1251 here). Text in Windows-1251 is rarely
// valid UTF-8 as well, so a name that is valid UTF-8 is taken as UTF-8.
QString LayerText(const std::string& name) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
  return utf8.hasError() ? DecodeCp1251(name) : text;
}

std::string LocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// A dropped or named file's kind: its extension, or where that leaves it open its first bytes
// (as the command line decides).
std::optional<velkaro::SourceKind> KindOfFile(const std::string& path) {
  if (!velkaro::ContentDecides(path)) return velkaro::KindOfPath(path);
  QFile file(QFile::decodeName(path.c_str()));
  // Only a regular file is looked into: opening a FIFO would wait for a writer.
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(static_cast<qint64>(velkaro::kHeadBytes));
  return velkaro::KindOfContent(std::string_view(head.constData(), head.size()));
}

// The open dialog's filter of every kind at once (Открыть...), then each kind's own.
QString AnyKindFilter() {
  QStringList patterns, own;
  for (const velkaro::SourceKind kind :
       {velkaro::SourceKind::Excellon, velkaro::SourceKind::Hpgl, velkaro::SourceKind::Dxf}) {
    const QStringList parts = OpenFilter(kind).split(u'|');
    patterns << parts.value(1);
    own << parts.value(0) + u'|' + parts.value(1);
  }
  return QStringLiteral("Excellon, HPGL, AutoCad|%1|%2|Все файлы|*|")
      .arg(patterns.join(u';'), own.join(u'|'));
}

// The user guide that Справка shows: the README's part for users, built into the program.
QString UserGuide() {
  QFile file(QStringLiteral(":/velkaro/user-guide.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, QRect place) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(place);
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, QRect place) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

// The menu's name of each reading the tables hold.
QString ReadingTitle(std::string_view name) {
  constexpr std::pair<std::string_view, const char*> kTitles[] = {
      {"classic", "К&лассическое чтение"},
      {"full", "П&олное чтение"},
      {"auto", "&Автоматическое чтение"},
  };
  for (const auto& [known, title] : kTitles)
    if (known == name) return QString::fromUtf8(title);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QFont WindowFont() {
  QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                   ? QFont(QStringLiteral("Tahoma"))
                   : QApplication::font();
  font.setPixelSize(11);
  // The layout was drawn for Tahoma: the widest feed caption must end before the output text,
  // the first tool-change caption before the check box beside it.
  auto fits = [](const QFont& f) {
    const QFontMetrics metrics(f);
    for (const Presentation& row : Presentations())
      if (8 + metrics.horizontalAdvance(row.feed_caption) > 174) return false;
    return 8 + metrics.horizontalAdvance(QStringLiteral("Высота подьема по Z при")) <= 141;
  };
  for (const int stretch : {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed}) {
    font.setStretch(stretch);
    if (fits(font)) break;
  }
  return font;
}

TForm1::TForm1(Desktop& desktop, QWidget* parent) : QMainWindow(parent), desktop_(desktop) {
  setFont(WindowFont());
  setWindowTitle(kCaption);
  // A small window at first, as it has always been; it may then be resized and maximised.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  CreateMenu();
  CreateControls();
  setAcceptDrops(true);  // a source dropped on the window opens as its open command would
  // The first size is the fixed layout's, exactly; from there on the client area is its least.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  layout()->activate();
  const QSize first = size();
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  centralWidget()->setMinimumSize(kClientWidth, kClientHeight);
  centralWidget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  layout()->activate();
  resize(first);
  layout()->activate();
  LayOutRoom();
  move(237, 174);
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);
  client->installEventFilter(this);  // its resizes lay the controls out again

  img1 = new QLabel(client);
  img1->setGeometry(8, 0, 161, 105);
  img1->setPixmap(QPixmap(QStringLiteral(":/velkaro/logo.jpg")));
  img1->setScaledContents(true);

  lbl1 = MakeLabel(client, PresentationOf(velkaro::SourceKind::Excellon).feed_caption, 8, 112);
  edt_feed = MakeEdit(client, QStringLiteral("1000"), {8, 128, 161, 21});
  lbl2 = MakeLabel(client, QStringLiteral("Безопасная Z высота(мм):"), 8, 152);
  edt_Zup = MakeEdit(client, QStringLiteral("2"), {8, 168, 161, 21});
  lbl3 = MakeLabel(client, PresentationOf(velkaro::SourceKind::Excellon).depth_caption, 8, 192);
  edt_Zdown = MakeEdit(client, QStringLiteral("-2"), {8, 208, 161, 21});
  lbl6 = MakeLabel(client, QStringLiteral("Высота начала сверления:"), 8, 232);
  edt_Zzero = MakeEdit(client, QStringLiteral("0.05"), {8, 248, 161, 19});
  lbl4 = MakeLabel(client, QStringLiteral("Высота подьема по Z при"), 8, 272);
  chk_m = new QCheckBox(client);
  chk_m->setGeometry(143, 272, 17, 17);
  chk_m->setChecked(true);
  lbl5 = MakeLabel(client, QStringLiteral("ручной смене сверла(мм):"), 8, 288);
  edt_ztc = MakeEdit(client, QStringLiteral("50"), {8, 304, 161, 21});
  // Flat fields: a plain one-pixel border instead of the style's sunken frame.
  for (QLineEdit* edit : {edt_feed, edt_Zup, edt_Zdown, edt_Zzero, edt_ztc}) {
    edit->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid palette(shadow); background: palette(base); padding: 0 1px; "
        "}"
        "QLineEdit:disabled { border-color: palette(mid); background: palette(button); }"));
  }

  // A field changed after Create G-code leaves the program out of date.
  for (QLineEdit* edit : {edt_feed, edt_Zup, edt_Zdown, edt_Zzero, edt_ztc})
    connect(edit, &QLineEdit::textChanged, this, [this] { RefreshOutOfDate(); });
  connect(chk_m, &QCheckBox::toggled, this, [this] { RefreshOutOfDate(); });

  btn_convert = MakeButton(client, QStringLiteral("Создать G-code"), {8, 336, 161, 25});
  btn_save = MakeButton(client, QStringLiteral("Сохранить G-code"), {8, 368, 161, 25});
  connect(btn_convert, &QPushButton::clicked, this, &TForm1::btn_convertClick);
  connect(btn_save, &QPushButton::clicked, this, &TForm1::btn_saveClick);

  spl_program = new QSplitter(Qt::Horizontal, client);
  spl_program->setGeometry(176, 1, 201, 392);
  spl_program->setChildrenCollapsible(false);
  mmo_gcode = new QsciScintilla(spl_program);
  spl_program->addWidget(mmo_gcode);
  spl_program->setStretchFactor(0, 1);
  spl_program->refresh();
  UseUnstyledDocument(*mmo_gcode);
  mmo_gcode->setUtf8(true);  // the document holds any character; saving decides what is writable
  mmo_gcode->setEolMode(QsciScintilla::EolWindows);
  // Scintilla sizes its text in points only: the window's pixel height in points of this screen.
  QFont editor_font = font();
  editor_font.setPointSizeF(font().pixelSize() * 72.0 / logicalDpiY());
  mmo_gcode->setFont(editor_font);
  for (int margin = 0; margin < mmo_gcode->margins(); ++margin)
    mmo_gcode->setMarginWidth(margin, 0);
  // No wrapping: wrapping a program of a million lines takes Scintilla many seconds. Lines
  // wider than the text scroll into view with the caret.
  mmo_gcode->setWrapMode(QsciScintilla::WrapNone);
  mmo_gcode->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  mmo_gcode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmo_gcode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  pb = new QProgressBar(client);
  pb->setGeometry(0, 400, 377, 17);
  pb->setRange(0, 100);
  pb->setValue(0);
  pb->setTextVisible(false);

  sb1 = new QStatusBar(client);
  sb1->setGeometry(0, 417, 379, 19);
  sb1->setSizeGripEnabled(false);
  sb1_panel = new QLabel(sb1);
  sb1_panel->setMinimumWidth(50);
  sb1->addWidget(sb1_panel, 1);
  sb1_findings = new QLabel(sb1);
  sb1->addPermanentWidget(sb1_findings);
  sb1_findings->hide();
  sb1_layers = new QLabel(sb1);
  sb1->addPermanentWidget(sb1_layers);
  sb1_layers->hide();
  sb1_stale = new QLabel(QStringLiteral("Программа устарела"), sb1);
  sb1->addPermanentWidget(sb1_stale);
  sb1_stale->hide();
  sb1_summary = new QLabel(sb1);
  sb1_summary->setMaximumWidth(150);  // the form keeps its width: the rest is in the tip
  sb1->addPermanentWidget(sb1_summary);
  sb1_summary->hide();

  pnl_findings = new QWidget(client);
  pnl_findings->setGeometry(0, 400, 379, kFindingsHeight);
  lbl_notice = new QLabel(pnl_findings);
  lbl_notice->setGeometry(4, 2, 205, 22);
  lbl_notice->setText(QStringLiteral("Классическое чтение поймёт файл не так:"));
  btn_full = MakeButton(pnl_findings, QStringLiteral("Читать полностью (full reading)"),
                        {209, 1, 168, 23});
  connect(btn_full, &QPushButton::clicked, this, &TForm1::btn_fullClick);
  lst_findings = new QListWidget(pnl_findings);
  lst_findings->setGeometry(0, 26, 377, kFindingsHeight - 30);
  lst_findings->setWordWrap(false);
  connect(lst_findings, &QListWidget::itemActivated, this, &TForm1::lst_findingsActivated);
  pnl_findings->hide();
}

void TForm1::CreateMenu() {
  mm1 = menuBar();
  N1 = mm1->addMenu(QStringLiteral("&Файл"));
  N17 = N1->addAction(QStringLiteral("&Открыть..."), this, &TForm1::N17Click);
  N17->setShortcut(QKeySequence::Open);
  Excellondrl1 =
      N1->addAction(QStringLiteral("Открыть &Excellon (.drl)"), this, &TForm1::Excellondrl1Click);
  HPGL1 = N1->addAction(QStringLiteral("Открыть &HPGL (.plt)"), this, &TForm1::HPGL1Click);
  Openpltconverttodxf1 = N1->addAction(QStringLiteral("Open HPGL (.plt) -> convert to .dxf"), this,
                                       &TForm1::Openpltconverttodxf1Click);
  OpenHPGLOpendrlconverttodxf1 =
      N1->addAction(QStringLiteral("Open HPGL (.plt) + Open Excellon (.drl) -> convert to .dxf"),
                    this, &TForm1::OpenHPGLOpendrlconverttodxf1Click);
  AutoCad20001 = N1->addAction(QStringLiteral("Открыть &AutoCad 2000 (.dxf)"), this,
                               &TForm1::AutoCad20001Click);
  GCode1 = N1->addAction(QStringLiteral("&Сохранить G-Code"), this, &TForm1::GCode1Click);
  GCode1->setShortcut(QKeySequence::Save);
  N18 = N1->addAction(QStringLiteral("Сохранить G-code &как..."), this, &TForm1::Gcode2Click);
  N18->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  N2 = N1->addAction(QStringLiteral("В&ыход"), this, &TForm1::N2Click);

  N3 = mm1->addMenu(QStringLiteral("&Действия"));
  N4 = N3->addAction(QStringLiteral("&Создать G-code"), this, &TForm1::N4Click);
  N4->setShortcut(QKeySequence(Qt::Key_F5));
  Gcode2 = N3->addAction(QStringLiteral("Сохранить &G-code"), this, &TForm1::Gcode2Click);
  // How sources are read, for the run: every reading of the tables, one checked, the kinds'
  // default at start; nothing is stored. Unchecking the one checked returns to the default.
  auto* readings = new QActionGroup(N3);
  readings->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const std::string_view name : velkaro::ReadingNames()) {
    QAction* item = N3->addAction(ReadingTitle(name));
    item->setCheckable(true);
    item->setChecked(name == ReadingName);
    item->setData(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    readings->addAction(item);
    if (name == "full") N9 = item;
    if (name == "classic") N14 = item;
    if (name == "auto") N15 = item;
    connect(item, &QAction::toggled, this, [this, readings, name](bool checked) {
      if (checked) return ReadingChosen(name);
      for (const QAction* other : readings->actions())
        if (other->isChecked()) return;  // another one taken
      const std::string_view first = velkaro::SourceKinds()[0].default_reading;
      for (QAction* other : readings->actions())
        if (other->data().toString().toStdString() == first) other->setChecked(true);
    });
  }
  N10 = N3->addAction(QStringLiteral("&Формат Excellon..."), this, &TForm1::N10Click);
  // What the full reading of a drawing cuts: its layers (only while a drawing is open), and
  // how closely curves are cut as lines.
  N12 = N3->addAction(QStringLiteral("Сло&и чертежа..."), this, &TForm1::N12Click);
  N12->setEnabled(false);
  N13 = N3->addAction(QStringLiteral("До&пуск кривых..."), this, &TForm1::N13Click);
  // The plot's sheet, as --paper names it: one checked, A4 at start, for the run.
  N20 = N3->addMenu(QStringLiteral("Лист плотте&ра"));
  auto* papers = new QActionGroup(N20);
  papers->setExclusive(true);
  for (std::size_t i = 0; i < std::size(velkaro::kPaperNames); ++i) {
    const std::string_view name = velkaro::kPaperNames[i];
    QAction* item = N20->addAction(QStringLiteral("&%1").arg(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))));
    item->setCheckable(true);
    const auto paper = static_cast<velkaro::Paper>(i);
    item->setChecked(paper == PaperChosen);
    papers->addAction(item);
    connect(item, &QAction::triggered, this, [this, paper] {
      PaperChosen = paper;
      RefreshOutOfDate();
    });
  }
  N21 = N3->addAction(QStringLiteral("&Гравировать надписи плота"));
  N21->setCheckable(true);
  N21->setChecked(EngraveLabels);
  connect(N21, &QAction::toggled, this, [this](bool checked) {
    EngraveLabels = checked;
    RefreshOutOfDate();
  });
  N11 = N3->addAction(QStringLiteral("&Траектория и сводка..."), this, &TForm1::N11Click);
  N11->setCheckable(true);  // the preview beside the program while checked
  N16 = N3->addAction(QStringLiteral("Обработка..."), this, &TForm1::N16Click);
  N19 = N3->addAction(QStringLiteral("Табли&ца инструментов"), this, &TForm1::N19Click);
  N19->setCheckable(true);

  // One controller checked at a time, Mach3 at start; the choice is not stored.
  N8 = mm1->addMenu(QStringLiteral("&Контроллер"));
  auto* controllers = new QActionGroup(N8);
  controllers->setExclusive(true);
  for (const velkaro::ControllerInfo& info : velkaro::kControllers) {
    const auto title = static_cast<qsizetype>(info.title.size());
    QAction* item = N8->addAction(u'&' + QString::fromUtf8(info.title.data(), title));
    item->setCheckable(true);
    item->setChecked(info.controller == TargetController);
    controllers->addAction(item);
    connect(item, &QAction::triggered, this, [this, controller = info.controller] {
      TargetController = controller;
      RefreshOutOfDate();
    });
  }
  Mach31 = N8->actions()[0];
  LinuxCNC1 = N8->actions()[1];
  GRBL1 = N8->actions()[2];

  N5 = mm1->addMenu(QStringLiteral("&Справка"));
  N6 = N5->addAction(QStringLiteral("&Посмотреть справку"), this, &TForm1::N6Click);
  N6->setShortcut(QKeySequence::HelpContents);
  N7 = N5->addAction(QStringLiteral("&О программе"), this, &TForm1::N7Click);
}

// --- Commands ----------------------------------------------------------------------------------

void TForm1::Excellondrl1Click() {
  OpenSource(velkaro::SourceKind::Excellon);
}
void TForm1::HPGL1Click() {
  OpenSource(velkaro::SourceKind::Hpgl);
}
void TForm1::AutoCad20001Click() {
  OpenSource(velkaro::SourceKind::Dxf);
}

// The menu commands that stand for a button press it, so they behave exactly like a click.
void TForm1::GCode1Click() {
  btn_save->click();
}
void TForm1::Gcode2Click() {
  btn_save->click();
}
void TForm1::N4Click() {
  btn_convert->click();
}

void TForm1::N2Click() {
  if (desktop_.Confirm(this, QStringLiteral("Confirm"),
                       QStringLiteral("Вы действительно хотите выйти?")))
    close();
}

void TForm1::N6Click() {
  desktop_.ShowGuide(this, QStringLiteral("Справка Velkaro"), UserGuide());
}

void TForm1::N17Click() {
  Run([&] {
    dlgOpen.Filter = AnyKindFilter();
    if (desktop_.Execute(dlgOpen, this)) OpenFile(dlgOpen.FileName);
  });
}

void TForm1::N7Click() {
  if (!Form2) return;
  Form2->show();
  Form2->raise();
  Form2->activateWindow();
}

void TForm1::OpenSource(velkaro::SourceKind kind) {
  Run([&] {
    SetSourceKind(kind);
    if (OpenInto(mmo1, OpenFilter(kind), kStatusFile, false)) CheckLoadedSource();
  });
}

void TForm1::btn_convertClick() {
  Run([&] {
    if (SourceKind == velkaro::SourceKind::None) return;
    const velkaro::GcodeFields fields = Fields();
    velkaro::FindingList findings;
    const velkaro::JobReading reading = ReadingFor(SourceKind, &findings);
    velkaro::LineList program;
    try {
      Convert(
          [&](velkaro::LineList& output, velkaro::Progress& progress) {
            velkaro::RunGcodeJob(SourceKind, mmo1, fields, output, &progress, TargetController,
                                 reading, Machining);
          },
          &program);
    } catch (const CommandError&) {
      origin_.reset();               // the lines so far are no program to save as one
      ShowFindings(findings, true);  // those up to the line it stopped at
      if (summary_pending_.valid()) summary_pending_.get();
      sb1_summary->hide();  // no program to sum up
      throw;
    }
    origin_ = OriginNow();
    ShowFindings(findings, true);
    ShowProgramSummary(std::move(program));
  });
}

void TForm1::N11Click() {
  Run([&] {
    if (!N11->isChecked()) {
      if (frm_preview) frm_preview->hide();
      return;
    }
    if (!frm_preview) {
      frm_preview = new PreviewWindow(*mmo_gcode, this);
      spl_program->addWidget(frm_preview);  // a part of this window from here on
      spl_program->setStretchFactor(1, 2);
    }
    frm_preview->SetReadingOptions(
        {.tool_change_stops_spindle = TargetController == velkaro::Controller::LinuxCnc});
    const int text_width = mmo_gcode->width();
    frm_preview->show();
    // Room for the drawing: the window widens by it unless it is maximised.
    if (!isMaximized() && !isFullScreen()) {
      resize(width() + kPreviewRoom, std::max(height(), 600));
      layout()->activate();
      LayOutRoom();
    }
    spl_program->setSizes({text_width, spl_program->width() - text_width});
    frm_preview->ProgramReplaced();
    const velkaro::ProgramSummary& summary = frm_preview->canvas->toolpath()->summary();
    sb1_summary->setText(ShortSummaryText(summary));
    sb1_summary->setToolTip(SummaryText(summary));
    sb1_summary->show();
  });
}

void TForm1::ShowProgramSummary(velkaro::LineList program) {
  const velkaro::GcodeReadingOptions options{.tool_change_stops_spindle =
                                                 TargetController == velkaro::Controller::LinuxCnc};
  if (summary_pending_.valid()) summary_pending_.get();  // an older program's
  if (frm_preview && frm_preview->isVisible()) {
    frm_preview->SetReadingOptions(options);
    frm_preview->ProgramReplaced();
    const velkaro::ProgramSummary& summary = frm_preview->canvas->toolpath()->summary();
    sb1_summary->setText(ShortSummaryText(summary));
    sb1_summary->setToolTip(SummaryText(summary));
    sb1_summary->show();
    return;
  }
  // The program is the worker's own: the editor may change meanwhile.
  summary_pending_ = std::async(std::launch::async, [program = std::move(program), options] {
    velkaro::ProgramSummary summary;
    velkaro::FindingList findings;  // the preview window lists them
    velkaro::LineReader source(program);
    velkaro::ReadGcode(source, summary, findings, options);
    return summary;
  });
  sb1_summary->setText(QStringLiteral("…"));
  sb1_summary->setToolTip({});
  sb1_summary->show();
  if (!summary_poll_) {
    summary_poll_ = new QTimer(this);
    summary_poll_->setInterval(20);
    connect(summary_poll_, &QTimer::timeout, this, &TForm1::TakeProgramSummary);
  }
  summary_poll_->start();
}

void TForm1::TakeProgramSummary() {
  if (!summary_pending_.valid() ||
      summary_pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  summary_poll_->stop();
  const velkaro::ProgramSummary summary = summary_pending_.get();
  sb1_summary->setText(ShortSummaryText(summary));
  sb1_summary->setToolTip(SummaryText(summary));
}

void TForm1::btn_saveClick() {
  Run([&] {
    const QStringList changed = OutOfDate();
    if (!changed.isEmpty() &&
        !desktop_.Confirm(this, kApplicationTitle,
                          QStringLiteral("Программа устарела: после «Создать G-code» изменились "
                                         "%1. Сохранить её такой, какая она есть?")
                              .arg(changed.join(QStringLiteral(", ")))))
      return;
    if (ProgramDanger() &&
        !desktop_.Confirm(this, kApplicationTitle,
                          QStringLiteral("В программе есть опасные места (список замечаний): "
                                         "станок может сломать инструмент или деталь. Сохранить "
                                         "её всё же?")))
      return;
    // The name proposed is that of the source the program was made from; without a source
    // there is none, and the dialog keeps the one it had.
    if (origin_) {
      SaveOutput(kGcodeFilter, QStringLiteral("-gcode.tap"), origin_->source_name);
    } else {
      SaveOutput(kGcodeFilter, SourceKind == velkaro::SourceKind::None
                                   ? QString()
                                   : QStringLiteral("-gcode.tap"));
    }
  });
}

// Both drawing commands go on after a cancelled dialog, converting what the lists hold.
void TForm1::Openpltconverttodxf1Click() {
  Run([&] {
    SetSourceKind(velkaro::SourceKind::Hpgl);
    OpenInto(mmo1, OpenFilter(velkaro::SourceKind::Hpgl), kStatusFile, false);
    ConvertToDrawing(false);
    SaveOutput(kDrawingFilter, QStringLiteral("-dxf.dxf"));
  });
}

void TForm1::OpenHPGLOpendrlconverttodxf1Click() {
  Run([&] {
    SetSourceKind(velkaro::SourceKind::Hpgl);
    OpenInto(mmo1, OpenFilter(velkaro::SourceKind::Hpgl), kStatusFile, false);
    OpenInto(mmo2, OpenFilter(velkaro::SourceKind::Excellon), kStatusMoreFile, true);
    ConvertToDrawing(true);
    SaveOutput(kDrawingFilter, QStringLiteral("-dxf.dxf"));
  });
}

// --- Steps -------------------------------------------------------------------------------------

void TForm1::SetSourceKind(velkaro::SourceKind kind) {
  SourceKind = kind;
  const Presentation& row = PresentationOf(kind);
  lbl1->setText(row.feed_caption);
  lbl1->adjustSize();
  lbl3->setText(row.depth_caption);
  lbl3->adjustSize();
  edt_Zdown->setText(QString::fromLatin1(velkaro::DefaultZdown(kind)));
  for (QWidget* drilling_only : std::initializer_list<QWidget*>{chk_m, edt_ztc, edt_Zzero, lbl6})
    drilling_only->setEnabled(row.drilling);
  N12->setEnabled(kind == velkaro::SourceKind::Dxf);
}

bool TForm1::OpenInto(velkaro::LineList& target, const QString& filter,
                      const QString& status_prefix, bool append) {
  dlgOpen.Filter = filter;
  if (!desktop_.Execute(dlgOpen, this)) return false;
  LoadInto(target, dlgOpen.FileName, status_prefix, append);
  return true;
}

void TForm1::LoadInto(velkaro::LineList& target, const QString& path, const QString& status_prefix,
                      bool append) {
  target = velkaro::LoadLines(LocalPath(path));
  loaded_from_[&target] = LocalPath(path);
  ++sources_loaded_;
  if (&target == &mmo1) {
    // Layers chosen from one drawing mean nothing for another: every layer again.
    Layers.clear();
    ShowLayers(0);
  }
  const QString status = status_prefix + path;
  sb1_panel->setText(append ? sb1_panel->text() + status : status);
}

void TForm1::OpenFile(const QString& path) {
  Run([&] {
    const auto kind = KindOfFile(LocalPath(path));
    if (!kind)
      throw CommandError{QStringLiteral("Cannot open \"%1\": Velkaro opens Excellon, HPGL and "
                                        "AutoCad 2000 (.dxf) files, told by their names or their "
                                        "first bytes.")
                             .arg(path)};
    SetSourceKind(*kind);
    // As if chosen in the open dialog of its kind, which then proposes it again, and whose name
    // the save dialog proposes.
    dlgOpen.Filter = OpenFilter(*kind);
    dlgOpen.FileName = path;
    LoadInto(mmo1, path, kStatusFile, false);
    CheckLoadedSource();
  });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenFile(urls.front().toLocalFile());
}

void TForm1::ConvertToDrawing(bool with_drill) {
  origin_.reset();  // the editor holds a drawing now
  velkaro::FindingList findings;
  const velkaro::JobReading reading = ReadingFor(velkaro::SourceKind::Excellon, &findings);
  try {
    Convert([&](velkaro::LineList& output, velkaro::Progress& progress) {
      velkaro::WriteDrawing(mmo1, with_drill ? &mmo2 : nullptr, output, &progress, nullptr, reading,
                            ReadingFor(velkaro::SourceKind::Hpgl, nullptr).reading);
    });
  } catch (const CommandError&) {
    ShowFindings(findings, false);
    throw;
  }
  ShowFindings(findings, false);
}

void TForm1::SaveOutput(const QString& filter, const QString& proposal_suffix,
                        const QString& source_name) {
  dlgSave.Filter = filter;
  if (!proposal_suffix.isNull())
    dlgSave.FileName = QFileInfo(source_name.isNull() ? dlgOpen.FileName : source_name).fileName() +
                       proposal_suffix;
  if (!desktop_.Execute(dlgSave, this)) return;
  WriteOutputText(dlgSave.FileName);
}

void TForm1::WriteOutputText(const QString& path) {
  std::string bytes;
  if (const auto bad = EncodeLinesCp1251(mmo_gcode->text(), bytes)) {
    throw CommandError{
        QStringLiteral("Cannot save \"%1\": the character %2 in line %3, column %4 has no "
                       "Windows-1251 code. Nothing was written.")
            // One pass, so that a "%" in the path is never taken for a place holder.
            .arg(path, DescribeCharacter(bad->code), QString::number(bad->line),
                 QString::number(bad->column))};
  }
  for (const auto& [list, source] : loaded_from_) {
    if (velkaro::WouldReplace(LocalPath(path), source))
      throw CommandError{QStringLiteral("Cannot save \"%1\": it would be written over the source "
                                        "\"%2\". Nothing was written.")
                             .arg(path, QString::fromLocal8Bit(source.c_str()))};
  }
  sb1->clearMessage();
  // A file of another user that this one may not give back to its owner: said in the status bar
  // until the next save, over the loaded files' names.
  if (const auto owner = velkaro::SaveFileBytes(LocalPath(path), bytes, /*wait_for_reader=*/false))
    sb1->showMessage(
        QString::fromLocal8Bit(velkaro::ReplacedAsCurrentUser(LocalPath(path), *owner).c_str()));
}

void TForm1::Convert(const std::function<void(velkaro::LineList&, velkaro::Progress&)>& run,
                     velkaro::LineList* keep) {
  // The conversion empties the output first; so does the text, so that the repaints while it
  // runs do not show the previous result (and without keeping it for undo).
  FillEditor(*mmo_gcode, {});
  velkaro::LineList output;
  BarProgress progress(pb);
  try {
    run(output, progress);
  } catch (const velkaro::Error& error) {
    // The lines made before the failure stay visible; the message may quote source text.
    progress.Settle();
    ShowOutput(output);
    throw CommandError{DecodeCp1251(error.what())};
  }
  progress.Settle();
  ShowOutput(output);
  if (keep) *keep = std::move(output);
}

void TForm1::ShowOutput(const velkaro::LineList& output) {
  // The bytes go to the editor as they are, or converted once where they are not ASCII.
  std::string joined;
  const std::string_view bytes =
      output.IsCanonical() ? output.buffer() : (joined = output.ToBytes());
  std::string converted;
  FillEditor(*mmo_gcode, Utf8OfCp1251(bytes, converted));
}

velkaro::GcodeFields TForm1::Fields() const {
  velkaro::GcodeFields fields;
  const std::pair<const QLineEdit*, std::string*> texts[] = {
      {edt_feed, &fields.feed},   {edt_Zup, &fields.zup}, {edt_Zdown, &fields.zdown},
      {edt_Zzero, &fields.zzero}, {edt_ztc, &fields.ztc},
  };
  for (const auto& [edit, text] : texts) {
    if (const auto bad = EncodeCp1251(edit->text(), *text)) {
      const QString caption = edit == edt_ztc     ? lbl4->text() + u' ' + lbl5->text()
                              : edit == edt_feed  ? lbl1->text()
                              : edit == edt_Zup   ? lbl2->text()
                              : edit == edt_Zdown ? lbl3->text()
                                                  : lbl6->text();
      throw CommandError{
          QStringLiteral("Cannot create G-code: the character %1 in the field \"%2\" has no "
                         "Windows-1251 code.")
              .arg(DescribeCharacter(bad->code), caption)};
    }
  }
  fields.manual_tool_change = chk_m->isChecked();
  return fields;
}

// --- Findings ----------------------------------------------------------------------------------

velkaro::JobReading TForm1::ReadingFor(velkaro::SourceKind kind,
                                       velkaro::FindingList* findings) const {
  velkaro::JobReading reading;
  reading.reading = velkaro::ReadingNamed(kind, ReadingName);
  reading.options.excellon_format = GivenFormat;
  reading.options.tolerance = Tolerance;
  reading.options.paper = PaperChosen;
  reading.options.layers = Layers;
  reading.options.text = EngraveLabels ? velkaro::TextChoice::kDefault : velkaro::TextChoice::kSkip;
  reading.findings = findings;
  return reading;
}

void TForm1::CheckLoadedSource() {
  velkaro::FindingList findings;
  // Every kind's classic reading has its check; the full readings report their own findings
  // on Create G-code.
  if (SourceKind != velkaro::SourceKind::None && !FullReading) {
    velkaro::LineReader source(mmo1);
    velkaro::CheckSource(SourceKind, source, ReadingFor(SourceKind, nullptr).options, findings);
  }
  ShowFindings(findings, true);
  FillToolTable();
}

void TForm1::ShowFindings(const velkaro::FindingList& findings, bool offer_full_reading) {
  Findings = findings;
  offer_full_reading_ = offer_full_reading;
  LayOutFindings();
}

void TForm1::LayOutFindings() {
  lst_findings->clear();
  const QStringList changed = OutOfDate();
  shown_out_of_date_ = changed;
  sb1_stale->setVisible(!changed.isEmpty());
  sb1_stale->setToolTip(changed.isEmpty() ? QString()
                                          : QStringLiteral("После «Создать G-code» изменились %1")
                                                .arg(changed.join(QStringLiteral(", "))));
  if (!changed.isEmpty()) {
    const QString text = QStringLiteral("Программа устарела: после «Создать G-code» изменились %1")
                             .arg(changed.join(QStringLiteral(", ")));
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_MessageBoxWarning), text,
                                     lst_findings);
    item->setToolTip(text);
    item->setData(Qt::UserRole + 2, true);  // no line to show
  }
  for (const velkaro::RecordedFinding& f : Findings.findings()) {
    const QStyle::StandardPixmap icon =
        f.severity == velkaro::Severity::Danger    ? QStyle::SP_MessageBoxCritical
        : f.severity == velkaro::Severity::Warning ? QStyle::SP_MessageBoxWarning
                                                   : QStyle::SP_MessageBoxInformation;
    const QString text = FindingText(f);
    // The written program's own findings name its lines, the others their source's.
    const QString where = f.source == velkaro::kWrittenProgram ? QStringLiteral("Программа, строка")
                                                               : QStringLiteral("Строка");
    auto* item = new QListWidgetItem(
        style()->standardIcon(icon),
        QStringLiteral("%1 %2: %3").arg(where).arg(f.line + 1).arg(text), lst_findings);
    item->setToolTip(SeverityText(f.severity) + QStringLiteral(" (") +
                     QString::fromStdString(f.id) + QStringLiteral("), ") + where.toLower() +
                     QStringLiteral(" ") + QString::number(f.line + 1) + QStringLiteral(":\n") +
                     text);
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(f.line));
    item->setData(Qt::UserRole + 1, QVariant::fromValue<qulonglong>(f.source));
  }
  const bool any = lst_findings->count() > 0;
  const bool offer = !Findings.empty() && offer_full_reading_ && !FullReading;
  lbl_notice->setVisible(offer);
  btn_full->setVisible(offer);
  sb1_findings->setText(QStringLiteral("Замечаний: %1").arg(Findings.findings().size()));
  sb1_findings->setVisible(!Findings.empty());
  // The window grows by the panel while it shows, and is as it was without it; a maximised
  // window gives the panel room from the text instead.
  const int extra = any ? kFindingsHeight : 0;
  pnl_findings->setVisible(any);
  if (extra != findings_room_) {
    const int change = extra - findings_room_;
    findings_room_ = extra;
    centralWidget()->setMinimumSize(kClientWidth, kClientHeight + extra);
    if (!isMaximized() && !isFullScreen()) resize(width(), height() + change);
    layout()->activate();
  }
  LayOutRoom();
}

void TForm1::LayOutRoom() {
  const QSize room = centralWidget()->size();
  const int width = std::max(room.width(), kClientWidth);
  // The height beyond the first: all the text's, or two thirds of it while the findings show.
  const int panel = pnl_findings->isHidden() ? 0 : kFindingsHeight;
  const int grown = std::max(0, room.height() - kClientHeight - panel);
  const int panel_height = panel == 0 ? 0 : panel + grown / 3;
  const int text_height = 392 + grown - grown / 3 * (panel == 0 ? 0 : 1);
  spl_program->setGeometry(176, 1, width - 178, text_height);
  spl_program->refresh();
  const int below = text_height + 8;
  pnl_findings->setGeometry(0, below, width, std::max(panel_height, kFindingsHeight));
  const bool offer = !lbl_notice->isHidden();
  btn_full->move(209 + width - kClientWidth, 1);
  lst_findings->setGeometry(0, offer ? 26 : 0, width - 2,
                            pnl_findings->height() - (offer ? 30 : 4));
  pb->setGeometry(0, below + panel_height, width - 2, 17);
  sb1->setGeometry(0, below + panel_height + 17, width, 19);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == centralWidget() && event->type() == QEvent::Resize) LayOutRoom();
  return QMainWindow::eventFilter(watched, event);
}

TForm1::ProgramOrigin TForm1::OriginNow() const {
  ProgramOrigin origin;
  origin.load = sources_loaded_;
  origin.source_name = dlgOpen.FileName;
  origin.kind = SourceKind;
  const velkaro::JobReading reading = ReadingFor(SourceKind, nullptr);
  origin.reading = reading.reading;
  if (reading.options.excellon_format)
    origin.format = velkaro::DescribeExcellonFormat(*reading.options.excellon_format);
  origin.tolerance = reading.options.tolerance;
  origin.paper = reading.options.paper;
  origin.text = reading.options.text;
  origin.layers = reading.options.layers;
  origin.controller = TargetController;
  origin.fields = Fields();
  return origin;
}

QStringList TForm1::OutOfDate() const {
  QStringList changed;
  if (!origin_) return changed;
  const ProgramOrigin now = OriginNow();
  const ProgramOrigin& then = *origin_;
  if (now.load != then.load || now.kind != then.kind) changed << QStringLiteral("источник");
  if (now.reading != then.reading || now.format != then.format || now.tolerance != then.tolerance ||
      now.paper != then.paper || now.text != then.text)
    changed << QStringLiteral("чтение");
  if (now.layers != then.layers) changed << QStringLiteral("слои");
  if (now.controller != then.controller) changed << QStringLiteral("контроллер");
  if (!(now.fields == then.fields)) changed << QStringLiteral("поля");
  return changed;
}

void TForm1::RefreshOutOfDate() {
  QString caption = kCaption;
  for (const velkaro::ControllerInfo& info : velkaro::kControllers)
    if (info.controller == TargetController)
      caption.replace(QStringLiteral("(for Mach3)"),
                      QStringLiteral("(for %1)")
                          .arg(QString::fromUtf8(info.title.data(),
                                                 static_cast<qsizetype>(info.title.size()))));
  if (windowTitle() != caption) setWindowTitle(caption);
  if (OutOfDate() != shown_out_of_date_) LayOutFindings();
}

bool TForm1::ProgramDanger() const {
  if (!origin_) return false;  // the findings are of no program
  const auto& all = Findings.findings();
  return std::any_of(all.begin(), all.end(), [](const velkaro::RecordedFinding& f) {
    return f.source == velkaro::kWrittenProgram && f.severity == velkaro::Severity::Danger;
  });
}

namespace {

// The line's text selected in the editor, without its line end, and scrolled into view.
void SelectLine(QsciScintilla& editor, std::size_t line) {
  const auto at = static_cast<unsigned long>(line);
  const long start = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, at);
  const long end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, at);
  editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, start, end);
  editor.ensureLineVisible(static_cast<int>(line));
}

}  // namespace

void TForm1::ShowSourceLine(std::size_t source, std::size_t line) {
  if (source == velkaro::kWrittenProgram) {  // the program's own line, in its editor
    SelectLine(*mmo_gcode, line);
    mmo_gcode->setFocus();
    return;
  }
  const velkaro::LineList& lines = source == 1 ? mmo2 : mmo1;
  if (!frm_source) {
    frm_source = new QWidget(this, Qt::Window);
    frm_source->setWindowTitle(QStringLiteral("Исходный файл"));
    frm_source->resize(520, 320);
    mmo_source = new QsciScintilla(frm_source);
    UseUnstyledDocument(*mmo_source);
    mmo_source->setUtf8(true);
    mmo_source->setReadOnly(true);
    mmo_source->setWrapMode(QsciScintilla::WrapNone);
    mmo_source->setMarginType(0, QsciScintilla::NumberMargin);
    mmo_source->setMarginWidth(0, QStringLiteral("00000000"));
    auto* box = new QVBoxLayout(frm_source);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mmo_source);
  }
  if (source_shown_ != &lines || source_shown_load_ != sources_loaded_) {
    mmo_source->setReadOnly(false);
    std::string converted;
    const std::string bytes = lines.ToBytes();
    FillEditor(*mmo_source, Utf8OfCp1251(bytes, converted));
    mmo_source->setReadOnly(true);
    source_shown_ = &lines;
    source_shown_load_ = sources_loaded_;
  }
  SelectLine(*mmo_source, line);
  frm_source->show();
  frm_source->raise();
}

void TForm1::lst_findingsActivated(QListWidgetItem* item) {
  if (!item || item->data(Qt::UserRole + 2).toBool()) return;
  ShowSourceLine(item->data(Qt::UserRole + 1).toULongLong(),
                 item->data(Qt::UserRole).toULongLong());
}

void TForm1::ReadingChosen(std::string_view name) {
  ReadingName = name;
  FullReading = name == "full";
  // The check's findings are the classic reading's: they go with it, and come back with it.
  Run([&] { CheckLoadedSource(); });
}

void TForm1::btn_fullClick() {
  N9->setChecked(true);
}

void TForm1::N10Click() {
  Run([&] {
    const QString current =
        GivenFormat ? QString::fromStdString(velkaro::DescribeExcellonFormat(*GivenFormat))
                    : QString();
    const std::optional<QString> answer = desktop_.AskText(
        this, QStringLiteral("Формат Excellon"),
        QStringLiteral(
            "Что файл не указывает или указывает неверно: inch или metric, цифры до и "
            "после точки (2:4) и lz, tz или decimal, через запятую. Пусто: как в файле."),
        current);
    if (!answer) return;
    if (answer->trimmed().isEmpty()) {
      GivenFormat.reset();
    } else {
      velkaro::ExcellonFormat format;
      if (velkaro::ParseExcellonFormat(answer->trimmed().toStdString(), format))
        throw CommandError{
            QStringLiteral("Не удалось прочесть формат \"%1\": укажите inch или metric, "
                           "цифры до и после точки (2:4) и lz, tz или decimal, через "
                           "запятую")
                .arg(*answer)};
      GivenFormat = format;
    }
    CheckLoadedSource();
  });
}

void TForm1::N12Click() {
  bool turn_full_reading_on = false;
  Run([&] {
    if (SourceKind != velkaro::SourceKind::Dxf) return;
    velkaro::LineReader source(mmo1);
    const std::vector<std::string> names = velkaro::DxfLayerNames(source);
    if (names.empty())
      throw CommandError{QStringLiteral("В чертеже нет слоёв: в нём нечего выбирать")};
    QStringList items;
    QList<bool> checked;
    for (const std::string& name : names) {
      items << LayerText(name);
      checked << (Layers.empty() || std::find(Layers.begin(), Layers.end(), name) != Layers.end());
    }
    const std::optional<QList<bool>> answer = desktop_.ChooseItems(
        this, QStringLiteral("Слои чертежа"),
        QStringLiteral("Отмеченные слои режет полное чтение (классическое режет все слои). "
                       "Выбор действует, пока открыт этот чертёж."),
        items, checked);
    if (!answer) return;
    if (!answer->contains(true))
      throw CommandError{QStringLiteral("Не отмечен ни один слой: выбор слоёв не изменён")};
    Layers.clear();
    if (answer->contains(false))
      for (std::size_t i = 0; i < names.size(); ++i)
        if ((*answer)[static_cast<qsizetype>(i)]) Layers.push_back(names[i]);
    ShowLayers(names.size());
    // Only the full reading cuts by layers: a choice of some means it, as the status says.
    turn_full_reading_on = !Layers.empty() && !FullReading;
    if (!turn_full_reading_on) CheckLoadedSource();
  });
  if (turn_full_reading_on) N9->setChecked(true);
}

void TForm1::ShowLayers(std::size_t of) {
  sb1_layers->setVisible(!Layers.empty());
  if (Layers.empty()) return;
  QStringList names;
  for (const std::string& name : Layers) names << LayerText(name);
  sb1_layers->setText(QStringLiteral("Слои: %1 из %2").arg(Layers.size()).arg(of));
  sb1_layers->setToolTip(QStringLiteral("Режутся только слои: %1.\nИх выбирает полное чтение; "
                                        "классическое режет все слои.")
                             .arg(names.join(QStringLiteral(", "))));
}

void TForm1::N16Click() {
  Run([&] {
    if (const std::optional<QString> refused = EditMachining(*MachiningAsk, this, Machining))
      throw CommandError{*refused};
    FillToolTable();
  });
}

void TForm1::N19Click() {
  Run([&] {
    if (!N19->isChecked()) {
      if (tbl_tools) tbl_tools->hide();
      return;
    }
    if (!tbl_tools) {
      tbl_tools = new QTableWidget(0, 4, this);
      tbl_tools->setHorizontalHeaderLabels({QStringLiteral("Инструмент"), QStringLiteral("Ø, мм"),
                                            QStringLiteral("Отверстий"),
                                            QStringLiteral("Обработка")});
      tbl_tools->verticalHeader()->hide();
      tbl_tools->setEditTriggers(QAbstractItemView::NoEditTriggers);
      tbl_tools->setSelectionBehavior(QAbstractItemView::SelectRows);
      tbl_tools->horizontalHeader()->setStretchLastSection(true);
      connect(tbl_tools, &QTableWidget::itemSelectionChanged, this, &TForm1::ToolsChosen);
      spl_program->insertWidget(0, tbl_tools);  // beside the fields, before the program
    }
    const int text_width = mmo_gcode->width();
    tbl_tools->show();
    if (!isMaximized() && !isFullScreen()) {
      resize(width() + kToolsRoom, height());
      layout()->activate();
      LayOutRoom();
    }
    QList<int> sizes = spl_program->sizes();
    sizes[0] = kToolsRoom;
    sizes[1] = text_width;
    spl_program->setSizes(sizes);
    FillToolTable();
  });
}

void TForm1::FillToolTable() {
  if (!tbl_tools || tbl_tools->isHidden()) return;
  tool_rows_.clear();
  if (SourceKind == velkaro::SourceKind::Excellon)
    tool_rows_ = ToolTable(mmo1, ReadingFor(SourceKind, nullptr).options, Machining);
  tbl_tools->clearContents();
  tbl_tools->setRowCount(static_cast<int>(tool_rows_.size()));
  for (int r = 0; r < tbl_tools->rowCount(); ++r) {
    const ToolRow& row = tool_rows_[static_cast<std::size_t>(r)];
    const QString texts[] = {
        DecodeCp1251(row.tool),
        row.diameter
            ? QString::fromStdString(std::string(velkaro::FormatNumber(*row.diameter).view()))
            : QStringLiteral("—"),
        QString::number(row.holes.size()),
        QString::fromStdString(row.made),
    };
    for (int c = 0; c < 4; ++c) tbl_tools->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
  tbl_tools->resizeColumnsToContents();
}

void TForm1::ToolsChosen() {
  std::vector<ToolpathView::MarkedHole> holes;
  for (const QModelIndex& index : tbl_tools->selectionModel()->selectedRows()) {
    const ToolRow& row = tool_rows_[static_cast<std::size_t>(index.row())];
    for (const ToolRow::Hole& hole : row.holes)
      holes.push_back({static_cast<double>(hole.x), static_cast<double>(hole.y),
                       row.diameter ? static_cast<double>(*row.diameter) : 0.0});
  }
  if (frm_preview) frm_preview->canvas->SetMarkedHoles(std::move(holes));
}

void TForm1::N13Click() {
  Run([&] {
    const std::optional<QString> answer = desktop_.AskText(
        this, QStringLiteral("Допуск кривых"),
        QStringLiteral("На сколько миллиметров может отойти от кривой ломаная, которой её режет "
                       "полное чтение (сплайны, эллипсы, дуги плоттера): от 0.0001 до 10, через "
                       "точку. Пусто: 0.01."),
        ToleranceText);
    if (!answer) return;
    const QString text = answer->trimmed().isEmpty() ? QStringLiteral("0.01") : answer->trimmed();
    const std::optional<velkaro::Extended> value = velkaro::ParseTolerance(text.toStdString());
    if (!value)
      throw CommandError{QStringLiteral("Не удалось прочесть допуск \"%1\": укажите миллиметры "
                                        "от 0.0001 до 10 через точку, например 0.01")
                             .arg(*answer)};
    Tolerance = *value;
    ToleranceText = text;
  });
}

// --- Errors and closing ------------------------------------------------------------------------

void TForm1::Run(const std::function<void()>& command) {
  std::optional<QString> failure;
  busy_ = true;
  try {
    command();
  } catch (const CommandError& error) {
    failure = error.message;
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("Недостаточно памяти");
  } catch (const std::exception& error) {
    // File errors name paths, which are in the system's encoding.
    failure = QString::fromLocal8Bit(error.what());
  }
  busy_ = false;
  RefreshOutOfDate();
  if (failure) ShowError(*failure);
  if (close_pending_) {
    close_pending_ = false;
    close();
  }
}

void TForm1::ShowError(const QString& message) {
  QString text = message;
  if (!text.isEmpty() && text.back() > u'.') text += u'.';
  desktop_.ShowError(this, kApplicationTitle, text);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A running conversion cannot be stopped: the window closes when it has ended.
  if (busy_) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

}  // namespace velkaro::app
