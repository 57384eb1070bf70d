// The port worker against the kernel's ppdev driver inside the test machine,
// each result checked by a process of its own with its own clock: a driver
// that plays parport1's status lines through I/O port 0xe9 on a schedule, and
// an observer that samples parport0's data register (I/O 0x378) in a tight
// loop. Both read the same monotonic clock as the worker.
//
// The emulated machine (QEMU's TCG on a shared host) is slow and jittery, so
// each tolerance below is stated from what it measured, and every figure is
// printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "pins/MonotonicClock.h"
#include "pins/PortWorker.h"
#include "tests/support/WorkerEvents.h"
#include "tests/vm/HelperProcess.h"
#include "tests/vm/TestMachine.h"

namespace {

using std::chrono::milliseconds;

constexpr std::int64_t Us = 1'000;
constexpr std::int64_t Ms = 1'000'000;

constexpr std::uint8_t Ready = Lpt2Registers::kReady;  // BUSY low
constexpr std::uint8_t BusyBit = 0x80;                 // clear: BUSY high
constexpr off_t Lpt1Data = 0x378;

// How far the driver's or observer's figures may stray from the schedule in
// this machine: its sleeps wake late by up to a few milliseconds when the
// host is busy (measured: see the printed figures).
constexpr std::int64_t ScheduleTolerance = 3 * Ms;

// One byte of /dev/port.
int PortByte(int ports, off_t address) {
  unsigned char value = 0;
  return pread(ports, &value, 1, address) == 1 ? value : -1;
}

// A worker over an open port, with the events it tells.
class Worker {
 public:
  explicit Worker(CParallelPort& port) : worker(port, Registers(port), events.Sink()) {}

  CPortWorker* operator->() { return &worker; }
  WorkerEvents& Events() { return events; }

  // The one result of a kind the worker gives when its job ends.
  template <typename Result>
  Result Finished() {
    std::optional<Result> result = events.Next<Result>();
    if (!result) ADD_FAILURE() << "the job never ended";
    return result.value_or(Result{});
  }

  // Waits for the recorder's first reads.
  void WaitForReads() {
    ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
      const auto* progress = std::get_if<RecordingProgress>(&event);
      return progress && progress->reads > 0;
    })) << "the recorder never read";
  }

 private:
  static PortRegisters Registers(CParallelPort& port) {
    PortRegisters registers;
    EXPECT_EQ(ReadRegisters(port, registers), 0);
    return registers;
  }

  WorkerEvents events;
  CPortWorker worker;
};

// ---- The status driver: writes 0xe9 at scheduled offsets, stamping each write ----

constexpr int MaxEdges = 1000;

struct Edge {
  std::int64_t offset;  // from the start of the schedule
  std::uint8_t status;
};

struct DriverLog {
  std::atomic<int> written{0};
  std::int64_t before[MaxEdges];
  std::int64_t after[MaxEdges];
};

void PlayStatus(const std::vector<Edge>& edges, std::int64_t start, DriverLog& log) {
  const int ports = open("/dev/port", O_RDWR | O_CLOEXEC);
  for (size_t i = 0; i < edges.size(); ++i) {
    SleepUntil(start + edges[i].offset);
    log.before[i] = MonotonicNow();
    if (pwrite(ports, &edges[i].status, 1, Lpt2Registers::kStatus) != 1) break;
    log.after[i] = MonotonicNow();
    log.written.store(static_cast<int>(i) + 1, std::memory_order_release);
  }
  close(ports);
}

// 200 edges of BUSY 2 ms apart, then 20 pulses of 0.5 ms, 0.5 ms apart.
std::vector<Edge> SquareWaveThenBurst() {
  std::vector<Edge> edges;
  std::int64_t offset = 0;
  for (int i = 0; i < 200; ++i, offset += 2 * Ms)
    edges.push_back({offset, static_cast<std::uint8_t>(i % 2 ? Ready : Ready & ~BusyBit)});
  offset += 10 * Ms;
  for (int i = 0; i < 40; ++i, offset += 500 * Us)
    edges.push_back({offset, static_cast<std::uint8_t>(i % 2 ? Ready : Ready & ~BusyBit)});
  return edges;
}

// The recording's changes of one pin: the absolute times at which it changed.
std::vector<std::int64_t> EdgesOf(const Recording& recording, int pinNumber) {
  const Pin& pin = *PinNumbered(pinNumber);
  std::vector<std::int64_t> times;
  for (size_t i = 1; i < recording.changes.size(); ++i)
    if (PinLevel(pin, recording.changes[i].registers) !=
        PinLevel(pin, recording.changes[i - 1].registers))
      times.push_back(recording.triggerTime + recording.changes[i].time);
  return times;
}

class EngineDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { lpt2.Put(Lpt2Registers::kStatus, Ready); }
  void TearDown() override { lpt2.Put(Lpt2Registers::kStatus, Ready); }

  void Open(const char* name) {
    ASSERT_EQ(port.Open(name), 0) << name;
    worker = std::make_unique<Worker>(port);
  }

  void WaitForReads() { worker->WaitForReads(); }

  Recording Finished() { return worker->Finished<Recording>(); }

  static void PrintFigures(const Recording& recording) {
    std::printf("recorder: %llu reads, %.0f reads/s, longest gap %.3f ms, %zu changes\n",
                static_cast<unsigned long long>(recording.reads), ReadRate(recording),
                static_cast<double>(recording.longestGap) / Ms, recording.changes.size());
  }

  Lpt2Registers lpt2;
  CPpdevPort port;
  std::unique_ptr<Worker> worker;
};

TEST_F(EngineDriverTest, RecordingHoldsEveryEdgeOfTheScheduleInOrderAtItsTime) {
  Open("parport1");
  const std::vector<Edge> edges = SquareWaveThenBurst();
  SharedMemory<DriverLog> log;
  RecordSettings settings;
  settings.length = std::chrono::seconds(3);
  ASSERT_EQ((*worker)->StartRecording(settings, "parport1"), 0);
  WaitForReads();
  HelperProcess driver([&] { PlayStatus(edges, MonotonicNow() + 20 * Ms, *log); });
  driver.Wait();
  (*worker)->StopRecording();
  const Recording recording = Finished();
  PrintFigures(recording);
  ASSERT_EQ(log->written.load(), static_cast<int>(edges.size()));

  // A driver edge whose level, and the level before it, each stood longer
  // than the recorder's longest gap between reads is in the recording: a
  // change to its level, stamped after its write began and no later than one
  // gap after the next write began. A shorter level may come and go between
  // two reads, taking the edge back to it along. With the machine keeping
  // up, every edge qualifies.
  const std::vector<std::int64_t> seen = EdgesOf(recording, 11);
  const std::int64_t gap = recording.longestGap;
  const auto stood = [&](size_t i) {
    return i + 1 < edges.size() ? log->before[i + 1] - log->after[i] : INT64_MAX;
  };
  size_t required = 0, found = 0;
  std::int64_t latest = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    if ((i > 0 && stood(i - 1) <= gap) || stood(i) <= gap) continue;
    ++required;
    const std::int64_t until = i + 1 < edges.size() ? log->before[i + 1] + gap : INT64_MAX;
    // Edges alternate from BUSY low, so the recording's edges with the same
    // parity as i carry its level.
    bool seenHere = false;
    for (size_t j = i % 2; j < seen.size() && !seenHere; j += 2)
      if (seen[j] >= log->before[i] && seen[j] <= until) {
        seenHere = true;
        latest = std::max(latest, seen[j] - log->after[i]);
      }
    EXPECT_TRUE(seenHere) << "edge " << i << " stood long enough to be seen";
    found += seenHere;
  }
  // And every edge in the recording is one the driver made, in its order:
  // the level it set, stamped after it began and within a gap of the next.
  size_t made = 0;
  for (size_t j = 0; j < seen.size(); ++j) {
    while (made < edges.size() && (made % 2 != j % 2 || (made + 1 < edges.size() &&
                                                         log->before[made + 1] + gap < seen[j])))
      ++made;
    ASSERT_LT(made, edges.size()) << "recorded edge " << j << " was never made";
    EXPECT_GE(seen[j], log->before[made]) << "recorded edge " << j << " before its write";
  }
  std::printf(
      "%zu of %zu edges in the recording; %zu stood long enough to be sure to be seen, %zu "
      "of them are; seen at most %.3f ms after their write\n",
      seen.size(), edges.size(), required, found, static_cast<double>(latest) / Ms);
  if (gap >= 500 * Us) return;
  // The machine kept up: every edge, each interval as the driver made it
  // within one gap between reads.
  ASSERT_EQ(seen.size(), edges.size());
  std::int64_t worst = 0;
  for (size_t i = 1; i < seen.size(); ++i)
    worst = std::max<std::int64_t>(
        worst, std::llabs((seen[i] - seen[i - 1]) - (log->after[i] - log->after[i - 1])));
  std::printf("intervals off the driver's by up to %.3f ms\n", static_cast<double>(worst) / Ms);
  EXPECT_LE(worst, 2 * gap + ScheduleTolerance);
}

