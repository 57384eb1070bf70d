// A recording made in the Pins window against the kernel's ppdev driver
// inside the test machine, saved through the window as VCD and read back by
// Debian's sigrok-cli: sigrok must list the same edges at the same times. A
// helper process plays BUSY on parport1 through I/O port 0xe9 meanwhile, and
// a data pin is set from the window during the recording.
//
// With PINLATCH_KEEP_VCD set to a folder, the saved file is also copied there
// (the README's picture is made from it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/FormPins.h"
#include "pins/MonotonicClock.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"
#include "tests/vm/HelperProcess.h"
#include "tests/vm/TestMachine.h"

namespace {

constexpr std::int64_t Ms = 1'000'000;
constexpr std::uint8_t BusyBit = 0x80;  // clear: BUSY high
// Odd, so that BUSY ends at the other level and the trigger comes even when a
// stall of the machine merges every edge into one.
constexpr int BusyEdges = 11;

// BUSY flips every 2 ms, BusyEdges times, from start on.
void PlayBusy(std::int64_t start) {
  const int ports = open("/dev/port", O_RDWR | O_CLOEXEC);
  std::uint8_t status = Lpt2Registers::kReady;
  for (int edge = 0; edge < BusyEdges; ++edge) {
    SleepUntil(start + edge * 2 * Ms);
    status ^= BusyBit;
    if (pwrite(ports, &status, 1, Lpt2Registers::kStatus) != 1) break;
  }
  close(ports);
}

int EdgesOfPin(const Recording& recording, int number) {
  const Pin& pin = *PinNumbered(number);
  int edges = 0;
  for (size_t i = 1; i < recording.changes.size(); ++i)
    edges += PinLevel(pin, recording.changes[i].registers) !=
             PinLevel(pin, recording.changes[i - 1].registers);
  return edges;
}

TEST(PinsRecordingDriverTest, SigrokListsTheSameEdgesAtTheSameTimesAsARealRecording) {
  MessageLanguage untranslated{""};
  LogWindowStandIn logWindow;
  Lpt2Registers lpt2;
  lpt2.Put(Lpt2Registers::kStatus, Lpt2Registers::kReady);
  TempFolder folder;
  const std::string saved = folder / "parport1.vcd";
  std::vector<std::string> boxes;
  SetMessageBoxRecorder([&boxes](const MessageBoxCall& call) {
    boxes.push_back(call.caption + ": " + call.text);
    return IDOK;
  });
  SetFileDialogRecorder([&saved](const FileDialogCall&) {
    return FileChoice{QString::fromStdString(saved), QStringLiteral("VCD files (*.vcd)")};
  });

  TfrmPins pins(nullptr);
  pins.show();
  pins.cmbPort->setCurrentIndex(pins.cmbPort->findText("parport1"));
  QTest::mouseClick(pins.btnOpen, Qt::LeftButton);
  ASSERT_EQ(pins.lblPortState->text().toStdString(), "parport1 open")
      << ::testing::PrintToString(boxes);
  // Short: sigrok turns a VCD into samples at 1 GHz, which is slow in this
  // machine. The window's write goes into the pre-trigger part, which is long
  // enough that a busy host cannot push it out.
  pins.tabRecord->spnLength->setValue(0.050);
  pins.tabRecord->cmbTrigger->setCurrentIndex(3);  // pin changes
  pins.tabRecord->cmbTriggerPin->setCurrentIndex(
      pins.tabRecord->cmbTriggerPin->findText("pin 11 BUSY"));
  pins.tabRecord->spnPreTrigger->setValue(0.100);
  QTest::mouseClick(pins.tabRecord->btnRecord, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&pins] {
        return pins.tabRecord->lblRecordState->text().startsWith("Waiting for the trigger");
      },
      20000));
  QTest::mouseClick(pins.chbD3, Qt::LeftButton);  // an output set during the recording
  HelperProcess driver([start = MonotonicNow() + 10 * Ms] { PlayBusy(start); });
  driver.Wait();
  ASSERT_TRUE(QTest::qWaitFor([&pins] { return pins.tabRecord->btnRecord->isEnabled(); }, 60000))
      << pins.tabRecord->lblRecordState->text().toStdString();
  ASSERT_NE(pins.wavPins->ShownRecording(), nullptr);
  const Recording recording = *pins.wavPins->ShownRecording();
  std::printf("window's recording: %llu reads, longest gap %.3f ms, %zu changes\n",
              static_cast<unsigned long long>(recording.reads),
              static_cast<double>(recording.longestGap) / Ms, recording.changes.size());
  // The guest's threads go without the processor for tens of milliseconds
  // on a busy host: edges closer than the longest gap may merge, and the
  // recorder's own tests hold it to the schedule. Here the file is on trial.
  std::printf("BUSY edges: %d recorded of %d played\n", EdgesOfPin(recording, 11), BusyEdges);
  EXPECT_GE(EdgesOfPin(recording, 11), 1);
  EXPECT_LE(EdgesOfPin(recording, 11), BusyEdges);
  EXPECT_EQ(EdgesOfPin(recording, 5), 1) << "D3 set from the window";

  QTest::mouseClick(pins.tabRecord->btnSaveRecording, Qt::LeftButton);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  const std::string converted =
      OutputOf({"/usr/bin/sigrok-cli", "-I", "vcd", "-i", saved, "-O", "vcd"});
  ASSERT_NE(converted, "") << "sigrok-cli (Debian package sigrok-cli) did not read the file";
  EXPECT_EQ(EdgesInSigrokVcd(converted), EdgesInRecording(recording));

  if (const char* keep = std::getenv("PINLATCH_KEEP_VCD"))
    std::filesystem::copy_file(saved, std::string(keep) + "/parport1.vcd",
                               std::filesystem::copy_options::overwrite_existing);
  QTest::mouseClick(pins.chbD3, Qt::LeftButton);
  QTest::mouseClick(pins.btnClose, Qt::LeftButton);
  SetFileDialogRecorder(nullptr);
  SetMessageBoxRecorder(nullptr);
  lpt2.Put(Lpt2Registers::kStatus, Lpt2Registers::kReady);
}

}  // namespace
