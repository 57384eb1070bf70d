// The device calls against real files in a temporary device folder: which
// names open what, exclusive opening, time-outs, and the error texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "platform/posix/Devices.h"
#include "platform/win32.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDevices.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A share mode of 0 asks for the device exclusively. The caller owns the handle, and nothing runs
// after CreateFileA, so GetLastError still tells why an open failed.
HANDLE OpenPort(const char* name, DWORD shareMode = 0) {
  return CreateFileA(name, GENERIC_WRITE, shareMode, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Closes the handle it holds, so a failed assertion leaves no device open.
class Port {
 public:
  // Takes over the handle, INVALID_HANDLE_VALUE included; IsOpen tells the two apart.
  explicit Port(HANDLE handle) : handle(handle) {}
  ~Port() {
    // A failed open has nothing to close, and CloseHandle on it would fail and replace the last
    // error with EBADF.
    if (IsOpen()) CloseHandle(handle);
  }
  // A copy would close the same handle a second time.
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle; }

 private:
  HANDLE handle;
};

// A write's limit in milliseconds is multiplier times bytes plus constant, so 60 and 0 give 240
// for 4 bytes. The read fields stay zero.
COMMTIMEOUTS WriteTimeouts(DWORD multiplier, DWORD constant) {
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutMultiplier = multiplier;
  timeouts.WriteTotalTimeoutConstant = constant;
  return timeouts;
}

class PortLayerTest : public ::testing::Test {
 protected:
  TempDeviceFolder devices;
  MessageLanguage untranslated{""};
};

TEST_F(PortLayerTest, PortNamesInAnyCaseOpenTheirLinePrinterDevice) {
  // Devices that no tested name means exist too, so a write that went to the wrong one would be
  // found there.
  for (int index = 0; index <= 9; ++index) devices.AddFile("lp" + std::to_string(index));
  const std::map<std::string, int> devicesByName = {
      {"LPT1", 0}, {"lpt2", 1}, {"Lpt5", 4}, {"lPT9", 8}};
  for (const auto& [name, index] : devicesByName) {
    Port port(OpenPort(name.c_str()));
    ASSERT_TRUE(port.IsOpen()) << name;
    // Each device gets a letter of its own: LPT5 means lp4, which must then hold just "e".
    const char byte = static_cast<char>('a' + index);
    ASSERT_TRUE(WriteFile(port.Get(), &byte, 1, nullptr, nullptr)) << name;
  }
  for (int index = 0; index <= 9; ++index) {
    const bool named = index == 0 || index == 1 || index == 4 || index == 8;
    // Checks every device, so those not named must still be empty.
    EXPECT_EQ(devices.ContentsOf("lp" + std::to_string(index)),
              named ? std::string(1, static_cast<char>('a' + index)) : "")
        << "lp" << index;
  }
}

TEST_F(PortLayerTest, EveryOtherNameIsNotFoundEvenWhereAFileOfThatNameExists) {
  for (int index = 0; index <= 9; ++index) devices.AddFile("lp" + std::to_string(index));
  // Held in a variable because the list below keeps only a pointer into it.
  const std::string absolute = devices.PathOf("lp0");
  const char* names[] = {"",        "LPT0",           "LPT10", "LPT",   "LPTX",   "COM1",  "PRN",
                         "lp0",     " LPT1",          "LPT1:", "LPT1 ", "../lp0", "LPT1/", "LPT1\n",
                         "LPT\x01", absolute.c_str(), nullptr};
  for (const char* name : names) {
    // A file of the very same name makes the refusal meaningful. Null, empty names and names with
    // a slash cannot be an entry of the folder and are tried without one.
    if (name && *name && std::string(name).find('/') == std::string::npos) devices.AddFile(name);
    // Cleared each time, or the ENOENT of the name before would hide a call that sets no error.
    SetLastError(0);
    EXPECT_EQ(OpenPort(name), INVALID_HANDLE_VALUE) << (name ? name : "(null)");
    EXPECT_EQ(GetLastError(), DWORD{ENOENT}) << (name ? name : "(null)");
  }
}

TEST_F(PortLayerTest, OpeningNeverCreatesTheDevice) {
  struct Case {
    DWORD access;
    DWORD disposition;
    DWORD error;
  };
  // Only writing to an existing device is supported. That request gets as far as looking for lp0
  // and finds none; the others are refused as invalid.
  const Case cases[] = {{GENERIC_WRITE, OPEN_EXISTING, ENOENT},
                        {GENERIC_WRITE, CREATE_ALWAYS, EINVAL},
                        {GENERIC_WRITE, CREATE_NEW, EINVAL},
                        {GENERIC_WRITE, OPEN_ALWAYS, EINVAL},
                        {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, EINVAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access << ", disposition " << c.disposition);
    EXPECT_EQ(CreateFileA("LPT1", c.access, 0, nullptr, c.disposition, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    // Checked after every request, since CREATE_ALWAYS, CREATE_NEW and OPEN_ALWAYS would normally
    // make the file.
    EXPECT_FALSE(devices.Has("lp0"));
  }
}

TEST_F(PortLayerTest, ShareModeDecidesWhetherASecondOpenIsRefusedAsBusy) {
  devices.AddFile("lp0");
  struct Case {
    DWORD first;
    DWORD second;
    bool secondOpens;
  };
  // Both sides must allow sharing: one exclusive open, whether first or second, is enough to
  // refuse the second.
  const Case cases[] = {{0, 0, false},
                        {0, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                        {FILE_SHARE_WRITE, 0, false},
                        {FILE_SHARE_WRITE, FILE_SHARE_WRITE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "share " << c.first << " then " << c.second);
    {
      Port first(OpenPort("LPT1", c.first));
      ASSERT_TRUE(first.IsOpen());
      Port second(OpenPort("LPT1", c.second));
      EXPECT_EQ(second.IsOpen(), c.secondOpens);
      if (!c.secondOpens) {
        // Read while second still exists and only after a refusal, as a successful open need not
        // change the last error.
        EXPECT_EQ(GetLastError(), DWORD{EBUSY});
      }
    }
    // Both ports are closed by the end of the block above, so even an exclusive open must work
    // again.
    Port afterClose(OpenPort("LPT1", c.second));
    EXPECT_TRUE(afterClose.IsOpen()) << "closing must free the device";
  }
}

// The error a child process gets when it opens LPT1, 0 when it could.
int OpenErrorInAnotherProcess() {
  // The child makes an open of its own and hands the error back as its exit status, which carries
  // 8 bits, enough for EBUSY. It leaves by _exit so that it runs none of the exit handlers and
  // flushes none of the buffered output it inherited from the test.
  const pid_t child = fork();
  if (child == 0) {
    const HANDLE handle = OpenPort("LPT1");
    _exit(handle == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0);
  }
  return WaitForExit(child);
}

TEST_F(PortLayerTest, ExclusiveOpenKeepsOtherProcessesOut) {
  devices.AddFile("lp0");
  {
    Port port(OpenPort("LPT1"));
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(OpenErrorInAnotherProcess(), EBUSY);
  }
  // The same open succeeds once the parent's port is closed, which shows that the refusal came
  // from that port alone.
  EXPECT_EQ(OpenErrorInAnotherProcess(), 0);
}

TEST_F(PortLayerTest, SetCommTimeoutsAcceptsOnlyACharacterDevice) {
  PseudoTerminal terminal;
  devices.AddLink("lp0", terminal.SlavePath());
  devices.AddFile("lp1");
  ASSERT_EQ(mkfifo(devices.PathOf("lp2").c_str(), 0600), 0);
  // A FIFO needs a reader before it can be opened for writing without waiting or failing.
  // O_NONBLOCK lets this end open at once although no writer is there yet.
  const int fifoReader = open(devices.PathOf("lp2").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifoReader, 0);

  struct Case {
    const char* port;
    const char* kind;
    DWORD error;
  };
  const Case cases[] = {
      {"LPT1", "pseudo-terminal", 0}, {"LPT2", "plain file", ENOTTY}, {"LPT3", "FIFO", ENOTTY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Port port(OpenPort(c.port));
    ASSERT_TRUE(port.IsOpen());
    COMMTIMEOUTS timeouts = WriteTimeouts(3000, 3000);
    // Success must leave the last error alone, so the first case expects the 0 set here.
    SetLastError(0);
    EXPECT_EQ(SetCommTimeouts(port.Get(), &timeouts) != FALSE, c.error == 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  close(fifoReader);
}

TEST_F(PortLayerTest, CallsOnNoHandleFailAsBadHandle) {
  for (HANDLE handle : {INVALID_HANDLE_VALUE, HANDLE{nullptr}}) {
    COMMTIMEOUTS timeouts = WriteTimeouts(1, 1);
    const char byte = 0;
    // A value no result could have, so that the 0 expected below shows the failed write did set
    // the count.
    DWORD written = 99;
    SetLastError(0);
    EXPECT_FALSE(SetCommTimeouts(handle, &timeouts));
    EXPECT_EQ(GetLastError(), DWORD{EBADF});
    SetLastError(0);
    EXPECT_FALSE(WriteFile(handle, &byte, 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), DWORD{EBADF});
    EXPECT_EQ(written, 0u);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), DWORD{EBADF});
  }
}

// The limit plays no part here: 3000 ms for each of 524,288 bytes comes to about 18 days. What is
// tested is that one call goes on after partial writes until everything is delivered.
TEST_F(PortLayerTest, WriteDeliversEveryByteInOrderAcrossPartialWrites) {
  PseudoTerminal terminal;
  devices.AddLink("lp0", terminal.SlavePath());
  Port port(OpenPort("LPT1"));
  ASSERT_TRUE(port.IsOpen());
  COMMTIMEOUTS timeouts = WriteTimeouts(3000, 3000);
  ASSERT_TRUE(SetCommTimeouts(port.Get(), &timeouts));

  // Far more than the terminal holds, so the write must wait for room.
  std::string bytes(512 * 1024, '\0');
  // The period of 251 does not divide a block size such as 4096, which leaves a remainder of 80,
  // so a lost, repeated or swapped block breaks the pattern.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  // The reader must run beside the write: the terminal cannot hold all the bytes, and with nobody
  // reading the write would wait for room. The extra byte it reads is the one sent by the second
  // write.
  auto received = std::async(std::launch::async, [&] { return terminal.Read(bytes.size() + 1); });
  DWORD written = 0;
  EXPECT_TRUE(
      WriteFile(port.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  const char last = '\x7f';
  EXPECT_TRUE(WriteFile(port.Get(), &last, 1, nullptr, nullptr)) << "the count may be left out";
  // Compared inside EXPECT_TRUE, so a mismatch does not print half a megabyte twice.
  EXPECT_TRUE(received.get() == bytes + last);
}

TEST_F(PortLayerTest, RefusedWriteFailsWithTimerExpiredAtItsDeadline) {
  PseudoTerminal terminal;
  devices.AddLink("lp0", terminal.SlavePath());
  Port port(OpenPort("LPT1"));
  ASSERT_TRUE(port.IsOpen());
  // Nothing drains the terminal in this test, so it stays full for every case and no byte can be
  // taken.
  terminal.FillUntilFull();

  struct Case {
    DWORD multiplier;
    DWORD constant;
    DWORD bytes;
    milliseconds deadline;
  };
  // The cases take the constant alone, the multiplier alone and both: 40 ms x 3 bytes + 100 ms =
  // 220 ms.
  const Case cases[] = {
      {0, 150, 1, milliseconds(150)},
      {60, 0, 4, milliseconds(240)},
      {40, 100, 3, milliseconds(220)},
  };
  // As long as the largest byte count among the cases.
  const std::string data(4, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.multiplier << " ms x " << c.bytes << " bytes + " << c.constant << " ms");
    COMMTIMEOUTS timeouts = WriteTimeouts(c.multiplier, c.constant);
    ASSERT_TRUE(SetCommTimeouts(port.Get(), &timeouts));
    DWORD written = 99;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(WriteFile(port.Get(), data.data(), c.bytes, &written, nullptr));
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(GetLastError(), DWORD{ETIME});
    EXPECT_EQ(written, 0u);
    EXPECT_GE(elapsed, c.deadline) << "gave up before the deadline";
    // The two seconds allow for a busy machine; the lower bound has no such slack, as giving up
    // early is wrong on any machine.
    EXPECT_LT(elapsed, c.deadline + std::chrono::seconds(2)) << "kept waiting past the deadline";
  }
}

TEST_F(PortLayerTest, WriteWithoutDeadlineWaitsUntilTheDeviceTakesIt) {
  PseudoTerminal terminal;
  devices.AddLink("lp0", terminal.SlavePath());
  struct Case {
    const char* what;
    COMMTIMEOUTS timeouts;
    DWORD bytes;
  };
  // Write totals of zero mean no limit at all. The largest totals give 0xFFFFFFFF x 4096 +
  // 0xFFFFFFFF, about 1.76e13 ms: too much for 32 bits, and in nanoseconds too much for a signed
  // 64-bit count, so a sum that wraps could end the wait at once.
  const Case cases[] = {
      {"write totals zero", {0xFFFFFFFF, 3000, 3000, 0, 0}, 1},
      // Centuries: as good as no limit, and more than the clock can add.
      {"largest totals", WriteTimeouts(0xFFFFFFFF, 0xFFFFFFFF), 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Port port(OpenPort("LPT1"));
    ASSERT_TRUE(port.IsOpen());
    COMMTIMEOUTS timeouts = c.timeouts;
    ASSERT_TRUE(SetCommTimeouts(port.Get(), &timeouts));
    // Filled again for each case, because the case before drained the terminal.
    terminal.FillUntilFull();

    const char marker = 'Z';
    // The marker comes last, so once DrainUntil has seen it the whole write has gone through.
    const std::string data = std::string(c.bytes - 1, 'w') + marker;
    DWORD written = 0;
    // Written from another thread, since the call is meant to block until this one drains the
    // terminal.
    auto writing = std::async(std::launch::async, [&] {
      return WriteFile(port.Get(), data.data(), c.bytes, &written, nullptr);
    });
    EXPECT_EQ(writing.wait_for(milliseconds(200)), std::future_status::timeout)
        << "returned while the device was still full";
    // Must come before writing.get(), which would otherwise wait for a write that cannot end.
    EXPECT_TRUE(terminal.DrainUntil(marker));
    EXPECT_TRUE(writing.get());
    EXPECT_EQ(written, c.bytes);
  }
}

// SIGPIPE ignored while this lives, as the program ignores it.
class SigpipeIgnored {
 public:
  // The former action is kept in saved for the destructor to put back, so other tests run with the
  // signal as it was.
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &saved, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction saved {};
};

// Both FIFO kinds have a reader while the port is being opened; they differ in what Refuse does
// afterwards. A plain file takes every write.
enum class Node { FullFifo, FifoWithoutReader, PlainFile, FullTerminal };

// The device lp0 as a node of the given kind, removed again afterwards.
class DeviceNode {
 public:
  // Only makes the node, still able to take an open. The refusing state is left to Refuse, since a
  // FIFO without a reader could not be opened for writing in the first place.
  DeviceNode(TempDeviceFolder& devices, Node kind) : devices(devices), kind(kind) {
    if (kind == Node::FullFifo || kind == Node::FifoWithoutReader)
      fifo = std::make_unique<Fifo>(devices.PathOf("lp0"));
    if (kind == Node::PlainFile) devices.AddFile("lp0");
    if (kind == Node::FullTerminal) {
      terminal = std::make_unique<PseudoTerminal>();
      devices.AddLink("lp0", terminal->SlavePath());
    }
  }
  // Frees the name lp0 for the next case. For the terminal this removes the link and not the
  // device it leads to.
  ~DeviceNode() { std::filesystem::remove(devices.PathOf("lp0")); }
  DeviceNode(const DeviceNode&) = delete;
  DeviceNode& operator=(const DeviceNode&) = delete;

  // Once the port is open: leaves no room, or takes the reader away.
  void Refuse() {
    // A plain file matches none of these and goes on taking writes.
    if (kind == Node::FullFifo) fifo->FillUntilFull();
    if (kind == Node::FifoWithoutReader) fifo->CloseReader();
    if (kind == Node::FullTerminal) terminal->FillUntilFull();
  }

  // Lets a write that waits for room go on.
  void MakeRoom(char last) {
    if (fifo) fifo->Drain();
    if (terminal) terminal->DrainUntil(last);
  }

 private:
  TempDeviceFolder& devices;
  Node kind;
  // At most one of fifo and terminal is set, and neither for a plain file, so MakeRoom tests the
  // pointers.
  std::unique_ptr<Fifo> fifo;
  std::unique_ptr<PseudoTerminal> terminal;
};

// Whatever the node behind the port, a write ends within the port's write
// time-out: a node that took no time-outs never makes it wait.
TEST_F(PortLayerTest, NoWriteOutlastsThePortTimeoutWhateverTheNode) {
  // With the default action, writing to a FIFO without a reader would end the whole test process
  // instead of failing with EPIPE.
  SigpipeIgnored asInTheProgram;
  struct Case {
    const char* what;
    Node node;
    bool setTimeouts;
    DWORD error;
  };
  // Where the time-outs were refused or never set, a full node must answer EAGAIN at once and not
  // wait for room.
  const Case cases[] = {
      {"full FIFO, time-outs refused", Node::FullFifo, true, EAGAIN},
      {"full FIFO, no time-outs", Node::FullFifo, false, EAGAIN},
      {"FIFO without reader, time-outs refused", Node::FifoWithoutReader, true, EPIPE},
      {"FIFO without reader, no time-outs", Node::FifoWithoutReader, false, EPIPE},
      {"plain file, time-outs refused", Node::PlainFile, true, 0},
      {"plain file, no time-outs", Node::PlainFile, false, 0},
      {"full terminal, no time-outs", Node::FullTerminal, false, EAGAIN},
  };
  // What the port's open gives every device: 3 s per byte plus 3 s.
  const COMMTIMEOUTS portTimeouts = WriteTimeouts(3000, 3000);
  // The limit for the single byte written below: 3000 ms x 1 + 3000 ms.
  const milliseconds oneByteTimeout(3000 + 3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceNode node(devices, c.node);
    Port port(OpenPort("LPT1"));
    ASSERT_TRUE(port.IsOpen());
    if (c.setTimeouts) {
      COMMTIMEOUTS timeouts = portTimeouts;
      EXPECT_FALSE(SetCommTimeouts(port.Get(), &timeouts));
    }
    // Has to follow the open, which needs a node that still accepts a writer.
    node.Refuse();

    const char byte = 'B';
    DWORD written = 99;
    DWORD error = 0;
    auto writing = std::async(std::launch::async, [&] {
      const BOOL ok = WriteFile(port.Get(), &byte, 1, &written, nullptr);
      error = ok ? 0 : GetLastError();  // the last error belongs to this thread
      return ok;
    });
    if (writing.wait_for(oneByteTimeout) == std::future_status::timeout) {
      ADD_FAILURE() << "the write outlasted the port's time-out";
      // Lets the stuck write finish; otherwise writing.get() below would hang the test instead of
      // reporting the failure.
      node.MakeRoom(byte);
    }
    // Comes before the checks on error and written: get() waits for the other thread, and only
    // then are its results complete.
    EXPECT_EQ(writing.get() != FALSE, c.error == 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(written, c.error == 0 ? 1u : 0u);
    if (c.node == Node::PlainFile) {
      EXPECT_EQ(devices.ContentsOf("lp0"), "B");
    }
  }
}

TEST(LastErrorTest, EachThreadKeepsItsOwn) {
  SetLastError(ENOENT);
  // Starts at a value the thread cannot find, so the ERROR_SUCCESS expected below proves that it
  // ran and read its own error.
  DWORD seenByOtherThread = 99;
  std::thread other([&] {
    seenByOtherThread = GetLastError();
    SetLastError(EBUSY);
  });
  other.join();
  EXPECT_EQ(seenByOtherThread, DWORD{ERROR_SUCCESS});
  EXPECT_EQ(GetLastError(), DWORD{ENOENT});
}

constexpr DWORD kAllocatedSystemText =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;

// FormatMessageA as the port operations call it: its result and the text it
// allocated, released again.
std::pair<DWORD, std::string> AllocatedText(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores the address of its own buffer here, which
  // is why the pointer's address is passed as if it were the text. It stays null when nothing is
  // allocated.
  LPSTR text = nullptr;
  const DWORD length = FormatMessageA(kAllocatedSystemText, nullptr, code, LANG_USER_DEFAULT,
                                      reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string copy = text ? text : "(nothing allocated)";
  // LocalFree returns null on success, and it must do so for a null pointer too, as AllocatedText
  // also serves codes without a text.
  EXPECT_EQ(LocalFree(text), nullptr);
  return {length, copy};
}

TEST(ErrorTextTest, IsTheSystemTextWithItsLineBreak) {
  MessageLanguage untranslated("");
  const std::map<DWORD, std::string> texts = {
      {ENOENT, "No such file or directory\n"},
      {EBUSY, "Device or resource busy\n"},
      {ENOTTY, "Inappropriate ioctl for device\n"},
      {ETIME, "Timer expired\n"},
  };
  for (const auto& [code, text] : texts) {
    // The length counts the line break but not the terminating zero: 26 for ENOENT.
    EXPECT_EQ(AllocatedText(code), std::make_pair(static_cast<DWORD>(text.size()), text));
  }
}

TEST(ErrorTextTest, SpeaksTheUserLanguage) {
  MessageLanguage german("de");
  // The skip leaves the test here, so the German text is compared only where it can be had.
  if (!german.Ready()) GTEST_SKIP() << "German messages are not installed";
  EXPECT_EQ(AllocatedText(ENOENT).second, "Datei oder Verzeichnis nicht gefunden\n");
}

TEST(ErrorTextTest, UnknownCodeFailsAndAllocatesNothing) {
  // The last two codes are beyond the range of a signed 32-bit int and would turn negative as an
  // errno value; they must be refused like any other unknown code.
  for (DWORD code : {DWORD{1000}, DWORD{0x7FFFFFFF}, DWORD{0x80000000}, DWORD{0xFFFFFFFF}}) {
    SCOPED_TRACE(code);
    SetLastError(0);
    EXPECT_EQ(AllocatedText(code), std::make_pair(DWORD{0}, std::string("(nothing allocated)")));
    EXPECT_EQ(GetLastError(), DWORD{EINVAL});
  }
}

TEST(ErrorTextTest, FillsACallerBufferOnlyWhenTheTextFits) {
  MessageLanguage untranslated("");
  const std::string text = "Device or resource busy\n";
  struct Case {
    DWORD size;
    DWORD result;
    std::string contents;
    DWORD error;
  };
  // The text has 24 characters and needs a 25th place for its terminating zero. A size of 25 is
  // just enough; 24 fails with ERANGE and must leave the buffer as it was, not cut the text short.
  const Case cases[] = {
      {static_cast<DWORD>(text.size() + 1), static_cast<DWORD>(text.size()), text, 0},
      {static_cast<DWORD>(text.size()), 0, "untouched", ERANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Larger than either size passed, so a call that ignored its limit would show in the contents
    // and not write past the array.
    char buffer[64] = "untouched";
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             EBUSY, LANG_USER_DEFAULT, buffer, c.size, nullptr),
              c.result);
    EXPECT_EQ(buffer, c.contents);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(ErrorTextTest, RefusesRequestsItCannotServe) {
  struct Case {
    const char* what;
    DWORD flags;
    DWORD language;
  };
  const Case cases[] = {
      {"text from a string", FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
       LANG_USER_DEFAULT},
      {"system and module", kAllocatedSystemText | FORMAT_MESSAGE_FROM_HMODULE, LANG_USER_DEFAULT},
      {"a chosen language", kAllocatedSystemText, 0x0407},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LPSTR text = nullptr;
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(c.flags, "%1", ENOENT, c.language, reinterpret_cast<LPSTR>(&text), 0,
                             nullptr),
              0u);
    // A refused request allocates nothing, so there is no buffer to release.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(GetLastError(), DWORD{EINVAL});
  }
}

}  // namespace