TEST_F(EngineDriverTest, TriggerOnPin11StartsAtItsFirstChangeAfterThePreTriggerPart) {
  Open("parport1");
  const std::uint8_t acked = Ready & ~0x40;       // ACK low
  const std::uint8_t paperOut = acked | 0x20;     // and PAPER-OUT high
  const std::uint8_t busy = paperOut & ~BusyBit;  // and BUSY high: the trigger
  const std::vector<Edge> edges{
      {30 * Ms, acked}, {150 * Ms, paperOut}, {200 * Ms, busy}, {230 * Ms, paperOut}};
  SharedMemory<DriverLog> log;
  RecordSettings settings;
  settings.length = milliseconds(100);
  settings.trigger = {11, TriggerEdge::Change};
  settings.preTrigger = milliseconds(100);
  ASSERT_EQ((*worker)->StartRecording(settings, "parport1"), 0);
  WaitForReads();
  HelperProcess driver([&] { PlayStatus(edges, MonotonicNow(), *log); });
  const Recording recording = Finished();
  driver.Wait();
  PrintFigures(recording);
  ASSERT_TRUE(recording.triggered);
  EXPECT_GE(recording.triggerTime, log->before[2]);
  EXPECT_LE(recording.triggerTime, log->after[2] + recording.longestGap);

  ASSERT_EQ(recording.changes.size(), 4u);
  const std::uint8_t statuses[] = {acked, paperOut, busy, paperOut};
  for (size_t i = 0; i < 4; ++i) {
    const RecordedChange& change = recording.changes[i];
    EXPECT_EQ(change.registers.status, statuses[i]) << i;
    const std::int64_t expected = i == 0 ? -100 * Ms : log->after[i] - recording.triggerTime;
    std::printf("change %zu at %+.3f ms (its write ended at %+.3f ms)\n", i,
                static_cast<double>(change.time) / Ms, static_cast<double>(expected) / Ms);
    EXPECT_NEAR(static_cast<double>(change.time), static_cast<double>(expected),
                static_cast<double>(recording.longestGap + 1 * Ms))
        << i;
  }
}

TEST_F(EngineDriverTest, OutputSetDuringARecordingAppearsAtItsTime) {
  ASSERT_EQ(port.Open("parport1"), 0);
  ASSERT_EQ(port.WriteData(0x00), 0);
  worker = std::make_unique<Worker>(port);
  RecordSettings settings;
  settings.length = std::chrono::seconds(5);
  ASSERT_EQ((*worker)->StartRecording(settings, "parport1"), 0);
  WaitForReads();
  const std::int64_t asked = MonotonicNow();
  ASSERT_EQ((*worker)->Carry(SetData{0x81}, milliseconds(20000)).error, 0);
  const std::int64_t shown = MonotonicNow();
  (*worker)->StopRecording();
  const Recording recording = Finished();
  ASSERT_EQ(recording.changes.size(), 2u);
  const std::int64_t written = recording.triggerTime + recording.changes[1].time;
  EXPECT_EQ(recording.changes[1].registers.data, 0x81);
  EXPECT_GE(written, asked);
  EXPECT_LE(written, shown);
  std::printf("output entered %.3f ms after it was asked for\n",
              static_cast<double>(written - asked) / Ms);
  EXPECT_EQ(lpt2.Get(Lpt2Registers::kData), 0x81) << "the port has it";
}

// ---- The observer: samples parport0's data register with its own clock ----

constexpr int MaxSamples = 100000;

struct Samples {
  std::atomic<bool> ready{false};
  std::atomic<bool> stop{false};
  std::atomic<int> count{0};
  std::int64_t longestGap = 0;
  std::int64_t time[MaxSamples];
  std::uint8_t value[MaxSamples];
};

// Keeps each value of the data register that differs from the one before.
void Observe(Samples& samples) {
  const int ports = open("/dev/port", O_RDONLY | O_CLOEXEC);
  int last = -1;
  std::int64_t lastTime = MonotonicNow();
  while (!samples.stop.load(std::memory_order_acquire)) {
    const int value = PortByte(ports, Lpt1Data);
    const std::int64_t now = MonotonicNow();
    samples.longestGap = std::max(samples.longestGap, now - lastTime);
    lastTime = now;
    const int n = samples.count.load(std::memory_order_relaxed);
    if (value != last && n < MaxSamples) {
      samples.time[n] = now;
      samples.value[n] = static_cast<std::uint8_t>(value);
      samples.count.store(n + 1, std::memory_order_release);
      last = value;
    }
    samples.ready.store(true, std::memory_order_release);
  }
  close(ports);
}

