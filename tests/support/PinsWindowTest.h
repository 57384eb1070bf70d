// The fixture the Pins window's tests share: the window shown against a port
// in memory at rest, its INI file in a fresh folder, the log lines and the
// warning boxes it gives recorded.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/FormPins.h"
#include "log/Log.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"
#include "tests/support/TestParallelPort.h"
#include "tests/support/WarningBoxes.h"

// A port at rest: data 0x81, STROBE, AUTOFEED and INIT high, SELECT-IN low;
// ACK and SELECT high, BUSY, PAPER-OUT and ERROR low.
inline const PortRegisters kAtRest{0x81, 0x0C, 0xD0};

// The port in memory at rest, and where a test reaches it.
inline std::unique_ptr<TestParallelPort> PortAtRest(TestParallelPort*& reached) {
  auto device = std::make_unique<TestParallelPort>();
  device->SetHardware(kAtRest);
  reached = device.get();
  return device;
}

class PinsWindowTest : public ::testing::Test {
 protected:
  PinsWindowTest() = default;
  // The window over a port of the test's own; port stays null.
  explicit PinsWindowTest(std::unique_ptr<CParallelPort> given) : form(nullptr, std::move(given)) {}

  // The length of the time stamp before each log line.
  static constexpr size_t StampLength = 25;

  void SetUp() override {
    CLog::ReleaseInstance();
    CLog::Instance()->LineSink = TClosure<const char*>::Bind<&PinsWindowTest::TakeLine>(this);
    RecordWarningBoxes(&form, boxes);
    form.iniPath = IniPath();
    form.show();
  }

  void TearDown() override {
    SetMessageBoxRecorder(nullptr);
    CLog::ReleaseInstance();
  }

  void TakeLine(const char* line) { lines.emplace_back(std::string(line).substr(StampLength)); }

  std::string IniPath() const { return folder / "pinlatch.ini"; }

  static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

  // Lets the window's events run until done() holds; false if it does not
  // within the limit, which only a fault reaches.
  static bool Eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

  MessageLanguage untranslated{""};
  TempFolder folder;
  TestParallelPort* port = nullptr;
  TfrmPins form{nullptr, PortAtRest(port)};
  std::vector<std::string> lines;
  std::vector<Box> boxes;
};
