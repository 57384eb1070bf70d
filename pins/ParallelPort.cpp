#include "pins/ParallelPort.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/posix/PortHolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// "parport<n>" gives n, with up to four digits.
std::optional<int> PortNumber(const std::string& name) { return PortNumberIn(name, "parport", 4); }

timespec AsTimespec(std::chrono::nanoseconds duration) {
  return {static_cast<time_t>(duration.count() / 1000000000),
          static_cast<long>(duration.count() % 1000000000)};
}

void WakeOnly(int) {}

// The kernel waits for a port that someone else holds until it is free or a
// signal arrives. This signal ends that wait and does nothing else; without
// SA_RESTART the interrupted call returns EINTR instead of waiting again.
int WakeSignal() {
  static const int signal = [] {
    struct sigaction action {};
    action.sa_handler = WakeOnly;
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMIN, &action, nullptr);
    return SIGRTMIN;
  }();
  return signal;
}

// Signals the calling thread from the deadline on, and again every few
// milliseconds after it: a signal that arrives just before the thread goes to
// sleep in the kernel would otherwise be lost.
class WakeTimer {
 public:
  WakeTimer(Clock::duration limit) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = gettid();  // sigev_notify_thread_id
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
      error = errno;
      return;
    }
    itimerspec when{};
    when.it_value = AsTimespec(limit);
    when.it_interval = AsTimespec(std::chrono::milliseconds(5));
    timer_settime(timer, 0, &when, nullptr);
  }
  ~WakeTimer() {
    if (!error) timer_delete(timer);
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  int Error() const { return error; }

 private:
  timer_t timer{};
  int error = 0;
};

// Claims the port, giving up with EBUSY at deadline. Other signals that
// interrupt the kernel's wait before then do not end it.
int ClaimBy(int fd, const std::string& name, Clock::time_point deadline) {
  if (!WaitForFreePort(name, deadline)) return EBUSY;
  // Should another take it in the moment since, the kernel waits up to deadline.
  WakeTimer timer(std::max(deadline - Clock::now(), Clock::duration(std::chrono::milliseconds(1))));
  if (timer.Error()) return timer.Error();
  while (ioctl(fd, PPCLAIM) != 0) {
    if (errno != EINTR) return errno;
    if (Clock::now() >= deadline) return EBUSY;
  }
  return 0;
}

}  // namespace

CPpdevPort::CPpdevPort(std::string deviceFolder) : folder(std::move(deviceFolder)) {}

CPpdevPort::~CPpdevPort() { Close(); }

std::vector<std::string> CPpdevPort::PortNames() const {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (const std::optional<int> number = PortNumber(name)) found.emplace_back(*number, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [number, name] : found) names.push_back(std::move(name));
  return names;
}

int CPpdevPort::Open(const std::string& name) {
  Close();
  if (!PortNumber(name)) return ENOENT;
  const int opened = open(DevicePath(name).c_str(), O_RDWR | O_CLOEXEC);
  if (opened < 0) return errno;
  if (const int error = ClaimBy(opened, name, Clock::now() + ClaimTimeLimit)) {
    close(opened);
    return error;
  }
  fd = opened;
  return 0;
}

void CPpdevPort::Close() {
  if (fd < 0) return;
  ioctl(fd, PPRELEASE);
  close(fd);
  fd = -1;
}

int CPpdevPort::Call(unsigned long request, std::uint8_t* value) {
  if (fd < 0) return EBADF;
  return ioctl(fd, request, value) == 0 ? 0 : errno;
}

int CPpdevPort::ReadData(std::uint8_t& value) { return Call(PPRDATA, &value); }
int CPpdevPort::WriteData(std::uint8_t value) { return Call(PPWDATA, &value); }
int CPpdevPort::ReadControl(std::uint8_t& value) { return Call(PPRCONTROL, &value); }
int CPpdevPort::ReadStatus(std::uint8_t& value) { return Call(PPRSTATUS, &value); }

int CPpdevPort::WriteControl(std::uint8_t value) {
  // Only the four control lines: bit 5 would turn the data lines around into
  // inputs, bit 4 belongs to the driver's interrupt handling.
  constexpr std::uint8_t lines = PARPORT_CONTROL_STROBE | PARPORT_CONTROL_AUTOFD |
                                 PARPORT_CONTROL_INIT | PARPORT_CONTROL_SELECT;
  value &= lines;
  return Call(PPWCONTROL, &value);
}

int CPpdevPort::SetDataPinsAsInputs(bool inputs) {
  if (fd < 0) return EBADF;
  int reverse = inputs ? 1 : 0;
  return ioctl(fd, PPDATADIR, &reverse) == 0 ? 0 : errno;
}

int ReadRegisters(CParallelPort& port, PortRegisters& registers) {
  if (const int error = port.ReadData(registers.data)) return error;
  if (const int error = port.ReadControl(registers.control)) return error;
  return port.ReadStatus(registers.status);
}
