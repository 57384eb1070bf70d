// The Pins window alone over a port in memory, for the screen-reader test:
// every write that reaches the port is printed as a line of its own
// ("data 0x81"), and a line "fail N" on standard input makes each later write
// fail with errno N ("fail 0" ends that).
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "forms/FormPins.h"
#include "platform/qt/Application.h"
#include "tests/support/TestParallelPort.h"

namespace {

class PrintingPort : public TestParallelPort {
 public:
  int WriteData(std::uint8_t value) override { return Printed(TestParallelPort::WriteData(value)); }
  int WriteControl(std::uint8_t value) override {
    return Printed(TestParallelPort::WriteControl(value));
  }

 private:
  int Printed(int error) {
    if (!error) std::cout << writes.back() << std::endl;
    return error;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  Application->Initialize();
  Application->Title = "Pinlatch";
  Application->CreateForm(frmPins);
  auto port = std::make_unique<PrintingPort>();
  PrintingPort* failures = port.get();
  frmPins->iniPath = "pinlatch.ini";
  frmPins->UsePortForTests(std::move(port));

  QSocketNotifier commands(fileno(stdin), QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    std::string word;
    if (!(std::cin >> word >> failures->writeError)) application.quit();
  });
  Application->Run();
  application.DestroyForms();
  return 0;
}
