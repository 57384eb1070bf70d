// The Pins window against the kernel's ppdev driver, with lp loaded beside it,
// inside the test machine: parport0 strobes its data into a host file,
// parport1's status lines are set through I/O port 0xe9.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "forms/FormPins.h"
#include "log/Log.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/TestDevices.h"
#include "tests/vm/TestMachine.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Characters TakeLine cuts from the front of a log line, so that tests compare the message alone;
// substr throws std::out_of_range on a line shorter than this.
constexpr size_t kStampLength = 25;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// Collects what the window reports through two channels: message boxes go to boxes as "caption:
// text", log lines go to lines without their stamp. A refused open then shows up as text to
// compare instead of a dialog waiting for a click.
class PinsDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxRecorder([this](const MessageBoxCall& call) {
      boxes.push_back(call.caption + ": " + call.text);
      return IDOK;
    });
    CLog::Instance()->LineSink = TClosure<const char*>::Bind<&PinsDriverTest::TakeLine>(this);
    pins.show();
  }

  // Closing comes first, while the recorder is still set, so a box raised by it is still recorded.
  // The recorder captures this and has to be gone before the fixture is. The status lines go back
  // to ready because the next test meets the same port.
  void TearDown() override {
    Click(pins.btnClose);
    SetMessageBoxRecorder(nullptr);
    lpt2.Put(Lpt2Registers::kStatus, Lpt2Registers::kReady);
  }

  void TakeLine(const char* line) { lines.emplace_back(std::string(line).substr(kStampLength)); }

  static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

  // Returns void because ASSERT_EQ needs it. On failure the last recorded box is printed as the
  // likely reason.
  void Open(const char* port) {
    pins.cmbPort->setCurrentIndex(pins.cmbPort->findText(port));
    Click(pins.btnOpen);
    ASSERT_EQ(pins.lblPortState->text().toStdString(), std::string(port) + " open")
        << (boxes.empty() ? "" : boxes.back());
    // Drops what opening logged, so a test sees just the lines its own steps cause.
    lines.clear();
  }

  void TypeHex(const char* text) {
    pins.edtHex->clear();
    QTest::keyClicks(pins.edtHex, text);
    QTest::keyClick(pins.edtHex, Qt::Key_Return);
  }

  // Declared ahead of pins, so it is in place while the window is constructed and outlives it.
  MessageLanguage untranslated{""};
  LogWindowStandIn logWindow;  // also releases the log core afterwards
  Lpt2Registers lpt2;
  TfrmPins pins{nullptr};
  std::vector<std::string> boxes;
  std::vector<std::string> lines;
};

