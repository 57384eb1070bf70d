// The port worker on its own thread against the test double: what reaches the
// port and the recording, in what order; intents resolved against the
// registers it holds while jobs run; polls; Stop, Close and refusals. Waits
// are on the events it tells, each with a limit that only a fault reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pins/MonotonicClock.h"
#include "pins/PortWorker.h"
#include "tests/support/TestParallelPort.h"
#include "tests/support/WorkerEvents.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Strings = std::vector<std::string>;

// Ready and Busy differ in bit 7 alone (0xD8 ^ 0x58 = 0x80), so a switch between them is a change
// on one status line, BUSY on pin 11.
constexpr std::uint8_t Ready = 0xD8;
constexpr std::uint8_t Busy = 0x58;
// Data, control, status. 0x24 leaves D0 low, and 0x0C holds STROBE, AUTOFEED and INIT high: bits 0
// and 1 read inverted at the pins, bit 2 does not. The expected bytes in the tests below are
// worked out from these values.
constexpr PortRegisters kStart{0x24, 0x0C, Ready};
constexpr milliseconds kIntentLimit{5000};

// Each test gets a fresh port, event queue and worker. Jobs are started on the worker, their
// effects are read from the port's write log, and their progress and outcomes arrive through the
// events.
class PortWorkerTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the worker already exists when the hardware is
  // set. It is handed kStart itself and the port is given the same values, so the two agree.
  PortWorkerTest() { port.SetHardware(kStart); }

  // Carries out an intent and expects it done.
  PortRegisters Carried(const Intent& intent) {
    // Carry blocks until the intent is done or the limit passes, so consecutive calls reach the
    // port in the order written. A refusal is reported here, and the registers are returned all
    // the same.
    const IntentResult result = worker->Carry(intent, kIntentLimit);
    EXPECT_EQ(result.error, 0);
    return result.registers;
  }

  template <typename Result>
  Result Finished() {
    // ADD_FAILURE marks the test failed but does not leave it, so a job that never ends yields a
    // default Result and the caller's checks still run without touching an empty optional.
    std::optional<Result> result = events.template Next<Result>();
    if (!result) ADD_FAILURE() << "the job never ended";
    return result.value_or(Result{});
  }

  // Sixty seconds is the longest length accepted (61 is refused below). The tests that use it end
  // the recording by a stop, a bound or the worker's destruction long before that.
  static RecordSettings RecordFor(std::chrono::nanoseconds length = seconds(60)) {
    RecordSettings settings;
    settings.length = length;
    return settings;
  }

  // The data bytes written, in order.
  Strings DataWrites() const {
    Strings data;
    // rfind from position 0 is a prefix test. Including "0x" keeps out the direction entries "data
    // pins in" and "data pins out", which share the log.
    for (const std::string& write : port.Writes())
      if (write.rfind("data 0x", 0) == 0) data.push_back(write);
    return data;
  }

  // The order of these members matters: they are destroyed in reverse, so the worker and its
  // thread go before the port and the event sink they use.
  TestParallelPort port;
  WorkerEvents events;
  std::unique_ptr<CPortWorker> worker = std::make_unique<CPortWorker>(port, kStart, events.Sink());
};

TEST_F(PortWorkerTest, RecordsEveryScriptedChangeInOrder) {
  // From the 1000th read, well after the few hundred the worker makes before
  // it records (to weigh its clock against a read), the status flips every
  // 100 reads, ten times, then stays.
  port.SetStatusScript([](TestParallelPort::State& p) {
    // Read 1000 gives 0 / 100 + 1 = 1 flip, read 1100 gives 2, read 1900 gives 10, and the cap
    // holds it there. Ten is even, so the status settles at Ready.
    const std::uint64_t flips =
        p.statusReads < 1000 ? 0 : std::min<std::uint64_t>((p.statusReads - 1000) / 100 + 1, 10);
    p.hardware.status = flips % 2 ? Busy : Ready;
  });
  ASSERT_EQ(worker->StartRecording(RecordFor(), "parport1"), 0);
  // Eleven is the starting level plus ten flips. The status is steady afterwards, so the count
  // stays at 11 and a later progress event matches as well as an earlier one.
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    const auto* progress = std::get_if<RecordingProgress>(&event);
    return progress && progress->changesKept == 11;
  })) << "the eleven levels were never kept";
  worker->StopRecording();
  const ::Recording recording = Finished<::Recording>();
  ASSERT_EQ(recording.changes.size(), 11u);
  for (size_t i = 0; i < recording.changes.size(); ++i) {
    // Entry 0 is the starting level, so even entries are Ready and odd ones Busy. A missed or
    // doubled flip would shift the pattern.
    EXPECT_EQ(recording.changes[i].registers.status, i % 2 ? Busy : Ready) << i;
    EXPECT_EQ(recording.changes[i].registers.data, 0x24) << i;
    if (i > 0) {
      EXPECT_GT(recording.changes[i].time, recording.changes[i - 1].time) << i;
    }
  }
  EXPECT_EQ(recording.port, "parport1");
  EXPECT_GE(recording.reads, 1000u);
  EXPECT_GE(recording.end, recording.changes.back().time);
  EXPECT_EQ(recording.changes.capacity(), recording.changes.size()) << "the reserve let go";
}

