// The port devices: "LPT1".."LPT9" are the kernel's line-printer devices
// lp0..lp8. The lp driver's blocking write can wait for ever with nothing
// attached, so devices are opened non-blocking and the write time-outs are
// kept here.
#include <fcntl.h>
#include <linux/lp.h>
#include <linux/major.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/posix/Devices.h"
#include "platform/posix/Errors.h"
#include "platform/posix/FileDescriptor.h"
#include "platform/posix/PortHolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct DeviceHandle {
  FileDescriptor fd;
  bool hasTimeouts = false;
  COMMTIMEOUTS timeouts{};
  // The lp driver's abort flag as it was before this handle set it, so that
  // the printer goes back to other programs as it was found.
  std::optional<bool> printerAbortBefore{};
  // For a printer device, the parallel port it prints through ("parport0").
  std::string parallelPort{};
};

std::string& DeviceFolder() {
  static std::string folder = "/dev";
  return folder;
}

std::atomic<unsigned long> deviceCalls{0};

void CountCall() { deviceCalls.fetch_add(1, std::memory_order_relaxed); }

DeviceHandle* DeviceOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<DeviceHandle*>(handle);
}

// 0..8 for "LPT1".."LPT9" in any case; nothing for every other name, so no
// other text ever becomes a path.
std::optional<int> PortIndex(LPCSTR name) {
  const std::optional<int> number = name ? PortNumberIn(name, "LPT", 1) : std::nullopt;
  if (!number || *number == 0) return std::nullopt;
  return *number - 1;
}

int OpenForWriting(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Share mode 0 keeps every other opener out, in this process or another;
// openers that share allow each other. Returns 0 or the error.
int LockForShareMode(int fd, DWORD shareMode) {
  int result;
  do {
    result = flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return 0;
  return errno == EWOULDBLOCK ? EBUSY : errno;
}

// The parallel port ("parport0") that a printer device prints through, as the
// ppdev driver names it beside the printer in sysfs. Empty for any other
// device, and when ppdev is not loaded: then no program can hold the port.
std::string ParallelPortOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode) ||
      major(status.st_rdev) != LP_MAJOR)
    return {};
  const std::string ppdevFolder = "/sys/dev/char/" + std::to_string(major(status.st_rdev)) + ":" +
                                  std::to_string(minor(status.st_rdev)) + "/device/ppdev";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ppdevFolder, error))
    return entry.path().filename().string();
  return {};
}

// The printer driver. It waits for a port that another driver (such as a
// program through ppdev) holds inside open(), write() and close() with no
// time limit; a signal does not end that wait cleanly (lp goes on without the
// port), and the kernel's hand-over to a waiter can lock up on a port with an
// interrupt. So lp is asked only for a port that no other driver holds.
constexpr std::string_view kPrinterDriver = "lp";

// Past this many milliseconds (a century), a write time-out is as good as
// none, and the clock arithmetic stays clear of overflow.
constexpr std::uint64_t kLongestDeadlineMs = 100ull * 365 * 24 * 60 * 60 * 1000;

// When a write of byteCount bytes started at start must give up, or nothing
// when it may wait as long as the device takes.
std::optional<Clock::time_point> WriteDeadline(const DeviceHandle& device, DWORD byteCount,
                                               Clock::time_point start) {
  if (!device.hasTimeouts) return std::nullopt;
  const std::uint64_t totalMs =
      std::uint64_t{device.timeouts.WriteTotalTimeoutMultiplier} * byteCount +
      device.timeouts.WriteTotalTimeoutConstant;
  if (totalMs == 0 || totalMs > kLongestDeadlineMs) return std::nullopt;
  return start + milliseconds(totalMs);
}

// Waits until a device that refused a write may take more. The lp driver has
// no real poll support: it may report ready while it still refuses, so a
// refusal right after "ready" pauses briefly instead of spinning.
class WriteWaiter {
 public:
  WriteWaiter(int fd, bool mayWait, std::optional<Clock::time_point> deadline)
      : fd(fd), mayWait(mayWait), deadline(deadline) {}

  // 0 once no other driver holds the parallel port, else EBUSY.
  int WaitWhileHeld(const std::string& parallelPort) const {
    const std::optional<Clock::time_point> until = mayWait ? deadline : Clock::now();
    return WaitForFreePort(parallelPort, until, kPrinterDriver) ? 0 : EBUSY;
  }

  // 0 when another write is worth trying, else the error to fail with.
  int Wait() {
    if (!mayWait) return EAGAIN;
    if (deadline && Clock::now() >= *deadline) return ETIME;
    if (reportedReady) {
      reportedReady = false;
      std::this_thread::sleep_for(milliseconds(1));
      return 0;
    }
    pollfd request{fd, POLLOUT, 0};
    const int ready = poll(&request, 1, PollTimeout());
    if (ready < 0 && errno != EINTR) return errno;
    reportedReady = ready > 0;
    return 0;
  }

 private:
  int PollTimeout() const {
    if (!deadline) return -1;
    const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
    return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX));
  }

  int fd;
  bool mayWait;
  std::optional<Clock::time_point> deadline;
  bool reportedReady = false;
};