TEST_F(PinsDriverTest, OpeningChangesNoPinAndTheDataReadsBackAfterCloseAndOpen) {
  // The host file keeps growing from test to test, so checks compare with a snapshot instead of
  // with an absolute content.
  const std::string before = Lpt1Output();
  Open("parport0");
  EXPECT_EQ(Lpt1Output(), before) << "opening strobed something out";
  TypeHex("a5");
  Click(pins.btnClose);
  Open("parport0");
  // A5 is 1010 0101 in binary, so below D0 is checked and D1 is not.
  EXPECT_EQ(pins.edtHex->text().toStdString(), "A5") << "the data register as set";
  EXPECT_TRUE(pins.chbD0->isChecked());
  EXPECT_FALSE(pins.chbD1->isChecked());
  EXPECT_TRUE(pins.chbInit->isChecked()) << "the port rests with INIT high";
  EXPECT_EQ(Lpt1Output(), before) << "no byte goes out without a strobe";
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(PinsDriverTest, PulseStrobeSendsExactlyTheDataByte) {
  Open("parport0");
  for (const char* byte : {"81", "00", "5A"}) {
    SCOPED_TRACE(byte);
    const std::string before = Lpt1Output();
    TypeHex(byte);
    EXPECT_EQ(Lpt1Output(), before) << "setting the data pins strobed";
    Click(pins.btnPulseStrobe);
    // Adding a char, not a C string, keeps the byte for "00": the expected output grows by one
    // NUL.
    EXPECT_EQ(Lpt1Output(), before + static_cast<char>(std::stoi(byte, nullptr, 16)));
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// How soon a change shows is measured by bench_pins (BM_StatusChangeShown);
// here a change must show without a click and log exactly its pins.
TEST_F(PinsDriverTest, StatusLinesShowWithoutAClickAndLogEachChangedPin) {
  // Set before opening, because the first case's expected lines are the difference from ready.
  lpt2.Put(Lpt2Registers::kStatus, Lpt2Registers::kReady);
  Open("parport1");
  // The window drawn once with the port open: the emulated machine's first
  // paint is slow.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pins));
  QTest::qWait(200);
  struct Case {
    const char* printer;
    unsigned char status;
    std::vector<std::string> lines;
  };
  // The cases form a chain: each lists the pins that differ from the case before, in pin order, so
  // reordering them breaks the expectations. From 0x58 to 0x70, bit 0x20 rises and 0x08 falls,
  // which gives PAPER-OUT high and ERROR low.
  const Case cases[] = {
      {"busy", 0x58, {"pin 11 BUSY high"}},
      {"out of paper", 0x70, {"pin 12 PAPER-OUT high", "pin 15 ERROR low"}},
      {"offline", 0x40, {"pin 12 PAPER-OUT low", "pin 13 SELECT low"}},
      {"acknowledging", 0xc0, {"pin 11 BUSY low"}},
      {"ready", Lpt2Registers::kReady, {"pin 13 SELECT high", "pin 15 ERROR high"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    lines.clear();
    const Clock::time_point start = Clock::now();
    lpt2.Put(Lpt2Registers::kStatus, c.status);
    // Ends at the expected number of lines or when the slack runs out; running out is not a
    // failure here, the comparison below reports what is missing.
    while (lines.size() < c.lines.size() && MillisecondsSince(start) < kEmulationSlack.count())
      QTest::qWait(1);
    std::printf("%-14s shown after %3lld ms\n", c.printer, MillisecondsSince(start));
    QTest::qWait(60);  // a few more polls: nothing more to log
    EXPECT_EQ(lines, c.lines);
    // BUSY is the one inverted line: its bit is clear while the pin is high. With 0x58, bit 0x80
    // is clear, so the BUSY lamp must be checked.
    const std::pair<QCheckBox*, bool> lamps[] = {{pins.chbAck, (c.status & 0x40) != 0},
                                                 {pins.chbBusy, (c.status & 0x80) == 0},
                                                 {pins.chbPaperOut, (c.status & 0x20) != 0},
                                                 {pins.chbSelect, (c.status & 0x10) != 0},
                                                 {pins.chbError, (c.status & 0x08) != 0}};
    for (const auto& [lamp, high] : lamps)
      EXPECT_EQ(lamp->isChecked(), high) << lamp->text().toStdString();
  }
}

// Another program asks for parport0 while the window holds it, in a process
// of its own; returns what its Open gave and how long it took.
std::pair<int, long long> OpenFromAnotherProgram(const char* port) {
  // Carries the child's error code back, since the child's memory is its own after the fork.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {errno, 0};
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    CPpdevPort other;
    const int error = other.Open(port);
    (void)!write(pipeEnds[1], &error, sizeof error);
    // Ends the child without running destructors or exit handlers on its copies of the test's
    // objects; the kernel closes its descriptors, and with them the port if it got it.
    _exit(0);
  }
  // With the parent's write end closed, read meets end of file if the child dies before writing,
  // and error stays -1 instead of the test hanging.
  close(pipeEnds[1]);
  int error = -1;
  (void)!read(pipeEnds[0], &error, sizeof error);
  const long long took = MillisecondsSince(start);
  close(pipeEnds[0]);
  // Waits until the child is gone, so a port it did open is free again on return.
  waitpid(child, nullptr, 0);
  return {error, took};
}

TEST_F(PinsDriverTest, AnotherProgramIsRefusedWithinTheClaimLimitAndTheWindowKeepsWorking) {
  Open("parport0");
  const auto [error, took] = OpenFromAnotherProgram("parport0");
  std::printf("second program refused after %lld ms\n", took);
  EXPECT_EQ(error, EBUSY);
  // The lower bound shows that the second Open kept trying for the whole limit before giving up.
  EXPECT_GE(took, ClaimTimeLimit.count());
  EXPECT_LE(took, (ClaimTimeLimit + kEmulationSlack).count());

  const std::string before = Lpt1Output();
  TypeHex("3c");
  Click(pins.btnPulseStrobe);
  EXPECT_EQ(Lpt1Output(), before + "\x3c");
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  Click(pins.btnClose);
  EXPECT_EQ(OpenFromAnotherProgram("parport0").first, 0) << "Close gave the port back";
}

TEST_F(PinsDriverTest, MainWindowMeetsAHeldPortWithBusyWithinItsTimeOutsNeverAHang) {
  TfrmMain main(nullptr);
  main.show();
  main.cbLpt->setCurrentIndex(0);
  // The printer device is opened before the Pins window takes parport0, so the refusal is met by
  // the write and not by this open.
  Click(main.btnOpen);
  ASSERT_NE(main.hPort, INVALID_HANDLE_VALUE) << (boxes.empty() ? "" : boxes.back());
  main.chblistValue->item(0)->setCheckState(Qt::Checked);
  Open("parport0");

  const std::string before = Lpt1Output();
  Clock::time_point start = Clock::now();
  Click(main.btnWrite);
  const long long writeTook = MillisecondsSince(start);
  std::printf("main-window Write refused after %lld ms\n", writeTook);
  // One byte at 3000 ms per byte plus the fixed 3000 ms gives 6000 ms.
  EXPECT_LE(writeTook, (milliseconds(6000) + kEmulationSlack).count());
  const std::string held =
      "Device or resource busy\n\nDevice /dev/lp0: another program or window "
      "holds the port.";
  EXPECT_EQ(boxes, std::vector<std::string>{"Write error: " + held});
  EXPECT_EQ(Lpt1Output(), before);

  boxes.clear();
  start = Clock::now();
  Click(main.btnClose);
  Click(main.btnOpen);
  std::printf("main-window Close and Open refused after %lld ms\n", MillisecondsSince(start));
  // Exactly one box: closing while the port is held must raise none of its own.
  EXPECT_EQ(boxes, std::vector<std::string>{"Could not open LPT port: " + held});

  // Once the window lets go, the printer device closes as soon as lp has the
  // port, and opens again a moment later.
  Click(pins.btnClose);
  // At most 20 tries, 50 ms apart, so about a second of waiting. Clearing boxes before each try
  // leaves just the last one's outcome for the check below.
  for (int tries = 0; main.hPort == INVALID_HANDLE_VALUE && tries < 20; ++tries) {
    boxes.clear();
    QTest::qWait(50);
    Click(main.btnOpen);
  }
  Click(main.btnWrite);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  // Item 0 is still checked, so the byte is 0x01. Since before was taken ahead of the refused
  // write, a single new byte also shows that the refused one did not go out late.
  EXPECT_EQ(Lpt1Output(), before + "\x01");
  Click(main.btnClose);
}

}  // namespace
