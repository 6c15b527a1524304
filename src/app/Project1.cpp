// velkaro: the converter's window. Starts with the same defaults every time; reads no settings
// and writes none.
#include <QApplication>

#include "Unit2.h"
#include "desktop.h"
#include "etg.h"
#include "heap.h"

int main(int argc, char* argv[]) {
  velkaro::app::KeepFreedMemoryForReuse();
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
  return QApplication::exec();
}