TEST_F(PortWorkerTest, MemoryBoundEndsTheRecordingAndTheDataPinsTurnBackToOutputs) {
  // The status alternates with every read, so each read is a change and the bound is reached
  // quickly without a call to StopRecording.
  port.SetStatusScript(
      [](TestParallelPort::State& p) { p.hardware.status = p.statusReads % 2 ? Busy : Ready; });
  // 0x3C differs from the 0x24 in the data register, so finding 0x3C in the recording shows that
  // the levels came from the pins and not from the last byte written.
  port.SetDataPinLevels(0x3C);
  RecordSettings settings = RecordFor();
  settings.changeBound = 50;
  settings.dataPinsAsInputs = true;
  ASSERT_EQ(worker->StartRecording(settings, "parport1"), 0);
  const ::Recording recording = Finished<::Recording>();
  EXPECT_TRUE(recording.stoppedAtMemoryBound);
  EXPECT_TRUE(recording.dataPinsAreInputs);
  EXPECT_EQ(recording.changes.size(), 50u);
  EXPECT_EQ(recording.changes.back().registers.data, 0x3C) << "the data pins as read";
  EXPECT_EQ(port.Writes(), (Strings{"data pins in", "data pins out"}));
  EXPECT_FALSE(port.DataPinsAreInputs());
}

TEST_F(PortWorkerTest, IntentsDuringARecordingEnterItInOrderAndReachThePort) {
  ASSERT_EQ(worker->StartRecording(RecordFor(), "parport0"), 0);
  EXPECT_EQ(Carried(SetData{0x81}).data, 0x81);
  // AUTOFEED is inverted, so driving pin 14 low sets bit 1: 0x0C becomes 0x0E. The strobe that
  // follows sets bit 0 for 0x0F and clears it again, keeping AUTOFEED low.
  EXPECT_EQ(Carried(SetPin{14, false}).control, 0x0E);  // AUTOFEED low
  EXPECT_EQ(Carried(PulseStrobe{}).control, 0x0E) << "back high once the intent is done";
  worker->StopRecording();
  const ::Recording recording = Finished<::Recording>();
  EXPECT_EQ(port.Writes(), (Strings{"data 0x81", "control 0x0E", "control 0x0F", "control 0x0E"}));
  Strings entered;
  for (const RecordedChange& change : recording.changes) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X %02X", change.registers.data, change.registers.control);
    entered.emplace_back(text);
  }
  // One entry for the levels at the start and one for each of the four writes, the short strobe
  // included. The status is left out of the text because it does not change here.
  EXPECT_EQ(entered, (Strings{"24 0C", "81 0C", "81 0E", "81 0F", "81 0E"}));
}

TEST_F(PortWorkerTest, IntentsOutOfRangeAreRefusedAndChangeNothing) {
  EXPECT_EQ(worker->Carry(SetPin{11, true}, kIntentLimit).error, EINVAL);  // an input
  EXPECT_EQ(worker->Carry(SetPin{18, true}, kIntentLimit).error, EINVAL);  // ground
  port.SetWriteError(EIO);
  // The write fails, so 0x42 must not become the byte the worker holds. The SetPin at the end
  // would return 0x42 instead of 0x24 if it had.
  EXPECT_EQ(worker->Carry(SetData{0x42}, kIntentLimit).error, EIO);
  port.SetWriteError(0);
  EXPECT_TRUE(port.Writes().empty());
  EXPECT_EQ(Carried(SetPin{2, false}).data, 0x24) << "D0 was low: the byte stays";
}