// Writes all of bytes, waiting while the device refuses; 0 or the error.
int WriteAll(int fd, const char* bytes, DWORD count, WriteWaiter& waiter, DWORD& written) {
  while (written < count) {
    const ssize_t result = write(fd, bytes + written, count - written);
    if (result > 0) {
      written += static_cast<DWORD>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (const int error = waiter.Wait()) return error;
  }
  return 0;
}

// On a printer reporting an error (paper out, offline, fault), the lp driver
// sleeps its own 10 s inside write(), even for a non-blocking descriptor,
// before it fails. With its abort flag set it fails at once with what the
// printer reports (ENOSPC, EIO), so a write keeps to the handle's deadline.
// 0 or the error.
int SetUpPrinterDriver(DeviceHandle& device, const struct stat& status) {
  if (major(status.st_rdev) != LP_MAJOR || device.printerAbortBefore) return 0;
  int flags = 0;
  if (ioctl(device.fd.Get(), LPGETFLAGS, &flags) != 0) return errno;
  if (ioctl(device.fd.Get(), LPABORT, 1) != 0) return errno;
  device.printerAbortBefore = (flags & LP_ABORT) != 0;
  return 0;
}

void RestorePrinterDriver(const DeviceHandle& device) {
  if (device.printerAbortBefore == false) ioctl(device.fd.Get(), LPABORT, 0);
}

}  // namespace

void SetDeviceFolderForTests(const char* folder) { DeviceFolder() = folder ? folder : "/dev"; }

unsigned long DeviceCallsForTests() { return deviceCalls.load(std::memory_order_relaxed); }

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD, HANDLE) {
  CountCall();
  const std::optional<int> port = PortIndex(lpFileName);
  if (!port) return FailWith(ENOENT, INVALID_HANDLE_VALUE);
  if (dwDesiredAccess != GENERIC_WRITE || dwCreationDisposition != OPEN_EXISTING)
    return FailWith(EINVAL, INVALID_HANDLE_VALUE);

  const std::string path = DeviceFolder() + "/lp" + std::to_string(*port);
  std::string parallelPort = ParallelPortOf(path);
  if (HeldByAnotherDriver(parallelPort, kPrinterDriver))
    return FailWith(EBUSY, INVALID_HANDLE_VALUE);
  FileDescriptor fd(OpenForWriting(path));
  if (!fd.IsOpen()) return FailWith(errno, INVALID_HANDLE_VALUE);
  if (const int error = LockForShareMode(fd.Get(), dwShareMode))
    return FailWith(error, INVALID_HANDLE_VALUE);
  DeviceHandle* device = new (std::nothrow) DeviceHandle{std::move(fd)};
  if (!device) return FailWith(ENOMEM, INVALID_HANDLE_VALUE);
  device->parallelPort = std::move(parallelPort);
  return device;
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  CountCall();
  DeviceHandle* device = DeviceOf(hFile);
  if (!device) return FailWith(EBADF, FALSE);
  if (!lpCommTimeouts) return FailWith(EINVAL, FALSE);
  struct stat status;
  if (fstat(device->fd.Get(), &status) != 0) return FailWith(errno, FALSE);
  // Only devices have time-outs; a disk file refuses them.
  if (!S_ISCHR(status.st_mode)) return FailWith(ENOTTY, FALSE);
  if (const int error = SetUpPrinterDriver(*device, status)) return FailWith(error, FALSE);
  device->timeouts = *lpCommTimeouts;
  device->hasTimeouts = true;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  CountCall();
  const Clock::time_point start = Clock::now();
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  DeviceHandle* device = DeviceOf(hFile);
  if (!device) return FailWith(EBADF, FALSE);
  if (lpOverlapped) return FailWith(EINVAL, FALSE);

  // Only time-outs allow a wait: a FIFO or a file refused them, and a full
  // FIFO would otherwise hold the caller for ever, so such a handle is
  // written once and fails at once when the node would block.
  WriteWaiter waiter(device->fd.Get(), device->hasTimeouts,
                     WriteDeadline(*device, nNumberOfBytesToWrite, start));
  if (const int error = waiter.WaitWhileHeld(device->parallelPort)) return FailWith(error, FALSE);
  DWORD written = 0;
  const int error = WriteAll(device->fd.Get(), static_cast<const char*>(lpBuffer),
                             nNumberOfBytesToWrite, waiter, written);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
  return error ? FailWith(error, FALSE) : TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  CountCall();
  DeviceHandle* device = DeviceOf(hObject);
  if (!device) return FailWith(EBADF, FALSE);
  RestorePrinterDriver(*device);
  int error = 0;
  if (HeldByAnotherDriver(device->parallelPort, kPrinterDriver)) {
    // lp takes the port to close a printer device: close it once the port is
    // free, off the caller's thread.
    std::thread([fd = std::move(device->fd), port = device->parallelPort]() mutable {
      WaitForFreePort(port, std::nullopt, kPrinterDriver);
      fd.Close();
    }).detach();
  } else {
    error = device->fd.Close();
  }
  delete device;
  return error ? FailWith(error, FALSE) : TRUE;
}
