// The program entry: brings up the application object, creates the windows in
// their fixed order and runs the message loop.
#include <csignal>

#include "forms/FormAbout.h"
#include "forms/FormLog.h"
#include "forms/FormMain.h"
#include "forms/FormSettings.h"
#include "platform/qt/Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#if defined(SIGPIPE)
  // A port device that is a pipe whose reader has gone must fail the write
  // with its error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    Application->Initialize();
    Application->Title = "Pinlatch";
    Application->CreateForm(frmMain);
    Application->CreateForm(frmSettings);
    Application->CreateForm(frmAbout);
    Application->CreateForm(frmLog);
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(exception);
  } catch (...) {
    try {
      throw Exception("");
    } catch (Exception& exception) {
      Application->ShowException(exception);
    }
  }
  return 0;
}
