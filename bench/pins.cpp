// The Pins window's costs on the kernel's ppdev driver, run inside the test
// machine (tests/vm/run-in-vm build/bench_pins): a data write through the
// port unit against a bare ioctl(PPWDATA), the processor time that status
// polling takes while the window is shown, as a share of one core, and how
// long a status line's change takes to show.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "bench/Offscreen.h"
#include "bench/Ratios.h"
#include "forms/FormPins.h"

namespace {

constexpr char DataPort[] = "parport0";
constexpr char StatusPort[] = "parport1";

void BM_WriteDataThroughPortUnit(benchmark::State& state) {
  CPpdevPort port;
  if (port.Open(DataPort) != 0)
    return state.SkipWithError("no parport0: run it in the test machine");
  std::uint8_t value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(port.WriteData(value++));
}
BENCHMARK(BM_WriteDataThroughPortUnit);

void BM_WriteDataRawIoctl(benchmark::State& state) {
  const int fd = open("/dev/parport0", O_RDWR | O_CLOEXEC);
  if (fd < 0 || ioctl(fd, PPCLAIM) != 0) {
    if (fd >= 0) close(fd);
    return state.SkipWithError("no parport0: run it in the test machine");
  }
  unsigned char value = 0;
  for (auto _ : state) {
    ++value;
    benchmark::DoNotOptimize(ioctl(fd, PPWDATA, &value));
  }
  ioctl(fd, PPRELEASE);
  close(fd);
}
BENCHMARK(BM_WriteDataRawIoctl);

double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum class Shown { Polling, PollingSettled, Idle, IdleWithBareTimer };

// The share of a core each way of showing the window took.
std::map<Shown, double> corePercent;

// The window shown for 10 s with the status port open (polling), just
// opened or after the live view's first minute (it rolls once a second until
// a minute of unchanged levels fills it), or closed (idle), or closed beside
// an empty 20 ms timer (what the emulated machine charges for waking the
// event loop alone); reports the process's processor time in that span as a
// percentage of one core.
void ShowForTenSeconds(benchmark::State& state, Shown shown) {
  TfrmPins form(nullptr);
  form.show();
  QTimer bareTimer;
  if (shown == Shown::IdleWithBareTimer) bareTimer.start(20);
  if (shown == Shown::Polling || shown == Shown::PollingSettled) {
    form.cmbPort->setCurrentIndex(form.cmbPort->findText(StatusPort));
    form.btnOpenClick(form.btnOpen);
    if (!form.Session().IsOpen())
      return state.SkipWithError("no parport1: run it in the test machine");
  }
  if (shown == Shown::PollingSettled) {
    QEventLoop minute;
    QTimer::singleShot(61000, &minute, &QEventLoop::quit);
    minute.exec();
  }
  QCoreApplication::processEvents();
  for (auto _ : state) {
    const double cpuBefore = ProcessSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    state.counters["core_percent"] = 100.0 * (ProcessSeconds() - cpuBefore) / wall.count();
    corePercent[shown] = state.counters["core_percent"];
  }
}

void BM_StatusPollingShown(benchmark::State& state) { ShowForTenSeconds(state, Shown::Polling); }
BENCHMARK(BM_StatusPollingShown)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

void BM_StatusPollingShownSettled(benchmark::State& state) {
  ShowForTenSeconds(state, Shown::PollingSettled);
}
BENCHMARK(BM_StatusPollingShownSettled)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

void BM_WindowShownIdle(benchmark::State& state) { ShowForTenSeconds(state, Shown::Idle); }
BENCHMARK(BM_WindowShownIdle)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

void BM_WindowShownWithBareTimer(benchmark::State& state) {
  ShowForTenSeconds(state, Shown::IdleWithBareTimer);
}
BENCHMARK(BM_WindowShownWithBareTimer)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// LPT2's status register reads back what is written to I/O port 0xe9 (QEMU's
// pc-testdev): BUSY is flipped there 40 times, a quarter of a second apart as
// a switch flipped by hand, each time waiting for the window's BUSY lamp to
// follow (with the repaint the same pass of the event loop makes); reports
// the median and the longest wait.
void BM_StatusChangeShown(benchmark::State& state) {
  constexpr off_t StatusPlayer = 0xe9;
  constexpr unsigned char Ready = 0xd8, Busy = 0x58;
  const int ports = open("/dev/port", O_WRONLY | O_CLOEXEC);
  if (ports < 0) return state.SkipWithError("no /dev/port: run it in the test machine");
  TfrmPins form(nullptr);
  form.show();
  (void)!pwrite(ports, &Ready, 1, StatusPlayer);
  form.cmbPort->setCurrentIndex(form.cmbPort->findText(StatusPort));
  form.btnOpenClick(form.btnOpen);
  if (!form.Session().IsOpen()) {
    close(ports);
    return state.SkipWithError("no parport1: run it in the test machine");
  }
  const auto settle = [](int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
  };
  settle(1000);  // the first paint of the window is not what is measured
  std::vector<double> waits;
  for (auto _ : state) {
    for (int flip = 0; flip < 40; ++flip) {
      const bool busy = flip % 2 == 0;
      const auto start = std::chrono::steady_clock::now();
      (void)!pwrite(ports, busy ? &Busy : &Ready, 1, StatusPlayer);
      while (form.chbBusy->isChecked() != busy &&
             std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
      const std::chrono::duration<double, std::milli> waited =
          std::chrono::steady_clock::now() - start;
      waits.push_back(waited.count());
      settle(250);
    }
  }
  close(ports);
  std::sort(waits.begin(), waits.end());
  state.counters["median_ms"] = waits[waits.size() / 2];
  state.counters["worst_ms"] = waits.back();
}
BENCHMARK(BM_StatusChangeShown)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

void BM_ReadStatus(benchmark::State& state) {
  CPpdevPort port;
  if (port.Open(StatusPort) != 0)
    return state.SkipWithError("no parport1: run it in the test machine");
  std::uint8_t status = 0;
  for (auto _ : state) benchmark::DoNotOptimize(port.ReadStatus(status));
}
BENCHMARK(BM_ReadStatus)->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
  UseQuietOffscreenPlatform();
  QApplication application(argc, argv);
  const int result = RunAndPrintRatios(argc, argv,
                                       {{"WriteData(port unit)/ioctl(PPWDATA)",
                                         "BM_WriteDataThroughPortUnit", "BM_WriteDataRawIoctl"}});
  const double bareTimer = corePercent[Shown::IdleWithBareTimer];
  if (corePercent.count(Shown::Polling) && bareTimer > 0)
    std::printf(
        "polling with the window shown/the window idle beside an empty 20 ms timer "
        "ratio: %.2f just opened, %.2f after the live view's first minute\n",
        corePercent[Shown::Polling] / bareTimer, corePercent[Shown::PollingSettled] / bareTimer);
  return result;
}
