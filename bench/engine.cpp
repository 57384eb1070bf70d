// The port worker's figures on the kernel's ppdev driver, run inside the test
// machine (tests/vm/run-in-vm build/bench_engine), each beside a bare
// baseline in the same guest:
//  - the recorder's read rate against a bare PPRSTATUS loop (target >= 0.9x);
//  - memory per kept change: resident memory the recorder grows by, per
//    change, for a million changes and at the bound (target <= 16 bytes);
//  - pulse width error (median and worst of 100) at 1, 5 and 100 ms, and the
//    largest step error of sequences, against two bare PPWDATA writes around
//    a clock_nanosleep to the same deadlines (target <= 1.2x that error plus
//    one write).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pins/MonotonicClock.h"
#include "pins/PortWorker.h"
#include "tests/support/WorkerEvents.h"

namespace {

constexpr char DataPort[] = "parport0";
constexpr char StatusPort[] = "parport1";
constexpr int Pulses = 100;
constexpr std::chrono::milliseconds RateSpan{250};
constexpr int SequenceSteps = 100;
constexpr std::int64_t SequenceStep = 5'000'000;

// Each figure of the last run of each benchmark, by "name/counter".
std::map<std::string, double> figures;

void Keep(benchmark::State& state, const std::string& figure, const std::string& counter,
          double value) {
  state.counters[counter] = value;
  figures[figure + "/" + counter] = value;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::int64_t Middle(std::int64_t before, std::int64_t after) { return (before + after) / 2; }

// A port claimed through ppdev alone, for the baselines.
class BarePort {
 public:
  explicit BarePort(const char* name) : fd(open((std::string("/dev/") + name).c_str(), O_RDWR)) {
    if (fd >= 0 && ioctl(fd, PPCLAIM) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~BarePort() {
    if (fd < 0) return;
    ioctl(fd, PPRELEASE);
    close(fd);
  }
  bool Ok() const { return fd >= 0; }
  unsigned char Status() {
    unsigned char value = 0;
    ioctl(fd, PPRSTATUS, &value);
    return value;
  }

 private:
  int fd;
};

// A worker over an open port, with the events it tells.
struct Worker {
  explicit Worker(CParallelPort& port) : worker(port, Registers(port), events.Sink()) {}
  static PortRegisters Registers(CParallelPort& port) {
    PortRegisters registers;
    ReadRegisters(port, registers);
    return registers;
  }
  template <typename Result>
  Result Finished() {
    return events.Next<Result>().value_or(Result{});
  }

  WorkerEvents events;
  CPortWorker worker;
};

double RecorderReadRate() {
  CPpdevPort port;
  if (port.Open(StatusPort) != 0) return 0;
  Worker worker(port);
  RecordSettings settings;
  settings.length = RateSpan;
  worker.worker.StartRecording(settings, StatusPort);
  return ReadRate(worker.Finished<Recording>());
}

double BareReadRate() {
  BarePort port(StatusPort);
  if (!port.Ok()) return 0;
  const std::int64_t start = MonotonicNow();
  std::int64_t now = start;
  std::uint64_t reads = 0;
  while (now - start < std::chrono::nanoseconds(RateSpan).count()) {
    for (int i = 0; i < 1024; ++i) benchmark::DoNotOptimize(port.Status());
    reads += 1024;
    now = MonotonicNow();
  }
  return static_cast<double>(reads) * 1e9 / static_cast<double>(now - start);
}

// The bare loop on a thread of its own, as the recorder reads: in the
// emulated machine a second thread reads about 12% slower than the main one
// whatever it runs, so this is the like-for-like baseline.
double BareReadRateOnAThread() {
  double rate = 0;
  std::thread reader([&rate] { rate = BareReadRate(); });
  reader.join();
  return rate;
}

// Forty spans of each, taken in turns; the median of the ratios of each pair,
// so a busy spell of the host weighs on one pair, not on the figure.
void BM_ReadRate(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> recorder, bare, ratios, threadRatios;
    for (int round = 0; round < 40; ++round) {
      recorder.push_back(RecorderReadRate());
      bare.push_back(BareReadRate());
      const double onThread = BareReadRateOnAThread();
      if (recorder.back() == 0 || bare.back() == 0 || onThread == 0)
        return state.SkipWithError("no parport1: run it in the VM");
      ratios.push_back(recorder.back() / bare.back());
      threadRatios.push_back(recorder.back() / onThread);
    }
    Keep(state, "recorder", "reads_per_s", Median(recorder));
    Keep(state, "bare status", "reads_per_s", Median(bare));
    Keep(state, "read rate", "median_ratio", Median(ratios));
    Keep(state, "read rate", "thread_ratio", Median(threadRatios));
  }
}
BENCHMARK(BM_ReadRate)->Iterations(1)->Unit(benchmark::kSecond);

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Changes fed to a recorder: what it grows by while it keeps them. The kernel
// may back the reserved vector with 2 MiB pages, so a count that ends inside
// one is charged the whole page: a million changes, and the bound.
void BM_MemoryPerChange(benchmark::State& state) {
  const auto Changes = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    const long before = ResidentBytes();
    CRecorder recorder(RecordSettings{}, "parport1");
    for (std::size_t i = 0; i < Changes; ++i)
      recorder.Read(static_cast<std::int64_t>(i),
                    PortRegisters{0, 0x0C, static_cast<std::uint8_t>(i % 2 ? 0x58 : 0xD8)});
    const long grown = ResidentBytes() - before;
    const Recording recording = recorder.Finish();
    Keep(state, "memory " + std::to_string(Changes), "bytes_per_change",
         static_cast<double>(grown) / static_cast<double>(recording.changes.size()));
  }
}
BENCHMARK(BM_MemoryPerChange)
    ->Arg(1'000'000)
    ->Arg(RecordingChangeBound)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The worker's width: from the middle of its first write to the middle of the
// one that ended the pulse, as it reports it.
double EnginePulseError(Worker& worker, std::int64_t width, double& write) {
  worker.worker.StartPulse({0, 0x81, std::chrono::nanoseconds(width)});
  const PulseOutcome pulse = worker.Finished<PulseOutcome>();
  write = static_cast<double>(pulse.longestWrite);
  return std::abs(static_cast<double>(pulse.achievedWidth - width));
}

// The same pulse bare: two writes with an absolute sleep between them.
double BarePulseError(CParallelPort& port, std::int64_t width) {
  const std::int64_t before1 = MonotonicNow();
  port.WriteData(0x81);
  const std::int64_t first = Middle(before1, MonotonicNow());
  SleepUntil(first + width);
  const std::int64_t before2 = MonotonicNow();
  port.WriteData(0x24);
  const std::int64_t second = Middle(before2, MonotonicNow());
  return std::abs(static_cast<double>(second - first - width));
}

// 100 pulses through the worker, each followed by one bare, so a busy spell
// of the host falls on both alike.
void BM_PulseWidthError(benchmark::State& state) {
  CPpdevPort port;
  if (port.Open(DataPort) != 0) return state.SkipWithError("no parport0: run it in the VM");
  Worker worker(port);
  const std::int64_t width = state.range(0) * 1'000'000;
  const std::string name = "pulse " + std::to_string(state.range(0));
  for (auto _ : state) {
    std::vector<double> engine, bare, writes;
    for (int i = 0; i < Pulses; ++i) {
      double write = 0;
      engine.push_back(EnginePulseError(worker, width, write));
      writes.push_back(write);
      bare.push_back(BarePulseError(port, width));
    }
    Keep(state, name, "median_us", Median(engine) / 1e3);
    Keep(state, name, "worst_us", Worst(engine) / 1e3);
    Keep(state, name, "write_us", Median(writes) / 1e3);
    Keep(state, "bare " + name, "median_us", Median(bare) / 1e3);
    Keep(state, "bare " + name, "worst_us", Worst(bare) / 1e3);
  }
}
BENCHMARK(BM_PulseWidthError)->Arg(1)->Arg(5)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

double EngineSequenceError(Worker& worker) {
  SequenceRequest request{PresetBytes(SequencePreset::CountUp),
                          std::chrono::nanoseconds(SequenceStep), 1};
  request.bytes.resize(SequenceSteps);
  worker.worker.StartSequence(request);
  return static_cast<double>(worker.Finished<SequenceOutcome>().largestStepError);
}

double BareSequenceError(CParallelPort& port) {
  const std::int64_t start = MonotonicNow();
  std::int64_t worst = 0;
  for (int step = 0; step < SequenceSteps; ++step) {
    const std::int64_t deadline = start + step * SequenceStep;
    SleepUntil(deadline);
    const std::int64_t before = MonotonicNow();
    port.WriteData(static_cast<std::uint8_t>(step));
    worst = std::max<std::int64_t>(worst, std::llabs(Middle(before, MonotonicNow()) - deadline));
  }
  return static_cast<double>(worst);
}

// Ten sequences of 100 steps of 5 ms, each followed by one bare: the largest
// step error of each.
void BM_SequenceStepError(benchmark::State& state) {
  CPpdevPort port;
  if (port.Open(DataPort) != 0) return state.SkipWithError("no parport0: run it in the VM");
  Worker worker(port);
  for (auto _ : state) {
    std::vector<double> engine, bare;
    for (int run = 0; run < 10; ++run) {
      engine.push_back(EngineSequenceError(worker));
      bare.push_back(BareSequenceError(port));
    }
    Keep(state, "sequence", "median_us", Median(engine) / 1e3);
    Keep(state, "sequence", "worst_us", Worst(engine) / 1e3);
    Keep(state, "bare sequence", "median_us", Median(bare) / 1e3);
    Keep(state, "bare sequence", "worst_us", Worst(bare) / 1e3);
  }
}
BENCHMARK(BM_SequenceStepError)->Iterations(1)->Unit(benchmark::kSecond);

void PrintRatio(const char* label, const std::string& measured, const std::string& baseline) {
  const auto m = figures.find(measured);
  const auto b = figures.find(baseline);
  if (m == figures.end() || b == figures.end() || b->second <= 0) return;
  std::printf("%s: %.2f against %.2f, ratio %.2f\n", label, m->second, b->second,
              m->second / b->second);
}

// The target for a timing error: 1.2x the bare error plus one write.
void PrintTimingVerdict(const char* label, const std::string& measured, const std::string& bare,
                        double writeMicroseconds) {
  const auto m = figures.find(measured);
  const auto b = figures.find(bare);
  if (m == figures.end() || b == figures.end()) return;
  const double target = 1.2 * b->second + writeMicroseconds;
  std::printf("%s: %.1f us against bare %.1f us; target %.1f us: %s\n", label, m->second, b->second,
              target, m->second <= target ? "met" : "missed");
}

}  // namespace

// Both the worker's thread (which inherits this) and the bare loops on one
// and the same processor: the first takes most of the guest's interrupts, and
// which one a thread landed on would otherwise decide the ratios.
void RunOnLastProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1, &set);
  sched_setaffinity(0, sizeof set, &set);
}

