// The runtime's start-up code: brings up the application object, calls the
// program's WinMain, and tears the windows down once it returns.
#include <QIcon>

#include "platform/qt/Application.h"
#include "platform/win32.h"

namespace {

// The icon the package installs in the desktop's icon theme; a copy run from
// its build folder has the same pictures compiled in.
QIcon ProgramIcon() {
  QIcon builtIn;
  for (int size : {48, 64, 128}) builtIn.addFile(QString(":/icons/pinlatch-%1.png").arg(size));
  return QIcon::fromTheme(PINLATCH_APP_ID, builtIn);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The program takes no arguments: Qt is not shown them either, so options
  // such as -platform or -style change nothing.
  int programNameOnly = argc > 0 ? 1 : 0;
  TApplication application(programNameOnly, argv);
  // Pairs the windows with the installed menu entry, so that title bars and
  // task switchers show the program's own icon.
  QGuiApplication::setDesktopFileName(PINLATCH_APP_ID);
  QApplication::setWindowIcon(ProgramIcon());
  char noArguments[] = "";
  const int exitCode = WinMain(nullptr, nullptr, noArguments, 1);
  application.DestroyForms();
  return exitCode;
}
