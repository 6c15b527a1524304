// The main window: the parameter fields, the output text, and every command of the program.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "convert/machining.h"
#include "core/lines.h"
#include "desktop.h"
#include "machining_dialog.h"
#include "ops/findings.h"
#include "program/summary.h"
#include "tool_table.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QProgressBar;
class QSplitter;
class QTableWidget;
class QPushButton;
class QStatusBar;
class QTimer;
class QsciScintilla;

namespace velkaro::app {
class TForm2;
class PreviewWindow;

// The caption of every error box and the program's name on the desktop.
inline const QString kApplicationTitle = QStringLiteral("Конвертер Morvanta");

// The font of both windows: Tahoma 8 pt (11 pixels) where the machine has it, the desktop's
// own font at the same height otherwise, narrowed when the widest caption would not fit its
// column.
QFont WindowFont();

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  TForm1(Desktop& desktop, QWidget* parent = nullptr);
  ~TForm1() override;

  // The About window that "О программе" shows; set by start-up.
  void SetAboutWindow(TForm2* about) { Form2 = about; }

  // Controls, named as in the form designer.
  QLabel* img1;
  QLabel* lbl1;
  QLineEdit* edt_feed;
  QLabel* lbl2;
  QLineEdit* edt_Zup;
  QLabel* lbl3;
  QLineEdit* edt_Zdown;
  QLabel* lbl6;
  QLineEdit* edt_Zzero;
  QLabel* lbl4;
  QCheckBox* chk_m;
  QLabel* lbl5;
  QLineEdit* edt_ztc;
  QPushButton* btn_convert;
  QPushButton* btn_save;
  // The program's text, and the preview beside it while Траектория и сводка is checked.
  QSplitter* spl_program;
  QsciScintilla* mmo_gcode;
  QProgressBar* pb;
  QStatusBar* sb1;
  QLabel* sb1_panel;     // the one status panel
  QLabel* sb1_findings;  // the findings' count, beside it while there are findings
  QLabel* sb1_summary;   // the program's summary in short after Create G-code (in full as tip)
  QLabel* sb1_layers;    // the layers chosen to cut, while some are (their names as tip)
  QLabel* sb1_stale;     // "Программа устарела" while the program is out of date

  // The findings of the source opened or converted last, under the editor; hidden while there
  // are none, so that the window is as it has always been for a file without findings.
  QWidget* pnl_findings;
  QLabel* lbl_notice;     // after opening a source the classic reading departs from
  QPushButton* btn_full;  // Читать полностью (full reading)
  QListWidget* lst_findings;
  // The source line a finding is about, shown when the finding is activated.
  QWidget* frm_source = nullptr;
  QsciScintilla* mmo_source = nullptr;

  QMenuBar* mm1;
  QMenu* N1;  // Файл
  QAction* Excellondrl1;
  QAction* HPGL1;
  QAction* Openpltconverttodxf1;
  QAction* OpenHPGLOpendrlconverttodxf1;
  QAction* AutoCad20001;
  QAction* GCode1;
  QAction* N17;  // Открыть...: a source of any kind, told as the command line tells it (Ctrl+O)
  QAction* N18;  // Сохранить G-code как... (Ctrl+Shift+S)
  QAction* N2;   // Выход
  QMenu* N3;     // Действия
  QAction* N4;
  QAction* Gcode2;
  QAction* N9;  // Полное чтение: every source read fully, one of the readings, for the run only
  QAction* N14;  // Классическое чтение: every source read as always, one of the readings
  QAction* N15;  // Автоматическое чтение: classic where the check finds no departure, else full
  QAction* N10;  // Формат Excellon...: what drill files do not state, for the run only
  QAction* N11;  // Траектория и сводка...: the preview window of the output text
  QAction* N12;  // Слои чертежа...: the drawing's layers to cut, for the drawing open
  QAction* N13;  // Допуск кривых...: the tolerance of curves cut as lines, for the run
  QAction* N16;  // Обработка...: the machining settings, for the run
  QMenu* N20;  // Лист плоттера: the plot's sheet for the full reading (--paper), one checked
  QAction* N21;  // Гравировать надписи: a plot's labels engraved (--text), checked at start
  QAction* N19;  // Таблица инструментов: the drill file's tools beside the fields, while checked
  QMenu* N8;  // Контроллер: the controller the program is written for, one checked
  QAction* Mach31;
  QAction* LinuxCNC1;
  QAction* GRBL1;
  QMenu* N5;    // Справка
  QAction* N6;  // Посмотреть справку
  QAction* N7;  // О программе

