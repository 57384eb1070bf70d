// The Pins window alone over a port in memory, for the screen-reader test:
// every write that reaches the port is printed as a line of its own
// ("data 0x81"), and a line "fail N" on standard input makes each later write
// fail with errno N ("fail 0" ends that). Its settings are those of
// pinlatch.ini in its working folder.
#include <QSocketNotifier>
#include <iostream>
#include <memory>
#include <string>

#include "forms/FormPins.h"
#include "platform/qt/Application.h"
#include "tests/support/TestParallelPort.h"

namespace {

class PrintingPort : public TestParallelPort {
 protected:
  void Note(const std::string& write) override {
    TestParallelPort::Note(write);
    std::cout << write << std::endl;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  Application->Initialize();
  Application->Title = "Pinlatch";
  auto port = std::make_unique<PrintingPort>();
  PrintingPort* failures = port.get();
  frmPins = new TfrmPins(nullptr, std::move(port));
  frmPins->iniPath = "pinlatch.ini";
  frmPins->show();

  QSocketNotifier commands(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    std::string word;
    int error = 0;
    if (!(std::cin >> word >> error)) application.quit();
    failures->SetWriteError(error);
  });
  application.exec();
  delete frmPins;
  return 0;
}
