// The port worker on its own thread against the test double: what reaches the
// port and the recording, in what order; Stop, Close and refusals. Nothing
// here measures time: the timing is measured in the test machine and the
// benchmarks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pins/PortWorker.h"
#include "tests/support/TestParallelPort.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Strings = std::vector<std::string>;

constexpr std::uint8_t Ready = 0xD8;
constexpr std::uint8_t Busy = 0x58;

class PortWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { port.hardware = {0x24, 0x0C, Ready}; }

  // The one result the worker gives once it is idle.
  template <typename Result>
  Result Finished() {
    EXPECT_TRUE(worker.WaitUntilIdle(milliseconds(10000)));
    std::vector<WorkerResult> results = worker.TakeResults();
    EXPECT_EQ(results.size(), 1u);
    if (results.empty() || !std::holds_alternative<Result>(results.front())) {
      ADD_FAILURE() << "no result of the kind expected";
      return {};
    }
    return std::get<Result>(std::move(results.front()));
  }

  // Waits (without a time limit that decides anything) until the snapshot
  // shows what is wanted.
  template <typename Condition>
  void WaitForSnapshot(Condition condition) {
    for (int tries = 0; tries < 10000 && !condition(worker.Snapshot()); ++tries)
      std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(condition(worker.Snapshot()));
  }

  static RecordSettings RecordFor(std::chrono::nanoseconds length = seconds(60)) {
    RecordSettings settings;
    settings.length = length;
    return settings;
  }

  TestParallelPort port;
  CPortWorker worker{port};
};

TEST_F(PortWorkerTest, RecordsEveryScriptedChangeInOrder) {
  // From the 1000th read, well after the few hundred the worker makes before
  // it records (to weigh its clock against a read), the status flips every
  // 100 reads, ten times, then stays.
  port.beforeStatusRead = [](TestParallelPort& p) {
    const std::uint64_t flips =
        p.statusReads < 1000 ? 0 : std::min<std::uint64_t>((p.statusReads - 1000) / 100 + 1, 10);
    p.hardware.status = flips % 2 ? Busy : Ready;
  };
  ASSERT_EQ(worker.StartRecording(RecordFor(), "parport1"), 0);
  WaitForSnapshot([](const WorkerSnapshot& s) { return s.changesKept == 11; });
  worker.StopRecording();
  const ::Recording recording = Finished<::Recording>();
  ASSERT_EQ(recording.changes.size(), 11u);
  for (size_t i = 0; i < recording.changes.size(); ++i) {
    EXPECT_EQ(recording.changes[i].registers.status, i % 2 ? Busy : Ready) << i;
    EXPECT_EQ(recording.changes[i].registers.data, 0x24) << i;
    if (i > 0) {
      EXPECT_GT(recording.changes[i].time, recording.changes[i - 1].time) << i;
    }
  }
  EXPECT_EQ(recording.port, "parport1");
  EXPECT_GE(recording.reads, 1000u);
  EXPECT_GE(recording.end, recording.changes.back().time);
  EXPECT_FALSE(worker.Busy());
}

TEST_F(PortWorkerTest, MemoryBoundEndsTheRecordingAndTheDataPinsTurnBackToOutputs) {
  port.beforeStatusRead = [](TestParallelPort& p) {
    p.hardware.status = p.statusReads % 2 ? Busy : Ready;
  };
  port.dataPinLevels = 0x3C;
  RecordSettings settings = RecordFor();
  settings.changeBound = 50;
  settings.dataPinsAsInputs = true;
  ASSERT_EQ(worker.StartRecording(settings, "parport1"), 0);
  const ::Recording recording = Finished<::Recording>();
  EXPECT_TRUE(recording.stoppedAtMemoryBound);
  EXPECT_TRUE(recording.dataPinsAreInputs);
  EXPECT_EQ(recording.changes.size(), 50u);
  EXPECT_EQ(recording.changes.back().registers.data, 0x3C) << "the data pins as read";
  EXPECT_EQ(port.writes, (Strings{"data pins in", "data pins out"}));
  EXPECT_FALSE(port.dataPinsAreInputs);
}

