// The fixture the Pins window's tests share: the window shown against a port
// in memory at rest, its INI file in a fresh folder, the log lines and the
// warning boxes it gives recorded.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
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

class PinsWindowTest : public ::testing::Test {
 protected:
  // The length of the time stamp before each log line.
  static constexpr size_t StampLength = 25;

  void SetUp() override {
    CLog::ReleaseInstance();
    CLog::Instance()->LineSink = TClosure<const char*>::Bind<&PinsWindowTest::TakeLine>(this);
    RecordWarningBoxes(&form, boxes);
    auto device = std::make_unique<TestParallelPort>();
    port = device.get();
    port->hardware = kAtRest;
    form.iniPath = IniPath();
    form.UsePortForTests(std::move(device));
    form.show();
  }

  void TearDown() override {
    SetMessageBoxRecorder(nullptr);
    CLog::ReleaseInstance();
  }

  void TakeLine(const char* line) { lines.emplace_back(std::string(line).substr(StampLength)); }

  std::string IniPath() const { return folder / "pinlatch.ini"; }

  static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

  MessageLanguage untranslated{""};
  TempFolder folder;
  TfrmPins form{nullptr};
  TestParallelPort* port = nullptr;
  std::vector<std::string> lines;
  std::vector<Box> boxes;
};
