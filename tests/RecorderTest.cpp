// What a recording keeps of reads and writes given with their times: changes
// only, the memory bound, the length, the trigger and the pre-trigger part.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pins/Recorder.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Nanoseconds in a millisecond; the recorder takes and gives its times in nanoseconds.
constexpr std::int64_t Ms = 1'000'000;
constexpr std::uint8_t Ready = 0xD8;  // BUSY low (bit 7 set), SELECT and ERROR high
constexpr std::uint8_t Busy = 0x58;   // BUSY high
constexpr std::uint8_t Acked = 0x98;  // ACK low: ACK is bit 6

// A flat copy of a recorded change with only the registers these tests compare, so that whole
// lists can be checked with one EXPECT_EQ.
struct Change {
  std::int64_t time;
  std::uint8_t data, status;
  bool operator==(const Change& other) const {
    return time == other.time && data == other.data && status == other.status;
  }
};

// Lets GoogleTest print a failed comparison readably. Without the casts to int the registers would
// be printed as characters.
std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << "{" << c.time << " ns, data " << int(c.data) << ", status " << int(c.status) << "}";
}

std::vector<Change> ChangesOf(const Recording& recording) {
  std::vector<Change> changes;
  for (const RecordedChange& change : recording.changes)
    changes.push_back({change.time, change.registers.data, change.registers.status});
  return changes;
}

// Only the status varies between reads; the data byte stays 0x24, the value seen in the expected
// changes.
PortRegisters Status(std::uint8_t status) { return PortRegisters{0x24, 0x0C, status}; }

// Leaves the trigger at its default, with which the recording starts at its first read and counts
// as triggered.
RecordSettings AtOnce(milliseconds length = milliseconds(100)) {
  RecordSettings settings;
  settings.length = length;
  return settings;
}

TEST(Recorder, KeepsOnlyReadsThatDifferAndOutputsAtTheirTimes) {
  CRecorder recorder(AtOnce(), "parport1");
  const std::pair<std::int64_t, std::uint8_t> reads[] = {
      {0, Ready}, {1 * Ms, Ready}, {2 * Ms, Busy}, {3 * Ms, Busy}, {7 * Ms, Busy}, {8 * Ms, Ready}};
  // The worker reads the status and gives the data as last written.
  PortRegisters now = Status(Ready);
  for (const auto& [time, status] : reads) {
    now.status = status;
    recorder.Read(time, now);
    // Writes fall 500 ns after the reads at 3 ms and 7 ms, with the same data both times. Only the
    // first changes a register, so it is kept at 3 ms + 500 ns and the second leaves no entry.
    if (time == 3 * Ms || time == 7 * Ms) {  // the second write changes nothing
      now.data = 0x81;
      recorder.Output(time + 500, now);
    }
  }
  const Recording recording = recorder.Finish();
  EXPECT_EQ(ChangesOf(recording), (std::vector<Change>{{0, 0x24, Ready},
                                                       {2 * Ms, 0x24, Busy},
                                                       {3 * Ms + 500, 0x81, Busy},
                                                       {8 * Ms, 0x81, Ready}}));
  EXPECT_EQ(recording.port, "parport1");
  // Reads count even if they change nothing, while the two writes are not counted as reads.
  EXPECT_EQ(recording.reads, 6u);
  // The longest time between two reads in a row, here from 3 ms to 7 ms. The write at 3 ms + 500
  // ns does not shorten it.
  EXPECT_EQ(recording.longestGap, 4 * Ms);
  EXPECT_EQ(recording.end, 8 * Ms);
  EXPECT_EQ(recording.firstRead, 0);
  EXPECT_TRUE(recording.triggered);
  EXPECT_FALSE(recording.stoppedAtMemoryBound);
}

TEST(Recorder, AnOutputAfterTheLastReadEndsTheRecordingAtItsTime) {
  CRecorder recorder(AtOnce(), "parport1");
  PortRegisters now = Status(Ready);
  recorder.Read(0, now);
  recorder.Read(3 * Ms, now);
  now.data = 0x81;
  recorder.Output(3 * Ms + 1, now);
  const Recording recording = recorder.Finish();
  // One nanosecond past the last read: without this the last change would lie beyond the end of
  // the recording.
  EXPECT_EQ(recording.end, 3 * Ms + 1);
  EXPECT_EQ(recording.changes.back().time, 3 * Ms + 1);
}