TEST_F(PortWorkerTest, OutputsDuringARecordingEnterItInOrderAndReachThePort) {
  ASSERT_EQ(worker.StartRecording(RecordFor(), "parport0"), 0);
  EXPECT_TRUE(worker.Write({OutputWrite::Kind::Data, 0x81}));
  EXPECT_TRUE(worker.Write({OutputWrite::Kind::Control, 0x0E}));  // AUTOFEED low
  EXPECT_TRUE(worker.Write({OutputWrite::Kind::StrobePulse}));
  WaitForSnapshot([](const WorkerSnapshot& s) { return s.registers.control == 0x0E; });
  worker.StopRecording();
  const ::Recording recording = Finished<::Recording>();
  EXPECT_EQ(port.writes, (Strings{"data 0x81", "control 0x0E", "control 0x0F", "control 0x0E"}));
  Strings entered;
  for (const RecordedChange& change : recording.changes) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X %02X", change.registers.data, change.registers.control);
    entered.emplace_back(text);
  }
  EXPECT_EQ(entered, (Strings{"24 0C", "81 0C", "81 0E", "81 0F", "81 0E"}));
  EXPECT_FALSE(worker.Write({OutputWrite::Kind::Data, 0x00})) << "idle: the window writes itself";
}

TEST_F(PortWorkerTest, SnapshotFollowsTheRecordersReadsAndTrigger) {
  RecordSettings settings = RecordFor();
  settings.trigger = {11, TriggerEdge::Rising};
  ASSERT_EQ(worker.StartRecording(settings, "parport1"), 0);
  WaitForSnapshot([](const WorkerSnapshot& s) { return s.waitingForTrigger && s.reads > 0; });
  EXPECT_TRUE(worker.Busy());
  worker.StopRecording();
  const ::Recording recording = Finished<::Recording>();
  EXPECT_FALSE(recording.triggered);
  EXPECT_FALSE(worker.Snapshot().busy);
}

TEST_F(PortWorkerTest, PulseReturnsToThePreviousByteAndASecondSendIsRefused) {
  ASSERT_EQ(worker.StartPulse({0, 0x81, std::chrono::microseconds(100)}), 0);
  const PulseOutcome outcome = Finished<PulseOutcome>();
  EXPECT_EQ(port.writes, (Strings{"data 0x81", "data 0x24"}));
  EXPECT_GT(outcome.achievedWidth, 0);
  EXPECT_EQ(outcome.error, 0);

  port.writes.clear();
  ASSERT_EQ(worker.StartPulse({0, 0x81, seconds(10)}), 0);
  EXPECT_EQ(worker.StartPulse({0, 0x42, milliseconds(5)}), EBUSY);
  EXPECT_EQ(worker.StartSequence({{1, 2}, milliseconds(1), 1}), EBUSY);
  WaitForSnapshot([](const WorkerSnapshot& s) { return s.registers.data == 0x81; });
  worker.StopOutputs();
  EXPECT_TRUE(Finished<PulseOutcome>().stopped);
  EXPECT_EQ(port.writes, (Strings{"data 0x81", "data 0x24"}));
}

TEST_F(PortWorkerTest, ControlPinPulseLeavesTheOtherPinsAlone) {
  ASSERT_EQ(worker.StartPulse({16, 0, std::chrono::microseconds(100)}), 0);  // INIT
  Finished<PulseOutcome>();
  EXPECT_EQ(port.writes, (Strings{"control 0x08", "control 0x0C"}));
}

TEST_F(PortWorkerTest, SequenceSendsItsBytesInOrderForEachRepeat) {
  ASSERT_EQ(worker.StartSequence({{0x01, 0x02, 0x04, 0x08}, std::chrono::microseconds(100), 2}), 0);
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  EXPECT_EQ(port.writes, (Strings{"data 0x01", "data 0x02", "data 0x04", "data 0x08", "data 0x01",
                                  "data 0x02", "data 0x04", "data 0x08"}));
  EXPECT_EQ(outcome.stepsSent, 8u);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(port.hardware.data, 0x08) << "the last step stays";
}