TEST_F(PortWorkerTest, ProgressTellsTheRecordersReadsAndTheWaitForTheTrigger) {
  RecordSettings settings = RecordFor();
  // Pin 11 is an input and the status never changes in this test, so no edge comes and the
  // recording keeps waiting until it is stopped.
  settings.trigger = {11, TriggerEdge::Rising};
  ASSERT_EQ(worker->StartRecording(settings, "parport1"), 0);
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    const auto* progress = std::get_if<RecordingProgress>(&event);
    return progress && progress->waitingForTrigger && progress->reads > 0;
  })) << "no progress while waiting for the trigger";
  worker->StopRecording();
  // A recording stopped before its trigger still delivers a result, marked as not triggered.
  EXPECT_FALSE(Finished<::Recording>().triggered);
}

TEST_F(PortWorkerTest, PulseReturnsToThePreviousByteAndASecondSendIsRefused) {
  // The first field picks the target: 0 pulses the whole data byte, and a pin number pulses that
  // pin, as with 16 in the next test.
  ASSERT_EQ(worker->StartPulse({0, 0x81, microseconds(100)}), 0);
  const PulseOutcome outcome = Finished<PulseOutcome>();
  EXPECT_EQ(port.Writes(), (Strings{"data 0x81", "data 0x24"}));
  EXPECT_GE(outcome.achievedWidth, 100'000) << "a pulse is never shorter than asked";
  EXPECT_EQ(outcome.error, 0);

  // Without clearing both, the wait below could match the first pulse's 0x81 event, and its writes
  // would be counted with the second's.
  port.ClearWrites();
  events.Forget();
  // Ten seconds is the longest pulse accepted, so it is still running when the next two calls ask
  // for the outputs. Pulses and sequences exclude each other.
  ASSERT_EQ(worker->StartPulse({0, 0x81, seconds(10)}), 0);
  EXPECT_EQ(worker->StartPulse({0, 0x42, milliseconds(5)}), EBUSY);
  EXPECT_EQ(worker->StartSequence({{1, 2}, milliseconds(1), 1}), EBUSY);
  // Stopping before the first write could leave nothing to put back, so the test waits until 0x81
  // is on the port.
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    const auto* written = std::get_if<OutputsWritten>(&event);
    return written && written->registers.data == 0x81;
  })) << "the pulse never began";
  worker->StopOutputs();
  EXPECT_TRUE(Finished<PulseOutcome>().stopped);
  EXPECT_EQ(port.Writes(), (Strings{"data 0x81", "data 0x24"}));
}

TEST_F(PortWorkerTest, ControlPinPulseLeavesTheOtherPinsAlone) {
  // INIT is bit 2 and is not inverted: 0x0C goes to 0x08 and back, while bit 3 stays set in both
  // writes.
  ASSERT_EQ(worker->StartPulse({16, 0, microseconds(100)}), 0);  // INIT
  Finished<PulseOutcome>();
  EXPECT_EQ(port.Writes(), (Strings{"control 0x08", "control 0x0C"}));
}

TEST_F(PortWorkerTest, SequenceSendsItsBytesInOrderForEachRepeat) {
  // Four bytes sent twice make eight steps. Unlike a pulse, a sequence does not put the old byte
  // back at its end.
  ASSERT_EQ(worker->StartSequence({{0x01, 0x02, 0x04, 0x08}, microseconds(100), 2}), 0);
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  EXPECT_EQ(port.Writes(), (Strings{"data 0x01", "data 0x02", "data 0x04", "data 0x08", "data 0x01",
                                    "data 0x02", "data 0x04", "data 0x08"}));
  EXPECT_EQ(outcome.stepsSent, 8u);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(port.Hardware().data, 0x08) << "the last step stays";
}

TEST_F(PortWorkerTest, StopLeavesTheStepReachedAndSaysWhich) {
  // A repeat count of 0 runs until stopped.
  ASSERT_EQ(worker->StartSequence({{0x10, 0x20, 0x40}, milliseconds(1), 0}), 0);
  // Steps count from 0, so step 2 is the third byte.
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    const auto* progress = std::get_if<SequenceProgress>(&event);
    return progress && progress->step == 2;
  })) << "the third step was never sent";
  worker->StopOutputs();
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  EXPECT_TRUE(outcome.stopped);
  // The worker may send further steps between the event and the stop, so the checks allow more
  // than three and compare against the step the outcome reports.
  EXPECT_GE(outcome.stepsSent, 3u);
  EXPECT_EQ(outcome.byteReached, outcome.asked.bytes[outcome.stepReached]);
  EXPECT_EQ(port.Hardware().data, outcome.byteReached);
  // One write per step and none for the stop: stopping leaves the byte as it is.
  EXPECT_EQ(port.Writes().size(), outcome.stepsSent);
}