// Waits until done() holds, checking every millisecond; false at the limit,
// which only a fault reaches.
bool WaitUntil(const std::function<bool()>& done) {
  const std::int64_t limit = MonotonicNow() + 60'000 * Ms;
  while (!done()) {
    if (MonotonicNow() > limit) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

class TimedOutputDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(port.Open("parport0"), 0); }

  // Sets the data pins to rest at a byte, then starts the observer and the
  // worker.
  void RestAt(std::uint8_t data) {
    ASSERT_EQ(port.WriteData(data), 0);
    observer = std::make_unique<HelperProcess>([this] { Observe(*samples); });
    ASSERT_TRUE(WaitUntil([this] { return samples->ready.load(std::memory_order_acquire); }))
        << "the observer never read";
    worker = std::make_unique<Worker>(port);
  }

  // Once the observer has seen the byte the port holds.
  void StopObserving() {
    std::uint8_t data = 0;
    ASSERT_EQ(port.ReadData(data), 0);
    EXPECT_TRUE(WaitUntil([this, data] {
      const int n = samples->count.load(std::memory_order_acquire);
      return n > 0 && samples->value[n - 1] == data;
    })) << "the observer never saw the last byte";
    samples->stop.store(true, std::memory_order_release);
    observer->Wait();
    std::printf("observer: longest gap between its reads %.3f ms\n",
                static_cast<double>(samples->longestGap) / Ms);
  }

  std::vector<int> Values() {
    return std::vector<int>(samples->value, samples->value + samples->count.load());
  }

  template <typename Result>
  Result Finished() {
    return worker->Finished<Result>();
  }

  CPpdevPort port;
  std::unique_ptr<Worker> worker;
  SharedMemory<Samples> samples;
  std::unique_ptr<HelperProcess> observer;
};

TEST_F(TimedOutputDriverTest, PulseIsSeenForItsWidthThenTheRestingByteAgain) {
  RestAt(0x24);
  ASSERT_EQ((*worker)->StartPulse({0, 0x81, milliseconds(5)}), 0);
  const PulseOutcome outcome = Finished<PulseOutcome>();
  StopObserving();
  ASSERT_EQ(Values(), (std::vector<int>{0x24, 0x81, 0x24}));
  const std::int64_t seen = samples->time[2] - samples->time[1];
  std::printf("pulse of 5 ms: observer saw %.3f ms, the program measured %.3f ms\n",
              static_cast<double>(seen) / Ms, static_cast<double>(outcome.achievedWidth) / Ms);
  EXPECT_NEAR(static_cast<double>(seen), 5.0 * Ms,
              static_cast<double>(ScheduleTolerance + samples->longestGap));
  EXPECT_NEAR(static_cast<double>(outcome.achievedWidth), static_cast<double>(seen),
              static_cast<double>(samples->longestGap + outcome.longestWrite));
}

TEST_F(TimedOutputDriverTest, SequenceIsSeenInOrderWithItsSteps) {
  RestAt(0x00);
  ASSERT_EQ((*worker)->StartSequence({{0x01, 0x02, 0x04, 0x08}, milliseconds(10), 1}), 0);
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  StopObserving();
  // Every step in order; one may be missing only when the observer itself
  // went without a read for longer than a step, and then so says the figure.
  const std::vector<int> steps{0x00, 0x01, 0x02, 0x04, 0x08};
  const std::vector<int> seen = Values();
  size_t step = 0, missed = 0;
  std::int64_t worst = 0;
  for (size_t i = 0; i < seen.size(); ++i, ++step) {
    while (step < steps.size() && steps[step] != seen[i]) ++step, ++missed;
    ASSERT_LT(step, steps.size()) << "value " << seen[i] << " out of order";
    if (i > 0 && step > 1 && seen[i - 1] == steps[step - 1])
      worst = std::max<std::int64_t>(worst,
                                     std::llabs(samples->time[i] - samples->time[i - 1] - 10 * Ms));
  }
  EXPECT_EQ(step, steps.size()) << "the last step is seen";
  if (samples->longestGap < 10 * Ms) {
    EXPECT_EQ(missed, 0u);
  }
  std::printf(
      "sequence at 10 ms: %zu steps missed by the observer; steps off by up to %.3f ms as "
      "observed, largest step error %.3f ms as the program measured\n",
      missed, static_cast<double>(worst) / Ms, static_cast<double>(outcome.largestStepError) / Ms);
  // Where the host kept the worker from the processor for longer than the
  // tolerance, the program's own figure must account for what was seen:
  // each write's middle lies at most the largest step error after its
  // deadline and the port changes somewhere within the write, so two
  // neighbouring steps may stray from each other by twice that.
  EXPECT_LE(worst, std::max(ScheduleTolerance, 2 * outcome.largestStepError) + samples->longestGap);
}