TEST_F(PortWorkerTest, StopLeavesTheStepReachedAndSaysWhich) {
  ASSERT_EQ(worker.StartSequence({{0x10, 0x20, 0x40}, std::chrono::microseconds(100), 0}), 0);
  WaitForSnapshot([](const WorkerSnapshot& s) { return s.sequenceRunning && s.sequenceStep == 2; });
  worker.StopOutputs();
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  EXPECT_TRUE(outcome.stopped);
  EXPECT_GE(outcome.stepsSent, 3u);
  EXPECT_EQ(outcome.byteReached, outcome.asked.bytes[outcome.stepReached]);
  EXPECT_EQ(port.hardware.data, outcome.byteReached);
  EXPECT_EQ(port.writes.size(), outcome.stepsSent);
}

TEST_F(PortWorkerTest, CloseStopsASequenceWaitingForALongStep) {
  ASSERT_EQ(worker.StartSequence({{0x11, 0x22}, seconds(10), 0}), 0);
  WaitForSnapshot([](const WorkerSnapshot& s) { return s.sequenceRunning; });
  worker.StopAll();
  EXPECT_FALSE(worker.Busy());
  const std::vector<WorkerResult> results = worker.TakeResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(std::get<SequenceOutcome>(results.front()).stopped);
  EXPECT_EQ(port.writes, (Strings{"data 0x11"}));
}

TEST_F(PortWorkerTest, DestroyingTheWorkerStopsWhatRunsAndPutsAPulseBack) {
  TestParallelPort other;
  other.hardware.data = 0x24;
  {
    CPortWorker closing(other);
    ASSERT_EQ(closing.StartPulse({0, 0x81, seconds(10)}), 0);
    ASSERT_EQ(closing.StartRecording(RecordFor(), "parport0"), 0);
    while (closing.Snapshot().registers.data != 0x81) std::this_thread::yield();
  }
  EXPECT_EQ(other.writes, (Strings{"data 0x81", "data 0x24"}));
}

TEST_F(PortWorkerTest, FinderRunsAloneOnTheWorker) {
  ASSERT_EQ(worker.StartFinder(), 0);
  EXPECT_EQ(worker.StartPulse({0, 0x81, milliseconds(5)}), EBUSY);
  EXPECT_EQ(worker.StartRecording(RecordFor(), "parport0"), EBUSY);
  const FinderOutcome outcome = Finished<FinderOutcome>();
  EXPECT_TRUE(outcome.connections.empty());
  EXPECT_EQ(port.hardware.data, 0x24);
  EXPECT_EQ(port.hardware.control, 0x0C);
}

TEST_F(PortWorkerTest, SettingsOutOfRangeAreRefused) {
  RecordSettings shortRecording = RecordFor(milliseconds(9));
  RecordSettings outputTrigger = RecordFor();
  outputTrigger.trigger = {2, TriggerEdge::Change};  // D0, an output
  EXPECT_EQ(worker.StartRecording(shortRecording, "parport0"), EINVAL);
  EXPECT_EQ(worker.StartRecording(RecordFor(seconds(61)), "parport0"), EINVAL);
  EXPECT_EQ(worker.StartRecording(outputTrigger, "parport0"), EINVAL);
  EXPECT_EQ(worker.StartPulse({0, 0x81, std::chrono::microseconds(99)}), EINVAL);
  EXPECT_EQ(worker.StartPulse({0, 0x81, milliseconds(10001)}), EINVAL);
  EXPECT_EQ(worker.StartPulse({11, 0, milliseconds(5)}), EINVAL);  // BUSY, an input
  EXPECT_EQ(worker.StartSequence({{}, milliseconds(5), 1}), EINVAL);
  EXPECT_EQ(worker.StartSequence({{1}, std::chrono::microseconds(99), 1}), EINVAL);
  EXPECT_FALSE(worker.Busy());
  EXPECT_TRUE(port.writes.empty());
}

}  // namespace