TEST(Recorder, EndsAtItsLengthAfterTheTrigger) {
  CRecorder recorder(AtOnce(milliseconds(10)), "parport1");
  std::int64_t time = 5 * Ms;
  // Reads run from 5 ms to 15 ms, which makes 11. The length counts from the first read and not
  // from time zero, so the end is 10 ms.
  for (; !recorder.Complete(); time += Ms) recorder.Read(time, Status(Ready));
  recorder.Read(time, Status(Busy));  // after the end: not kept
  const Recording recording = recorder.Finish();
  EXPECT_EQ(recording.reads, 11u);
  EXPECT_EQ(recording.end, 10 * Ms);
  EXPECT_EQ(recording.changes.size(), 1u);
}

TEST(Recorder, MemoryBoundEndsTheRecordingKeepingWhatItHas) {
  RecordSettings settings = AtOnce();
  settings.changeBound = 4;
  CRecorder recorder(settings, "parport1");
  // Every read differs from the one before, so each takes an entry and the fourth fills the bound.
  // The later reads are neither kept nor counted.
  for (int read = 0; read < 10; ++read) recorder.Read(read, Status(read % 2 ? Busy : Ready));
  EXPECT_TRUE(recorder.Complete());
  const Recording recording = recorder.Finish();
  EXPECT_TRUE(recording.stoppedAtMemoryBound);
  EXPECT_EQ(
      ChangesOf(recording),
      (std::vector<Change>{{0, 0x24, Ready}, {1, 0x24, Busy}, {2, 0x24, Ready}, {3, 0x24, Busy}}));
  EXPECT_EQ(recording.reads, 4u);
}

// A busy wait for the trigger keeps a quarter of the bound before it, so the
// rest is left for what the trigger was waited for.
TEST(Recorder, PreTriggerPartKeepsAtMostItsShareOfTheBound) {
  RecordSettings settings = AtOnce();
  // Not a multiple of four, so the test also fixes the rounding: a quarter of 103 is 25.
  settings.changeBound = 103;
  settings.trigger = {13, TriggerEdge::Falling};  // SELECT
  // Far longer than the 3500 ns that the wait lasts, so old entries are dropped because of the
  // bound and never because of their age.
  settings.preTrigger = std::chrono::seconds(10);
  CRecorder recorder(settings, "parport1");
  std::int64_t time = 0;
  for (int read = 0; read < 500; ++read, time += 7)
    recorder.Read(time, Status(read % 2 ? Busy : Ready));
  EXPECT_EQ(recorder.ChangesKept(), 103u / PreTriggerShare);
  // The last read was Busy, and clearing bit 4 changes SELECT alone.
  recorder.Read(time, Status(Busy & ~0x10));  // SELECT falls: the trigger
  ASSERT_TRUE(recorder.Triggered());
  for (int read = 0; read < 500 && !recorder.Complete(); ++read)
    recorder.Read(time += 7, Status(read % 2 ? Ready : Busy));
  const Recording recording = recorder.Finish();
  EXPECT_TRUE(recording.stoppedAtMemoryBound);
  ASSERT_EQ(recording.changes.size(), 103u);
  // Times count from the trigger, so the pre-trigger part and the trigger's own entry are those at
  // or below zero. They total 25, which leaves 78 of the 103 entries for what follows.
  const auto upToTrigger =
      std::count_if(recording.changes.begin(), recording.changes.end(),
                    [](const RecordedChange& change) { return change.time <= 0; });
  EXPECT_EQ(upToTrigger, 103 / 4) << "the pre-trigger part, with the trigger's own entry";
}

struct TriggerCase {
  TriggerEdge edge;
  std::vector<std::uint8_t> statuses;  // one read each millisecond
  // Index into statuses of the read at which the trigger must fire first.
  int firesAtRead;                     // -1: never
};

