// The cost of the device layer on the one hot call: a 1-byte WriteFile to a
// pseudo-terminal through the layer against a raw write(2) on the same device,
// in the same run, while a thread drains the other side.
//   build/bench_port        prints both timings and "WriteFile/write(2) ratio: N"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/Ratios.h"
#include "forms/FormMain.h"
#include "platform/win32.h"
#include "tests/support/TestDevices.h"

namespace {

// A raw-mode pseudo-terminal standing in for the port device "LPT1" in a
// temporary device folder; a thread reads away everything written to it.
class DrainedDevice {
 public:
  DrainedDevice() {
    devices.AddLink("lp0", terminal.SlavePath());
    rawFd = open(terminal.SlavePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) {
      std::perror("open the pseudo-terminal");
      std::exit(1);
    }
    drainer = std::thread([this] { Drain(); });
  }

  ~DrainedDevice() {
    stop = true;
    drainer.join();
    close(rawFd);
  }

  int RawFd() const { return rawFd; }

 private:
  void Drain() {
    while (!stop) terminal.ReadSome();
  }

  TempDeviceFolder devices;
  PseudoTerminal terminal;
  int rawFd = -1;
  std::atomic<bool> stop{false};
  std::thread drainer;
};

HANDLE OpenPortAsTheProgramDoes() {
  const HANDLE port = CreateFileA("LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  COMMTIMEOUTS timeouts = PortTimeouts();
  if (port == INVALID_HANDLE_VALUE || !SetCommTimeouts(port, &timeouts)) {
    std::fprintf(stderr, "cannot open the port device: error %u\n", GetLastError());
    std::exit(1);
  }
  return port;
}

void WriteFileOneByte(benchmark::State& state, HANDLE port) {
  const BYTE value = 0x81;
  DWORD written;
  for (auto _ : state)
    if (!WriteFile(port, &value, 1, &written, nullptr)) state.SkipWithError("WriteFile failed");
}

void RawWriteOneByte(benchmark::State& state, int fd) {
  const BYTE value = 0x81;
  for (auto _ : state)
    if (write(fd, &value, 1) != 1) state.SkipWithError("write(2) failed");
}

}  // namespace

int main(int argc, char** argv) {
  DrainedDevice device;
  const HANDLE port = OpenPortAsTheProgramDoes();
  benchmark::RegisterBenchmark("WriteFile", WriteFileOneByte, port);
  benchmark::RegisterBenchmark("write(2)", RawWriteOneByte, device.RawFd());
  const int result =
      RunAndPrintRatios(argc, argv, {{"WriteFile/write(2)", "WriteFile", "write(2)"}});
  CloseHandle(port);
  return result;
}