// The sequence writes the data pins step by step; a pin the user sets
// meanwhile keeps the level the user gave it in every later step, and the
// other pins go on with the sequence.
TEST_F(PortWorkerTest, APinSetDuringASequenceKeepsTheLaterStepsAndThePin) {
  // Sixteen steps of 3 ms take about 48 ms, which leaves room for the pin to be set while later
  // steps are still to come.
  ASSERT_EQ(worker->StartSequence({{0x01, 0x02, 0x04, 0x08}, milliseconds(3), 4}), 0);
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    return std::holds_alternative<SequenceProgress>(event);
  })) << "no step was sent";
  Carried(SetPin{9, true});  // D7 high
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  EXPECT_EQ(outcome.stepsSent, 16u);
  const Strings data = DataWrites();
  ASSERT_EQ(data.size(), 17u) << "the sixteen steps and the user's write";
  // The first write with D7 high is the user's; each step after it has D7
  // high and the step's own bit.
  const auto set =
      std::find_if(data.begin(), data.end(), [](const std::string& w) { return w[7] == '8'; });
  // Character 7 of "data 0x81" is the high hex digit. It is 0 in the sequence's own bytes and
  // becomes 8 once D7 is set.
  ASSERT_NE(set, data.end());
  const char* steps[] = {"data 0x81", "data 0x82", "data 0x84", "data 0x88"};
  for (auto write = set + 1; write != data.end(); ++write) {
    // The user's write takes one place in the list, hence the 1 taken off. If it is entry 2, after
    // 0x01 and 0x02, then entry 3 is step 2 and must be 0x84.
    const std::size_t step = static_cast<std::size_t>(write - data.begin() - 1);
    EXPECT_EQ(*write, steps[step % 4]) << "step " << step + 1;
  }
  EXPECT_EQ(port.Hardware().data, 0x88);
}

// STROBE goes back high against the registers the worker holds at the end of
// the strobe, so a step written during it stays.
TEST_F(PortWorkerTest, AStrobePulseDuringASequenceRestoresWhatTheWorkerHoldsAtItsEnd) {
  ASSERT_EQ(worker->StartSequence({{0x11, 0x22}, microseconds(100), 0}), 0);
  // With a step every 100 microseconds and no end to the repeats, twenty strobes in a row give
  // steps many chances to fall inside a strobe.
  for (int strobe = 0; strobe < 20; ++strobe) Carried(PulseStrobe{});
  worker->StopOutputs();
  const SequenceOutcome outcome = Finished<SequenceOutcome>();
  std::uint8_t data = 0x24;
  for (const std::string& write : port.Writes()) {
    if (write.rfind("data 0x", 0) == 0) {
      data = static_cast<std::uint8_t>(std::stoi(write.substr(7), nullptr, 16));
      EXPECT_TRUE(data == 0x11 || data == 0x22) << "only the sequence writes the data pins";
    }
  }
  // If the end of a strobe put back older data, the port could differ from the byte the sequence
  // says it reached.
  EXPECT_EQ(port.Hardware().data, outcome.byteReached);
  EXPECT_EQ(port.Hardware().control, 0x0C) << "STROBE back high";
}

TEST_F(PortWorkerTest, ADataPulsePutsBackOnlyThePinsTheUserDidNotSet) {
  // 40 ms leaves time for the pin to be set before the pulse ends.
  ASSERT_EQ(worker->StartPulse({0, 0xF0, milliseconds(40)}), 0);
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    const auto* written = std::get_if<OutputsWritten>(&event);
    return written && written->registers.data == 0xF0;
  })) << "the pulse never began";
  Carried(SetPin{2, true});  // D0 high during the pulse
  Finished<PulseOutcome>();
  // 0x24 with bit 0 set is 0x25. Putting back the whole old byte would give 0x24 and lose the
  // user's pin; keeping the pulse's byte would give 0xF1.
  EXPECT_EQ(port.Hardware().data, 0x25) << "0x24 back, with the user's D0";
}