TEST(Recorder, TriggerFiresOnTheChosenEdgeOfItsPin) {
  // BUSY is pin 11 and inverted: Ready (bit 7 set) is BUSY low.
  const TriggerCase cases[] = {
      {TriggerEdge::Rising, {Ready, Acked, Ready, Busy, Ready}, 3},
      {TriggerEdge::Rising, {Busy, Ready, Acked}, -1},
      {TriggerEdge::Falling, {Ready, Busy, Busy, Ready}, 3},
      {TriggerEdge::Falling, {Ready, Busy, Busy, Busy}, -1},
      {TriggerEdge::Change, {Busy, Busy, Ready}, 2},
      {TriggerEdge::Change, {Ready, Acked, Ready}, -1},  // another pin changes
  };
  // A pin that already has the wanted level at the first read is no edge: {Busy, Ready, Acked}
  // starts with BUSY high and must not fire on Rising.
  for (const TriggerCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "edge " << int(c.edge) << ", fires " << c.firesAtRead);
    RecordSettings settings = AtOnce();
    settings.trigger = {11, c.edge};
    CRecorder recorder(settings, "parport1");
    int fired = -1;
    for (size_t read = 0; read < c.statuses.size(); ++read) {
      recorder.Read(static_cast<std::int64_t>(read) * Ms, Status(c.statuses[read]));
      // Keeps the first read after which the trigger has fired; later reads must not overwrite it.
      if (fired < 0 && recorder.Triggered()) fired = static_cast<int>(read);
    }
    EXPECT_EQ(fired, c.firesAtRead);
  }
}

TEST(Recorder, PreTriggerPartHoldsTheLevelsBeforeTheTriggerFromItsStart) {
  RecordSettings settings = AtOnce();
  settings.trigger = {11, TriggerEdge::Rising};
  settings.preTrigger = milliseconds(3);
  CRecorder recorder(settings, "parport1");
  // ACK pulses at 1 ms and 5 ms; BUSY rises at 7 ms.
  const std::uint8_t statuses[] = {Ready, Acked, Ready, Ready, Ready, Acked, Ready, Busy, Busy};
  // The part before the trigger starts at 7 - 3 = 4 ms. No level changes there, yet an entry at -3
  // ms must state the level held at that moment. The pulse at 1 ms falls outside and is dropped.
  for (int read = 0; read < 9; ++read) recorder.Read(read * Ms, Status(statuses[read]));
  const Recording recording = recorder.Finish();
  EXPECT_EQ(ChangesOf(recording), (std::vector<Change>{{-3 * Ms, 0x24, Ready},
                                                       {-2 * Ms, 0x24, Acked},
                                                       {-1 * Ms, 0x24, Ready},
                                                       {0, 0x24, Busy}}));
  // Still tells when reading began, although the changes from that time are gone.
  EXPECT_EQ(recording.firstRead, -7 * Ms);
  EXPECT_EQ(recording.triggerTime, 7 * Ms);
  EXPECT_EQ(recording.end, Ms);
}

TEST(Recorder, PreTriggerLongerThanTheWaitStartsAtTheFirstRead) {
  RecordSettings settings = AtOnce();
  settings.trigger = {15, TriggerEdge::Falling};  // ERROR is bit 3
  settings.preTrigger = milliseconds(50);
  CRecorder recorder(settings, "parport1");
  // Only 2 ms pass between this read and the trigger, so the recording starts at -2 ms and not at
  // -50 ms: no levels are made up for the time before the first read.
  recorder.Read(10 * Ms, Status(Ready));
  recorder.Read(12 * Ms, Status(Ready & ~0x08));
  EXPECT_EQ(ChangesOf(recorder.Finish()),
            (std::vector<Change>{{-2 * Ms, 0x24, Ready}, {0, 0x24, Ready & ~0x08}}));
}

TEST(Recorder, StoppedBeforeItsTriggerKeepsThePreTriggerPartUpToTheStop) {
  RecordSettings settings = AtOnce();
  settings.trigger = {13, TriggerEdge::Falling};  // SELECT never falls here
  settings.preTrigger = milliseconds(2);
  CRecorder recorder(settings, "parport1");
  const std::uint8_t statuses[] = {Ready, Acked, Ready, Acked, Acked, Acked};
  // Without a trigger the last read, at 5 ms, becomes time zero. The 2 ms before it start at 3 ms,
  // where the status turned to Acked and then stayed, so a single entry at -2 ms remains.
  for (int read = 0; read < 6; ++read) recorder.Read(read * Ms, Status(statuses[read]));
  const Recording recording = recorder.Finish();
  EXPECT_FALSE(recording.triggered);
  EXPECT_EQ(ChangesOf(recording), (std::vector<Change>{{-2 * Ms, 0x24, Acked}}));
  EXPECT_EQ(recording.end, 0);
}

}  // namespace
