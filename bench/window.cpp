// velkaro-bench-window [DRILL]: times the window's Create G-code on a large drill file (the
// generated 1,000,000-hole one unless a file is named), on Qt's offscreen platform: the whole
// press, from the click until the window takes input again, beside the conversion alone (the
// core's job into a fresh program, as the window runs it). Their difference is the time the
// window spends on showing the result. Then the preview window on that program: opened (read,
// fitted, drawn) and one wheel step's exact picture. Each runs five times: the first pays for
// memory the process has not used before, the later ones reuse it. The medians are reported too.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "convert/jobs.h"
#include "core/file_io.h"
#include "desktop.h"
#include "etg.h"
#include "heap.h"
#include "inputs.h"
#include "preview_window.h"

namespace {

// Answers the open dialog with the drill file; nothing else is expected.
class OneFileDesktop final : public velkaro::app::Desktop {
 public:
  explicit OneFileDesktop(QString path) : path_(std::move(path)) {}
  bool Execute(velkaro::app::FileDialog& dialog, QWidget*) override {
    dialog.FileName = path_;
    return true;
  }
  void ShowError(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "velkaro-bench-window: %s\n", text.toLocal8Bit().constData());
  }
  bool Confirm(QWidget*, const QString&, const QString&) override { return false; }
  void OpenUrl(QWidget*, const QUrl&) override {}
  void ShowGuide(QWidget*, const QString&, const QString&) override {}
  std::optional<QString> AskText(QWidget*, const QString&, const QString&,
                                 const QString&) override {
    return std::nullopt;
  }
  std::optional<QList<bool>> ChooseItems(QWidget*, const QString&, const QString&,
                                         const QStringList&, const QList<bool>&) override {
    return std::nullopt;
  }

 private:
  QString path_;
};

// Runs five times, prints each time and returns the median.
template <typename Run>
double MedianSeconds(const char* name, Run&& run) {
  std::vector<double> seconds;
  std::printf("%-12s", name);
  for (int k = 0; k < 5; ++k) {
    QElapsedTimer timer;
    timer.start();
    run();
    seconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    std::printf(" %.3f", seconds.back());
  }
  std::printf(" s\n");
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  velkaro::app::KeepFreedMemoryForReuse();  // as the program does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir folder;
  const std::string path = argc > 1 ? argv[1] : folder.filePath("drill.drl").toStdString();
  if (argc <= 1) {
    const std::string bytes = velkaro::bench::MakeExcellon(1'000'000, 20, 1);
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  OneFileDesktop desktop(QString::fromStdString(path));
  velkaro::app::TForm1 form(desktop);
  form.show();
  form.Excellondrl1->trigger();

  const velkaro::LineList source = velkaro::LoadLines(path);
  std::size_t lines = 0;
  std::printf("source       %zu lines\n", source.size());
  const double conversion = MedianSeconds("conversion", [&] {
    velkaro::LineList program;
    velkaro::RunGcodeJob(velkaro::SourceKind::Excellon, source, velkaro::GcodeFields{}, program);
    lines = program.size();
  });
  const double press = MedianSeconds("press", [&] {
    form.btn_convert->click();
    QApplication::processEvents();
  });
  std::printf("program      %zu lines\n", lines);
  // The preview of that program: opened (the editor's text read, fitted, drawn), then one
  // wheel step's exact picture.
  const double preview = MedianSeconds("preview", [&] {
    form.N11->trigger();
    QApplication::processEvents();
  });
  velkaro::app::ToolpathView& canvas = *form.frm_preview->canvas;
  const double zoom = MedianSeconds("zoom", [&] {
    canvas.ZoomAt(1.25, QPointF(canvas.width() / 3.0, canvas.height() / 3.0));
    canvas.DrawNow();
  });
  std::printf("preview      %d x %d pixels, %zu moves\n", canvas.width(), canvas.height(),
              canvas.toolpath()->moves().size());
  std::printf(
      "medians: press %.3f s (click until the window takes input again), conversion "
      "%.3f s (the core alone), showing %.3f s (the difference)\n",
      press, conversion, press - conversion);
  std::printf("medians: preview %.3f s (opened on the program), zoom %.3f s (one exact picture)\n",
              preview, zoom);
  return 0;
}