  // The state the commands share.
  velkaro::SourceKind SourceKind = velkaro::SourceKind::None;
  // The controller Create G-code writes for, as the menu has it checked; for the run only.
  velkaro::Controller TargetController = velkaro::Controller::Mach3;
  // How sources are read, for the run only: the reading by name (the kinds' default, auto, at
  // start), and whether it is the full one; and the format given for drill files that state
  // none or state it wrongly.
  std::string_view ReadingName = velkaro::SourceKinds()[0].default_reading;
  bool FullReading = false;
  std::optional<velkaro::ExcellonFormat> GivenFormat;
  // The layers of the drawing open that the full reading cuts: empty for every layer. Chosen
  // from that drawing's own layers, so opening another source clears them.
  std::vector<std::string> Layers;
  // How far a curve the full readings cut as lines may stray from itself, in millimetres, for
  // the run; and the text it was given as.
  velkaro::Extended Tolerance = 0.01L;
  // The sheet a plot was made for, whose frame the full reading takes where the plot states
  // none (--paper): A4 at start, for the run.
  velkaro::Paper PaperChosen = velkaro::Paper::kA4;
  // Whether the full reading engraves a plot's labels (--text engrave, the command line's
  // default) or leaves each out with a finding (--text skip): engraved at start, for the run.
  bool EngraveLabels = true;
  QString ToleranceText = QStringLiteral("0.01");
  // The machining settings Create G-code runs with: every one off, for the run; Обработка…
  // asks for them through `MachiningAsk` (the dialog, or a test's answers).
  velkaro::MachiningOptions Machining;
  MachiningDialog MachiningDialogAsker;
  MachiningAsker* MachiningAsk = &MachiningDialogAsker;
  // The findings the panel shows.
  velkaro::FindingList Findings;
  // One empty line each at start: a drawing command cancelled at once still converts them.
  velkaro::LineList mmo1 = velkaro::LineList::FromBytes("\r\n");  // the loaded source
  velkaro::LineList mmo2 =
      velkaro::LineList::FromBytes("\r\n");  // the drill file of the combined drawing
  FileDialog dlgOpen{FileDialog::Kind::Open, {}, {}};
  FileDialog dlgSave{FileDialog::Kind::Save, {}, {}};

 signals:
  // The window has closed (by its caption button or a confirmed Exit): the program ends.
  void Closed();

 public slots:
  void Excellondrl1Click();
  void HPGL1Click();
  void AutoCad20001Click();
  void Openpltconverttodxf1Click();
  void OpenHPGLOpendrlconverttodxf1Click();
  void GCode1Click();
  void Gcode2Click();
  void N2Click();
  void N4Click();
  void N6Click();
  void N7Click();
  void N17Click();
  void btn_convertClick();
  void btn_saveClick();
  void ReadingChosen(std::string_view name);
  void N10Click();
  void N12Click();
  void N13Click();
  void N16Click();
  void N19Click();
  void btn_fullClick();
  void N11Click();
  // Shows the finding's source line.
  void lst_findingsActivated(QListWidgetItem* item);