TEST_F(TimedOutputDriverTest, StopLeavesTheStepReached) {
  RestAt(0x00);
  ASSERT_EQ((*worker)->StartSequence({{0x01, 0x02, 0x04, 0x08}, milliseconds(10), 0}), 0);
  ASSERT_TRUE(worker->Events().WaitFor([](const WorkerEvent& event) {
    const auto* progress = std::get_if<SequenceProgress>(&event);
    return progress && progress->step == 1;
  })) << "the second step was never sent";
  (*worker)->StopOutputs();
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  StopObserving();
  ASSERT_TRUE(outcome.stopped);
  ASSERT_GT(samples->count.load(), 1);
  EXPECT_EQ(samples->value[samples->count.load() - 1], outcome.byteReached);
  std::uint8_t data = 0;
  ASSERT_EQ(port.ReadData(data), 0);
  EXPECT_EQ(data, outcome.byteReached);
  std::printf("stopped at step %zu (%02X) after %llu steps\n", outcome.stepReached + 1,
              outcome.byteReached, static_cast<unsigned long long>(outcome.stepsSent));
}

// parport1 has nothing attached: its status lines are a latch that only I/O
// port 0xe9 sets. parport0 has QEMU's printer behind it, which answers its
// control lines: INIT low resets it to not busy (BUSY low), and a strobe with
// INIT high makes it busy; so the finder shows INIT reaching BUSY there.
TEST(FinderDriverTest, FindsNoWireWhereNothingIsAttachedAndPutsEveryOutputBack) {
  struct Case {
    const char* port;
    off_t data;
    std::vector<PinConnection> found;
  };
  const Case cases[] = {{"parport1", Lpt2Registers::kData, {}}, {"parport0", Lpt1Data, {{16, 11}}}};
  const int ports = open("/dev/port", O_RDONLY | O_CLOEXEC);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    CPpdevPort port;
    ASSERT_EQ(port.Open(c.port), 0);
    ASSERT_EQ(port.WriteData(0x5A), 0);
    ASSERT_EQ(port.WriteControl(0x0C), 0);
    const int dataBefore = PortByte(ports, c.data);
    const int controlBefore = PortByte(ports, c.data + 2);
    Worker worker(port);
    ASSERT_EQ(worker->StartFinder(), 0);
    const FinderOutcome outcome = worker.Finished<FinderOutcome>();
    EXPECT_EQ(outcome.error, 0);
    for (const std::string& line : DescribeFinder(outcome))
      std::printf("finder on %s: %s\n", c.port, line.c_str());
    EXPECT_EQ(outcome.connections, c.found);
    EXPECT_EQ(PortByte(ports, c.data), dataBefore);
    EXPECT_EQ(PortByte(ports, c.data + 2), controlBefore);
    PortRegisters after;
    ASSERT_EQ(port.ReadData(after.data), 0);
    ASSERT_EQ(port.ReadControl(after.control), 0);
    EXPECT_EQ(after.data, 0x5A);
    EXPECT_EQ(after.control & 0x0F, 0x0C);
  }
  close(ports);
}

// What QEMU's two ports do with the data pins turned into inputs: the
// isa-parallel port (PCSPP,TRISTATE) turns them around, and with nothing
// driving them they read 0xFF while a written byte waits in the latch; the
// test device's port keeps no direction and reads back its latch.
TEST(DataDirectionDriverTest, InputsReadThePinsWhereThePortTurnsThemAround) {
  struct Case {
    const char* port;
    int readAsInputs;
  };
  for (const Case& c : {Case{"parport0", 0xFF}, Case{"parport1", 0x5A}}) {
    SCOPED_TRACE(c.port);
    CPpdevPort port;
    ASSERT_EQ(port.Open(c.port), 0);
    ASSERT_EQ(port.WriteData(0xA5), 0);
    ASSERT_EQ(port.SetDataPinsAsInputs(true), 0);
    ASSERT_EQ(port.WriteData(0x5A), 0);
    std::uint8_t data = 0;
    ASSERT_EQ(port.ReadData(data), 0);
    EXPECT_EQ(data, c.readAsInputs);
    ASSERT_EQ(port.SetDataPinsAsInputs(false), 0);
    ASSERT_EQ(port.ReadData(data), 0);
    EXPECT_EQ(data, 0x5A) << "outputs again, with the byte written meanwhile";
  }
}

}  // namespace