TEST_F(PortWorkerTest, StopWakesTheWorkerAtOnce) {
  // The best of three, so that a host busy for a moment cannot decide it.
  std::int64_t fastest = INT64_MAX;
  for (int attempt = 0; attempt < 3; ++attempt) {
    port.ClearWrites();
    events.Forget();
    ASSERT_EQ(worker->StartPulse({0, 0x81, seconds(10)}), 0);
    ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
      const auto* written = std::get_if<OutputsWritten>(&event);
      return written && written->registers.data == 0x81;
    })) << "the pulse never began";
    // Gives the worker time to go from its write into the long wait, so the stop has to wake it.
    std::this_thread::sleep_for(milliseconds(3));
    // Taken before the call, so the measured time includes the call itself. The write times are in
    // nanoseconds and compared directly with this clock.
    const std::int64_t asked = MonotonicNow();
    worker->StopOutputs();
    Finished<PulseOutcome>();
    const std::vector<std::int64_t> times = port.WriteTimes();
    // Two writes: the pulse's byte and the one that puts 0x24 back. The second one's time marks
    // when the stop took effect.
    ASSERT_EQ(times.size(), 2u);
    fastest = std::min(fastest, times[1] - asked);
  }
  EXPECT_LT(fastest, 1'000'000) << "the pulse went back " << fastest << " ns after Stop";
}

TEST_F(PortWorkerTest, StopAllEndsASequenceWaitingForALongStepWithinItsLimit) {
  ASSERT_EQ(worker->StartSequence({{0x11, 0x22}, seconds(10), 0}), 0);
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    return std::holds_alternative<SequenceProgress>(event);
  })) << "no step was sent";
  // The 5 s limit is shorter than the 10 s step, so StopAll can return true only if the wait is
  // cut short.
  EXPECT_TRUE(worker->StopAll(seconds(5)));
  EXPECT_TRUE(Finished<SequenceOutcome>().stopped);
  EXPECT_EQ(port.Writes(), (Strings{"data 0x11"}));
}

// Whoever stops the jobs takes their outcomes at once (the window logs a
// pulse stopped by its close), so an outcome is queued before its job counts
// as ended, even where queueing it takes a while.
TEST_F(PortWorkerTest, AJobSeenEndedByStopAllHasItsOutcomeQueued) {
  // The sink runs on the worker's thread, so the mutex guards the list. Both are declared before
  // slowToQueue and so outlive it, including events sent while it is destroyed.
  std::mutex mutex;
  std::vector<WorkerEvent> queued;
  worker.reset();  // the fixture's, with its quick sink
  CPortWorker slowToQueue(port, kStart, [&](WorkerEvent event) {
    // The delay comes before the lock. If the job counted as ended first, StopAll would return
    // during these 300 ms and the search below would find no outcome.
    if (std::holds_alternative<PulseOutcome>(event))
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard<std::mutex> lock(mutex);
    queued.push_back(std::move(event));
  });
  ASSERT_EQ(slowToQueue.StartPulse({0, 0x81, seconds(10)}), 0);
  // Nothing waits for the pulse to begin, so the stop may come before its first write. An outcome
  // is expected either way.
  ASSERT_TRUE(slowToQueue.StopAll(seconds(5)));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(std::any_of(queued.begin(), queued.end(), [](const WorkerEvent& event) {
    return std::holds_alternative<PulseOutcome>(event);
  }));
}

TEST_F(PortWorkerTest, DestroyingTheWorkerStopsWhatRunsAndPutsAPulseBack) {
  ASSERT_EQ(worker->StartPulse({0, 0x81, seconds(10)}), 0);
  // A recording can run beside a pulse; the two do not exclude each other.
  ASSERT_EQ(worker->StartRecording(RecordFor(), "parport0"), 0);
  ASSERT_TRUE(events.WaitFor([](const WorkerEvent& event) {
    const auto* written = std::get_if<OutputsWritten>(&event);
    return written && written->registers.data == 0x81;
  })) << "the pulse never began";
  // The destructor has to finish the work before it returns, since the checks below read the log
  // and the event counts without waiting.
  worker.reset();
  EXPECT_EQ(port.Writes(), (Strings{"data 0x81", "data 0x24"}));
  EXPECT_EQ(events.Count<::Recording>(), 1u);
  EXPECT_EQ(events.Count<PulseOutcome>(), 1u);
}