  // Opens a source named by its path (the command line, a file dropped on the window) as the
  // open command of its kind (from the extension) does with the file chosen in its dialog; a
  // path of no known kind is an error in the error box.
  void OpenFile(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  // Places the controls in the client area as it is now: the fields keep their place and
  // size, the program's text and the findings take the room beyond the first size.
  void LayOutRoom();
  void CreateMenu();
  // Runs a command; any error it raises goes to the error box and ends the command there.
  void Run(const std::function<void()>& command);
  void ShowError(const QString& message);

  void SetSourceKind(velkaro::SourceKind kind);
  // The open steps for a kind: kind and presentation, then the dialog; the chosen file's lines
  // replace `target` and the status reads `status_prefix` + path (appended when `append`).
  // False when the dialog was cancelled.
  bool OpenInto(velkaro::LineList& target, const QString& filter, const QString& status_prefix,
                bool append);
  // The file's lines into `target`, and the status as OpenInto sets it.
  void LoadInto(velkaro::LineList& target, const QString& path, const QString& status_prefix,
                bool append);
  void OpenSource(velkaro::SourceKind kind);
  void ConvertToDrawing(bool with_drill);
  // Shows the save dialog with the filter and, unless `proposal_suffix` is null, the file name
  // (without folder) of `source_name`, or of the open dialog where that is null, followed by the
  // suffix; writes the output text when confirmed.
  void SaveOutput(const QString& filter, const QString& proposal_suffix,
                  const QString& source_name = QString());
  void WriteOutputText(const QString& path);
  // Runs one conversion into a fresh line list and shows the result in the output text, also
  // the lines made before a failure.
  void Convert(
      const std::function<void(velkaro::LineList& output, velkaro::Progress& progress)>& run,
      velkaro::LineList* keep = nullptr);  // receives the program shown, when given
  void ShowOutput(const velkaro::LineList& output);
  velkaro::GcodeFields Fields() const;

  // How a job reads a source of the kind, its findings going to `findings`.
  velkaro::JobReading ReadingFor(velkaro::SourceKind kind, velkaro::FindingList* findings) const;
  // The check of the loaded source (any kind), where the classic reading reads it; its findings
  // shown, with the offer of the full reading.
  void CheckLoadedSource();
  // Fills the panel (and the count), showing it where there are findings.
  void ShowFindings(const velkaro::FindingList& findings, bool offer_full_reading);
  void ShowSourceLine(std::size_t source, std::size_t line);
  // Shows the layers chosen in the status bar, or nothing while every layer is cut.
  void ShowLayers(std::size_t of);
  // The findings panel from Findings, with the out-of-date row first while there is one.
  void LayOutFindings();

  // What the program in the editor was made from, recorded at Create G-code: the source (which
  // load of it, and its name), how it was read, the controller and the fields. Where any of it
  // differs now, the program is out of date; hand edits of its text are the user's.
  struct ProgramOrigin {
    int load = 0;
    QString source_name;
    velkaro::SourceKind kind = velkaro::SourceKind::None;
    const velkaro::Reading* reading = nullptr;
    std::string format;  // the Excellon format given, as described
    velkaro::Extended tolerance = 0;
    velkaro::Paper paper = velkaro::Paper::kA4;
    velkaro::TextChoice text = velkaro::TextChoice::kDefault;
    std::vector<std::string> layers;
    velkaro::Controller controller = velkaro::Controller::Mach3;
    velkaro::GcodeFields fields;
  };
  ProgramOrigin OriginNow() const;

 public:
  // What changed since the program was made, in the window's words ("источник", "контроллер",
  // ...): empty while it is up to date, or when no program was made.
  QStringList OutOfDate() const;

 private:
  // Shows whether the program is out of date (status bar, findings panel); the caption names
  // the controller chosen.
  void RefreshOutOfDate();
  // Whether the program's own findings (read back as written) hold a danger.
  bool ProgramDanger() const;

  // The program Create G-code wrote, read for its summary in the status bar: on another thread
  // (the press does not wait for it), or by the preview window when it is open.
  void ShowProgramSummary(velkaro::LineList program);
  void TakeProgramSummary();  // shows the summary read on the other thread once it is ready

 public:
  // The preview window, made when first opened.
  PreviewWindow* frm_preview = nullptr;
  // The tool table, made when first shown: tool, diameter (mm), holes, what the settings make
  // of it; a row chosen rings its holes in the preview.
  QTableWidget* tbl_tools = nullptr;
  const std::vector<ToolRow>& ToolRows() const { return tool_rows_; }
  // Whether the summary of the last program is still being read.
  bool SummaryPending() const { return summary_pending_.valid(); }

 private:
  std::future<velkaro::ProgramSummary> summary_pending_;
  QTimer* summary_poll_ = nullptr;
  Desktop& desktop_;
  TForm2* Form2 = nullptr;
  bool busy_ = false;           // a command is running
  bool close_pending_ = false;  // the caption button was used while a command ran
  const velkaro::LineList* source_shown_ = nullptr;  // what mmo_source holds
  int sources_loaded_ = 0;                           // counts loads, so the view knows it is old
  std::optional<ProgramOrigin> origin_;              // of the program in the editor
  bool offer_full_reading_ = false;                  // the panel's offer, as last shown
  QStringList shown_out_of_date_;                    // what the panel's first row says changed
  int source_shown_load_ = -1;
  int findings_room_ = 0;
  std::vector<ToolRow> tool_rows_;  // what the tool table shows
  // Fills the tool table from the source loaded (a drill file) and the settings, while shown.
  void FillToolTable();
  void ToolsChosen();  // rings the chosen rows' holes in the preview  // how much taller the client
                       // is for the findings panel
  std::map<const velkaro::LineList*, std::string> loaded_from_;  // never replaced by Save
};

}  // namespace velkaro::app
