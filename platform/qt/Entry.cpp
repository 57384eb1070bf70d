// The runtime's start-up code: brings up the application object, calls the
// program's WinMain, and tears the windows down once it returns.
#include "platform/qt/Application.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  char noArguments[] = "";
  const int exitCode = WinMain(nullptr, nullptr, noArguments, 1);
  application.DestroyForms();
  return exitCode;
}