TEST_F(PortWorkerTest, FinderRunsAloneOnTheWorker) {
  // The finder drives the outputs itself, so pulses and recordings are refused while it runs, and
  // data and control must end at their starting values.
  ASSERT_EQ(worker->StartFinder(), 0);
  EXPECT_EQ(worker->StartPulse({0, 0x81, milliseconds(5)}), EBUSY);
  EXPECT_EQ(worker->StartRecording(RecordFor(), "parport0"), EBUSY);
  const FinderOutcome outcome = Finished<FinderOutcome>();
  EXPECT_TRUE(outcome.connections.empty());
  EXPECT_EQ(port.Hardware().data, 0x24);
  EXPECT_EQ(port.Hardware().control, 0x0C);
}

TEST_F(PortWorkerTest, WatchingPollsTheStatusAndTellsOnlyChanges) {
  // The worker has been running since the fixture was built, so this pause would show any poll
  // made without being asked for.
  std::this_thread::sleep_for(milliseconds(70));
  EXPECT_EQ(port.StatusReads(), 0u) << "no polls until watched";
  worker->Watch(true);
  port.SetStatus(Busy);
  const std::optional<InputLevels> changed = events.Next<InputLevels>();
  ASSERT_TRUE(changed) << "the change was never told";
  EXPECT_EQ(changed->registers.status, Busy);
  std::this_thread::sleep_for(milliseconds(130));
  EXPECT_GE(port.StatusReads(), 4u);
  EXPECT_EQ(events.Count<InputLevels>(), 1u) << "polls that change nothing tell nothing";
  worker->Watch(false);
  // Lets a poll already under way finish before the count is taken; otherwise it would look like a
  // poll made after watching ended.
  std::this_thread::sleep_for(milliseconds(30));
  const std::uint64_t reads = port.StatusReads();
  std::this_thread::sleep_for(milliseconds(70));
  EXPECT_EQ(port.StatusReads(), reads) << "no polls once no longer watched";
}

TEST_F(PortWorkerTest, AFailedPollStopsTheJobsAndIsToldOnce) {
  // With 10 s steps and no last repeat, the sequence cannot end by itself, so its stopped outcome
  // below comes from the failed poll.
  ASSERT_EQ(worker->StartSequence({{0x11, 0x22}, seconds(10), 0}), 0);
  port.SetReadError(EIO);
  worker->Watch(true);
  const std::optional<PortFailure> failure = events.Next<PortFailure>();
  ASSERT_TRUE(failure) << "the failure was never told";
  EXPECT_EQ(failure->error, EIO);
  EXPECT_TRUE(Finished<SequenceOutcome>().stopped);
  // Leaves time for a repeated report to show up before the count.
  std::this_thread::sleep_for(milliseconds(70));
  EXPECT_EQ(events.Count<PortFailure>(), 1u);
  // The error was set for reads alone, yet a write intent gets it too: after a failure the worker
  // refuses intents with the error that stopped it.
  EXPECT_EQ(worker->Carry(SetData{0x42}, kIntentLimit).error, EIO);
}

TEST_F(PortWorkerTest, SettingsOutOfRangeAreRefused) {
  // The values lie just outside the accepted ranges: 60 s, 100 microseconds and 10 s are all
  // accepted in the tests above, while 61 s, 99 microseconds and 10001 ms are refused.
  RecordSettings shortRecording = RecordFor(milliseconds(9));
  RecordSettings outputTrigger = RecordFor();
  outputTrigger.trigger = {2, TriggerEdge::Change};  // D0, an output
  EXPECT_EQ(worker->StartRecording(shortRecording, "parport0"), EINVAL);
  EXPECT_EQ(worker->StartRecording(RecordFor(seconds(61)), "parport0"), EINVAL);
  EXPECT_EQ(worker->StartRecording(outputTrigger, "parport0"), EINVAL);
  EXPECT_EQ(worker->StartPulse({0, 0x81, microseconds(99)}), EINVAL);
  EXPECT_EQ(worker->StartPulse({0, 0x81, milliseconds(10001)}), EINVAL);
  EXPECT_EQ(worker->StartPulse({11, 0, milliseconds(5)}), EINVAL);  // BUSY, an input
  // A sequence needs at least one byte; an empty one is refused before anything starts.
  EXPECT_EQ(worker->StartSequence({{}, milliseconds(5), 1}), EINVAL);
  EXPECT_EQ(worker->StartSequence({{1}, microseconds(99), 1}), EINVAL);
  // Returns true with no job to wait for, which also shows that none of the refused calls left a
  // job running.
  EXPECT_TRUE(worker->StopAll(seconds(1))) << "nothing runs";
  EXPECT_TRUE(port.Writes().empty());
}

}  // namespace
