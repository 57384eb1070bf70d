// The runtime's start-up code: brings up the application object, calls the
// program's WinMain, and tears the windows down once it returns.
#include "platform/qt/Application.h"
#include "platform/win32.h"

int main(int argc, char* argv[]) {
  // The program takes no arguments: Qt is not shown them either, so options
  // such as -platform or -style change nothing.
  int programNameOnly = argc > 0 ? 1 : 0;
  TApplication application(programNameOnly, argv);
  char noArguments[] = "";
  const int exitCode = WinMain(nullptr, nullptr, noArguments, 1);
  application.DestroyForms();
  return exitCode;
}
