// The port calls and the main window against the kernel's lp driver, run
// inside the test machine (tests/vm/run-in-vm): LPT1 strobes its bytes into a
// host file, LPT2 plays a printer whose status lines each case sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "platform/qt/MessageBox.h"
#include "platform/win32.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"
#include "tests/vm/TestMachine.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The main window's fixed time-outs: 3000 ms per byte plus 3000 ms.
COMMTIMEOUTS PortTimeouts() { return {0xFFFFFFFF, 3000, 3000, 3000, 3000}; }
constexpr milliseconds kOneByteDeadline{6000};

HANDLE OpenPort(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string SystemText(DWORD code) {
  LPSTR text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  const std::string result = text ? text : "";
  LocalFree(text);
  return result;
}

TEST(LptDriverTest, WriteFileSendsExactlyTheBytesToThePort) {
  const std::string cases[] = {std::string("\x81", 1), std::string("\x00", 1),
                               std::string("\xff\x01\x80\x7e", 4)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::Message()
                 << bytes.size() << " bytes, first " << (static_cast<int>(bytes[0]) & 0xFF));
    const std::string before = Lpt1Output();
    const HANDLE port = OpenPort("LPT1");
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << SystemText(GetLastError());
    COMMTIMEOUTS timeouts = PortTimeouts();
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts)) << SystemText(GetLastError());
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        << SystemText(GetLastError());
    EXPECT_EQ(written, bytes.size());
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_EQ(Lpt1Output(), before + bytes);
  }
}

TEST(LptDriverTest, SecondOpenIsRefusedBusyByTheDriver) {
  const HANDLE port = OpenPort("LPT1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << SystemText(GetLastError());

  EXPECT_EQ(OpenPort("LPT1"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBUSY));
  // Any other program, whatever locks it takes, meets the driver's refusal.
  const int other = open("/dev/lp0", O_WRONLY | O_NONBLOCK);
  const int error = errno;
  if (other >= 0) close(other);
  EXPECT_EQ(other, -1);
  EXPECT_EQ(error, EBUSY);

  EXPECT_TRUE(CloseHandle(port));
  const HANDLE again = OpenPort("LPT1");
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing gives the port back";
  CloseHandle(again);
}

// The driver's own flags on lp0, read through a descriptor of the test's own.
int DriverFlags() {
  const int fd = open("/dev/lp0", O_WRONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  int flags = 0;
  const int result = ioctl(fd, LPGETFLAGS, &flags);
  close(fd);
  return result == 0 ? flags : -1;
}

TEST(LptDriverTest, ClosingHandsTheDriverBackAsItWasFound) {
  ASSERT_EQ(DriverFlags() & LP_ABORT, 0);
  const HANDLE port = OpenPort("LPT1");
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << SystemText(GetLastError());
  COMMTIMEOUTS timeouts = PortTimeouts();
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts)) << SystemText(GetLastError());
  CloseHandle(port);
  EXPECT_EQ(DriverFlags() & LP_ABORT, 0) << "the abort flag outlived the handle";
}

// LPT2 plays a printer whose status lines each case sets.
class PrinterStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxRecorder([this](const MessageBoxCall& call) {
      boxes.push_back({call.caption, call.text});
      return IDOK;
    });
    form.show();
    form.cbLpt->setCurrentIndex(1);
    QTest::mouseClick(form.btnOpen, Qt::LeftButton);
    ASSERT_NE(form.hPort, INVALID_HANDLE_VALUE) << "LPT2 did not open";
    for (int item : {0, 7}) form.chblistValue->item(item)->setCheckState(Qt::Checked);
  }

  void TearDown() override {
    SetMessageBoxRecorder(nullptr);
    QTest::mouseClick(form.btnClose, Qt::LeftButton);
    lpt2.Put(Lpt2Registers::kStatus, Lpt2Registers::kReady);
  }

  MessageLanguage untranslated{""};
  Lpt2Registers lpt2;
  LogWindowStandIn logWindow;
  TfrmMain form{nullptr};
  std::vector<std::pair<std::string, std::string>> boxes;
};

TEST_F(PrinterStatusTest, WriteOutcomeFollowsTheStatusLinesWithinTheDeadline) {
  // Status register bits: 0x80 not busy, 0x40 ack, 0x20 paper out, 0x10
  // selected (online), 0x08 no fault. A printer in trouble also pulls its
  // fault line, which is what the driver reads as an error.
  struct Case {
    const char* printer;
    unsigned char status;
    int error;         // 0: the byte goes out
    const char* help;  // the box's last line, after the device
  };
  const Case cases[] = {
      {"ready", Lpt2Registers::kReady, 0, ""},
      {"busy", 0x58, ETIME,
       "nothing answers the handshake, or the printer stays busy; View \u203a Pins shows the "
       "status pins"},
      {"out of paper", 0x70, ENOSPC, "the printer reports paper out"},
      {"offline", 0x40, EIO, "the printer is offline or reports a fault"},
      {"faulty", 0x50, EIO, "the printer is offline or reports a fault"},
      {"ready again", Lpt2Registers::kReady, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    boxes.clear();
    lpt2.Put(Lpt2Registers::kData, 0x00);
    lpt2.Put(Lpt2Registers::kStatus, c.status);

    const Clock::time_point start = Clock::now();
    QTest::mouseClick(form.btnWrite, Qt::LeftButton);
    const long long took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    std::printf("%-12s %5lld ms\n", c.printer, took);

    EXPECT_LE(took, (kOneByteDeadline + kEmulationSlack).count());
    if (c.error == 0) {
      EXPECT_TRUE(boxes.empty()) << boxes.front().first << ": " << boxes.front().second;
      EXPECT_EQ(lpt2.Get(Lpt2Registers::kData), 0x81) << "the byte did not reach the data lines";
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Write error");
    EXPECT_EQ(boxes[0].second,
              SystemText(c.error) + "\nDevice /dev/lp1: " + std::string(c.help) + ".");
    EXPECT_EQ(lpt2.Get(Lpt2Registers::kData), 0x00) << "a refused byte went out";
    if (c.error == ETIME) {
      EXPECT_GE(took, kOneByteDeadline.count()) << "gave up before the deadline";
    }
  }
}

}  // namespace
