// velkaro: the converter's window. Starts with the same defaults every time; reads no settings
// and writes none.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "Unit2.h"
#include "core/file_io.h"
#include "desktop.h"
#include "etg.h"
#include "heap.h"

int main(int argc, char* argv[]) {
  // Answered before anything of the desktop is needed, so that it works without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
#if defined(__clang__)
    std::printf("velkaro %s (built with clang %s)\n", VELKARO_VERSION, __clang_version__);
#else
    std::printf("velkaro %s (built with g++ %s)\n", VELKARO_VERSION, __VERSION__);
#endif
    return 0;
  }
  velkaro::app::KeepFreedMemoryForReuse();
  velkaro::RemoveTemporaryFilesOnSignals();  // a save cut short by a signal leaves no temporary
  QApplication application(argc, argv);
  // The title goes to the error boxes (TForm1); the desktop's name for the program stays the
  // executable's, since Qt would otherwise append it to the main window's caption.
  QApplication::setApplicationName(QStringLiteral("velkaro"));
  // The program ends when the main window closes, even with the About window still open.
  QApplication::setQuitOnLastWindowClosed(false);

  velkaro::app::QtDesktop desktop;
  velkaro::app::TForm1 Form1(desktop);
  velkaro::app::TForm2 Form2(desktop, &Form1);
  Form1.SetAboutWindow(&Form2);
  QObject::connect(&Form1, &velkaro::app::TForm1::Closed, &application, &QApplication::quit,
                   Qt::QueuedConnection);
  Form1.show();
  // velkaro FILE opens it, as the open command of its kind would (the desktop's "Open with").
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() >= 2) Form1.OpenFile(arguments.at(1));
  return QApplication::exec();
}
