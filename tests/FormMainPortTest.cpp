// The port buttons of the main window, driven as a user drives them, against
// devices in a temporary device folder: LPT1 and LPT4 are a pseudo-terminal,
// LPT2 is missing, LPT3 is a plain file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <functional>
#include <vector>

#include "forms/FormMain.h"
#include "platform/posix/Devices.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/TestDevices.h"
#include "tests/support/WarningBoxes.h"

namespace {

// The system's text ends in a line break of its own. Hint begins with another, and together they
// make the blank line between the two parts of a box.
const char kNotFound[] = "No such file or directory\n";

class FormMainPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LPT1 to LPT4 are the devices lp0 to lp3, one number lower. lp1 is left out on purpose, and
    // lp0 and lp3 lead to the same terminal.
    devices.AddLink("lp0", terminal.SlavePath());
    devices.AddFile("lp2");
    devices.AddLink("lp3", terminal.SlavePath());
    // Warning boxes are collected in boxes, where the tests compare them by caption and text.
    RecordWarningBoxes(&form, boxes);
    form.show();
  }

  void TearDown() override {
    // The recorder is taken away before the members are destroyed, as it fills boxes, which goes
    // before the form does. A port that a test left open is closed as well.
    SetMessageBoxRecorder(nullptr);
    if (form.hPort != INVALID_HANDLE_VALUE) CloseHandle(form.hPort);
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // The index is the place in the port list, so 0 is LPT1 and 3 is LPT4. The port is opened by the
  // button, as a user would do it.
  void OpenPort(int index) {
    form.cbLpt->setCurrentIndex(index);
    Click(form.btnOpen);
  }

  // Clears all eight items first, so afterwards exactly the given ones are ticked, whatever was
  // ticked before.
  void Tick(const std::vector<int>& items) {
    for (int item = 0; item < 8; ++item)
      form.chblistValue->item(item)->setCheckState(Qt::Unchecked);
    for (int item : items) form.chblistValue->item(item)->setCheckState(Qt::Checked);
  }

  std::string Status() const { return form.StatusBar->currentMessage().toStdString(); }

  // The last line of a box about the device file name in the device folder,
  // set apart from the system's text by a blank line.
  std::string Hint(const std::string& name, const std::string& help) const {
    return "\nDevice " + devices.PathOf(name) + ": " + help + ".";
  }

  // Whether another program could take LPT1 now.
  static bool PortIsFree() {
    // The share mode 0 asks for the port alone, so this fails while another handle holds it. A
    // successful attempt is closed at once and leaves the port as it was.
    const HANDLE other = CreateFileA("LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    CloseHandle(other);
    return true;
  }

  // Members are made in this order and destroyed in reverse: the language and the devices are in
  // place before the form is made, and they outlast it.
  MessageLanguage untranslated{""};
  TempDeviceFolder devices;
  PseudoTerminal terminal;
  LogWindowStandIn logWindow;
  TfrmMain form{nullptr};
  std::vector<Box> boxes;
};

TEST_F(FormMainPortTest, StartsWithNoPortOpenAndNoStatus) {
  EXPECT_EQ(form.hPort, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(form.cbLpt->currentText(), "LPT1");
}

TEST_F(FormMainPortTest, OpenNamesTheChosenPortInTheStatus) {
  const std::pair<int, std::string> cases[] = {{0, "LPT1 opened"}, {3, "LPT4 opened"}};
  for (const auto& [index, status] : cases) {
    // The second pass opens LPT4 while LPT1 is still open, without pressing Close. PortIsFree
    // still asks for LPT1, but both names lead to the same terminal, so it reports LPT4's hold as
    // well.
    OpenPort(index);
    EXPECT_EQ(Status(), status);
    EXPECT_NE(form.hPort, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(PortIsFree()) << "the port is held with no sharing";
  }
  EXPECT_EQ(boxes, std::vector<Box>{});
}

TEST_F(FormMainPortTest, WriteSendsOneByteWhoseBitsAreTheTickedItems) {
  OpenPort(0);
  // Item n is the bit worth 2 to the power n: items 0 and 7 give 1 + 128 = 0x81, item 2 gives 4,
  // and no ticks still send a byte, of value 0.
  const std::pair<std::vector<int>, char> cases[] = {
      {{0, 7}, '\x81'}, {{}, '\x00'}, {{0, 1, 2, 3, 4, 5, 6, 7}, '\xff'}, {{2}, '\x04'}};
  for (const auto& [ticks, byte] : cases) {
    // Where char is signed, '\x81' is negative; the mask brings it back to 129 for the message.
    SCOPED_TRACE(testing::Message() << "byte " << (static_cast<int>(byte) & 0xFF));
    Tick(ticks);
    Click(form.btnWrite);
    // Built from a length and a character, since a zero byte in a plain string literal would end
    // the string and compare as empty.
    EXPECT_EQ(terminal.Read(1), std::string(1, byte));
  }
  EXPECT_EQ(boxes, std::vector<Box>{});
  EXPECT_EQ(Status(), "LPT1 opened");
}

TEST_F(FormMainPortTest, TickingSendsNothingUntilWrite) {
  OpenPort(0);
  Tick({1, 5});
  Tick({3});
  Tick({});
  Tick({6});
  Click(form.btnWrite);
  // Only the ticks in place when Write is pressed count: item 6 alone is 0x40. Had an earlier tick
  // sent something, its byte would be read here first.
  EXPECT_EQ(terminal.Read(1), "\x40") << "the first byte to arrive is the written one";
}

TEST_F(FormMainPortTest, ItemsTickByClickOnTheirBoxOrBySpaceOnTheOneInFocus) {
  OpenPort(0);
  const QRect item5 = form.chblistValue->visualItemRect(form.chblistValue->item(5));
  // Clicks 8 pixels from the item's left edge, halfway down, which is on the box and not on the
  // digit.
  QTest::mouseClick(form.chblistValue->viewport(), Qt::LeftButton, {},
                    QPoint(item5.left() + 8, item5.center().y()));
  form.chblistValue->setFocus();
  form.chblistValue->setCurrentRow(3);
  QTest::keyClick(form.chblistValue, Qt::Key_Space);
  Click(form.btnWrite);
  // Item 5 by the mouse and item 3 by the keyboard give 32 + 8 = 0x28.
  EXPECT_EQ(terminal.Read(1), "\x28");
}

TEST_F(FormMainPortTest, EachPortFailureShowsItsOperationTheSystemTextAndTheDevice) {
  // fail brings about one failure, and box is the single message it must produce.
  struct Case {
    const char* name;
    std::function<void()> fail;
    Box box;
  };
  // The other handle is opened first and closed again afterwards, so the next case finds LPT1
  // free.
  const auto holdLpt1 = [this] {
    const HANDLE other = CreateFileA("LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    OpenPort(0);
    CloseHandle(other);
  };
  // The short time-out is set after opening, because opening the port sets time-outs itself. The
  // terminal is then filled, so the byte finds no room and the write gives up after 100 ms.
  // Reading some of it afterwards makes room again.
  const auto writeToFullLpt1 = [this] {
    OpenPort(0);
    COMMTIMEOUTS shortTimeouts{};
    shortTimeouts.WriteTotalTimeoutConstant = 100;
    SetCommTimeouts(form.hPort, &shortTimeouts);
    terminal.FillUntilFull();
    Click(form.btnWrite);
    terminal.ReadSome();
  };
  const Case cases[] = {
      {"no such device",
       [this] { OpenPort(1); },
       {"Could not open LPT port",
        kNotFound + Hint("lp1",
                         "no such port, or its driver is not loaded (sudo modprobe "
                         "parport_pc lp)")}},
      {"held by another program",
       holdLpt1,
       {"Could not open LPT port",
        "Device or resource busy\n" + Hint("lp0", "another program or window holds the port")}},
      {"not a device",
       [this] { OpenPort(2); },
       {"SetCommTimeouts failed", "Inappropriate ioctl for device\n" +
                                      Hint("lp2", "not a port device, so it takes no time-outs")}},
      {"nothing takes the byte",
       writeToFullLpt1,
       {"Write error", "Timer expired\n" + Hint("lp0",
                                                "nothing answers the handshake, or the printer "
                                                "stays busy; View \u203a Pins shows the status "
                                                "pins")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    c.fail();
    EXPECT_EQ(boxes, std::vector<Box>{c.box});
    // A port can still be open after a failure, as with the plain file and the failed write, so
    // each case closes it for the next one.
    Click(form.btnClose);
  }
}

// Open lets go of the old port before it tries the new one. When the new one fails, nothing is
// left open, and the status must say so instead of still naming LPT1.
TEST_F(FormMainPortTest, FailedOpenAfterAnOpenPortClosesItAndSaysSo) {
  OpenPort(0);
  OpenPort(1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form.hPort, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Status(), "Port closed");
  EXPECT_TRUE(PortIsFree()) << "LPT1 was not closed";
}

// With no port to close, a failed open has nothing to report in the status. It is tried on a fresh
// window and after Close, and each attempt shows one box.
TEST_F(FormMainPortTest, FailedOpenWithNoPortOpenLeavesTheStatusAsItWas) {
  const std::pair<const char*, std::string> before[] = {{"fresh", ""},
                                                        {"after Close", "Port closed"}};
  for (const auto& [name, status] : before) {
    SCOPED_TRACE(name);
    if (!status.empty()) Click(form.btnClose);
    OpenPort(1);
    EXPECT_EQ(form.hPort, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Status(), status);
  }
  EXPECT_EQ(boxes.size(), 2u);
}

// The port is held without sharing, so a second open succeeds only if the first handle has been
// closed. The free port at the end shows that one Close was enough.
TEST_F(FormMainPortTest, OpenTwiceReopensTheSamePort) {
  OpenPort(0);
  Click(form.btnOpen);
  EXPECT_EQ(boxes, std::vector<Box>{}) << "the first handle must be closed before reopening";
  EXPECT_EQ(Status(), "LPT1 opened");
  Click(form.btnClose);
  EXPECT_TRUE(PortIsFree()) << "a handle was left open";
}

TEST_F(FormMainPortTest, PlainFileRefusesTimeoutsButStaysOpenForWriteAndClose) {
  OpenPort(0);
  // LPT3 opens but refuses the time-outs, which gives one box. The status text is still that of
  // the first open, while the handle stays usable.
  OpenPort(2);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Status(), "LPT1 opened");
  EXPECT_NE(form.hPort, INVALID_HANDLE_VALUE);

  Tick({0, 7});
  Click(form.btnWrite);
  // The byte arrives in the file, so the refused time-outs do not stop a later write.
  EXPECT_EQ(devices.ContentsOf("lp2"), "\x81");
  EXPECT_EQ(boxes.size(), 1u);

  Click(form.btnClose);
  EXPECT_EQ(Status(), "Port closed");
  EXPECT_EQ(form.hPort, INVALID_HANDLE_VALUE);
}

TEST_F(FormMainPortTest, RefusedWriteShowsWriteErrorAfterTheDeadlineAndKeepsThePort) {
  OpenPort(0);
  // Kept to show that the failed write leaves the very same handle in place, not one opened anew.
  const HANDLE port = form.hPort;
  COMMTIMEOUTS shortTimeouts{};
  shortTimeouts.WriteTotalTimeoutConstant = 100;
  ASSERT_TRUE(SetCommTimeouts(port, &shortTimeouts));
  terminal.FillUntilFull();

  const auto start = std::chrono::steady_clock::now();
  Click(form.btnWrite);
  // The deadline is 100 ms. The limit of 2 seconds leaves room for a slow machine and still
  // catches a write that waits on.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Write error");
  EXPECT_EQ(form.hPort, port);
  EXPECT_EQ(Status(), "LPT1 opened");
}

TEST_F(FormMainPortTest, CloseReleasesThePort) {
  OpenPort(0);
  Click(form.btnClose);
  EXPECT_EQ(Status(), "Port closed");
  EXPECT_EQ(form.hPort, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(PortIsFree());
}

TEST_F(FormMainPortTest, WriteAndCloseWithNoPortOpenMakeNoDeviceCall) {
  form.SetStatus("before");
  // The count of device calls is taken before the clicks and must be the same after them. The
  // status alone could not show this, as Close sets "Port closed" even when nothing was open.
  const unsigned long calls = DeviceCallsForTests();
  Click(form.btnWrite);
  EXPECT_EQ(Status(), "before");
  Click(form.btnClose);
  EXPECT_EQ(Status(), "Port closed");
  Click(form.btnClose);
  EXPECT_EQ(DeviceCallsForTests(), calls);
  EXPECT_EQ(boxes, std::vector<Box>{});
}

TEST_F(FormMainPortTest, ShowLastErrorShowsTheSystemTextUnderTheCaption) {
  struct Case {
    DWORD code;
    const char* caption;
    Box box;
  };
  const Case cases[] = {
      {ENOENT, "Could not open LPT port", {"Could not open LPT port", kNotFound}},
      {ENOENT, "", {"", kNotFound}},
      {1000, "Write error", {"Write error", ""}},  // a code with no system text
  };
  for (const Case& c : cases) {
    boxes.clear();
    // ShowLastError takes its text from this stored code, so the code is set directly before the
    // call, with nothing between that could change it.
    SetLastError(c.code);
    form.ShowLastError(c.caption);
    EXPECT_EQ(boxes, std::vector<Box>{c.box});
  }
}

TEST_F(FormMainPortTest, SetStatusHasNoLengthLimit) {
  // Long enough that formatting into a buffer of some usual fixed size would cut it. The number
  // after the name shows that the text is complete to its end.
  const std::string name(100000, 'n');
  form.SetStatus("%s opened, %d", name.c_str(), 42);
  EXPECT_EQ(Status(), name + " opened, 42");
}

}  // namespace
