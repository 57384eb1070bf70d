// The runtime's start-up code: brings up the application object, calls the
// program's WinMain, and tears the windows down once it returns.
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "platform/qt/Application.h"
#include "platform/win32.h"

namespace {

// The pictures compiled in, the same the package installs in the desktop's icon
// theme. Not looked up in the theme: finding the theme's entry means parsing
// the theme's index, milliseconds for the same pictures. Read as the PNG files
// they are, since a reader left to find out looks through every image format
// plugin first.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {48, 64, 128})
    icon.addPixmap(QPixmap(QString(":/icons/pinlatch-%1.png").arg(size), "PNG"));
  return icon;
}

// Gives every window the program's icon once the first window has painted:
// decoding its pictures takes milliseconds that the first window need not wait
// for. Title bars and task switchers then show it a moment after the window.
class IconAfterFirstPaint : public QObject {
 public:
  IconAfterFirstPaint() { QCoreApplication::instance()->installEventFilter(this); }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !iconSet) {
      iconSet = true;
      QCoreApplication::instance()->removeEventFilter(this);
      QTimer::singleShot(0, [] { QApplication::setWindowIcon(ProgramIcon()); });
    }
    return false;
  }

 private:
  bool iconSet = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  // The program takes no arguments: Qt is not shown them either, so options
  // such as -platform or -style change nothing.
  int programNameOnly = argc > 0 ? 1 : 0;
  TApplication application(programNameOnly, argv);
  // Pairs the windows with the installed menu entry, so that title bars and
  // task switchers show the program's own icon.
  QGuiApplication::setDesktopFileName(PINLATCH_APP_ID);
  IconAfterFirstPaint icon;
  char noArguments[] = "";
  const int exitCode = WinMain(nullptr, nullptr, noArguments, 1);
  application.DestroyForms();
  return exitCode;
}