int main(int argc, char** argv) {
  RunOnLastProcessor();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio("recorder reads/s against a bare PPRSTATUS loop (medians)", "recorder/reads_per_s",
             "bare status/reads_per_s");
  if (const auto m = figures.find("read rate/median_ratio"); m != figures.end())
    std::printf("recorder read rate, median of the paired ratios: %.2f (target 0.9)\n", m->second);
  if (const auto m = figures.find("read rate/thread_ratio"); m != figures.end())
    std::printf("recorder read rate against the bare loop on a thread of its own: %.2f\n",
                m->second);
  for (const std::size_t changes : {std::size_t{1'000'000}, RecordingChangeBound})
    if (const auto m = figures.find("memory " + std::to_string(changes) + "/bytes_per_change");
        m != figures.end())
      std::printf("memory per kept change, %zu changes: %.1f bytes (target 16)\n", changes,
                  m->second);
  for (const char* width : {"1", "5", "100"}) {
    const auto write = figures.find(std::string("pulse ") + width + "/write_us");
    const double writeUs = write == figures.end() ? 0 : write->second;
    for (const char* figure : {"median_us", "worst_us"})
      PrintTimingVerdict((std::string("pulse ") + width + " ms, " + figure).c_str(),
                         std::string("pulse ") + width + "/" + figure,
                         std::string("bare pulse ") + width + "/" + figure, writeUs);
  }
  const auto write = figures.find("pulse 5/write_us");
  for (const char* figure : {"median_us", "worst_us"})
    PrintTimingVerdict((std::string("sequence step 5 ms, largest per run, ") + figure).c_str(),
                       std::string("sequence/") + figure, std::string("bare sequence/") + figure,
                       write == figures.end() ? 0 : write->second);
  std::fflush(stdout);
  return 0;
}
