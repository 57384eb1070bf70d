// Pulses and sequences as runs of writes, driven here with made-up clock
// stamps: what each write puts on the pins, when it is due, and the figures
// reported; and the sequence text and presets.
#include <gtest/gtest.h>

#include <vector>

#include "pins/TimedOutputs.h"

namespace {

using std::chrono::milliseconds;

// Nanoseconds in one millisecond: stamps, deadlines and widths below are whole nanoseconds, so 5 *
// Ms + 2500 is 5.0025 ms.
constexpr std::int64_t Ms = 1'000'000;

TEST(PulseRun, DataPulseReturnsToThePreviousByteAndKeepsControlSetMeanwhile) {
  // Pin 0 asks for a pulse of the whole data byte, here 0x81; the second argument is when the
  // first write is due.
  CPulseRun run({0, 0x81, milliseconds(5)}, 100 * Ms);
  EXPECT_EQ(run.NextDeadline(), 100 * Ms);
  const PortRegisters first = run.NextRegisters({0x24, 0x0C, 0});
  EXPECT_EQ(first.data, 0x81);
  EXPECT_EQ(first.control, 0x0C);
  // Written takes the write's start and end stamps and its error. The width counts from their
  // midpoint, 100 ms + 2000 ns, which puts the return at 105 ms + 2000 ns.
  run.Written(100 * Ms + 1000, 100 * Ms + 3000, 0);
  EXPECT_EQ(run.NextDeadline(), 105 * Ms + 2000) << "the width counts from the write itself";
  EXPECT_FALSE(run.Done());
  // The data byte to go back to, 0x24, was taken at the first NextRegisters; control comes from
  // the registers passed in now, so a change made during the pulse survives.
  const PortRegisters second = run.NextRegisters({0x81, 0x04, 0});  // AUTOFEED set meanwhile
  EXPECT_EQ(second.data, 0x24);
  EXPECT_EQ(second.control, 0x04);
  run.Written(105 * Ms + 2500, 105 * Ms + 6500, 0);
  EXPECT_TRUE(run.Done());
  // From midpoint to midpoint: 105 ms + 4500 ns less 100 ms + 2000 ns. The longest write is the
  // second, 6500 - 2500 = 4000 ns against 2000.
  EXPECT_EQ(run.Outcome().achievedWidth, 5 * Ms + 2500);
  EXPECT_EQ(run.Outcome().longestWrite, 4000);
  EXPECT_FALSE(run.Outcome().stopped);
}

TEST(PulseRun, PinPulseTakesOnlyThatPinToItsOtherLevelAndBack) {
  struct Case {
    int pin;
    PortRegisters before, during;
  };
  // One bit differs in each case: 0x01, 0x04 and 0x08 of control, 0x80 of data. INIT follows its
  // bit, while STROBE and SELECT-IN are inverted.
  const Case cases[] = {
      {1, {0x5A, 0x04, 0}, {0x5A, 0x05, 0}},   // STROBE high (bit clear) goes low
      {16, {0x5A, 0x04, 0}, {0x5A, 0x00, 0}},  // INIT high goes low
      {17, {0x5A, 0x0C, 0}, {0x5A, 0x04, 0}},  // SELECT-IN low goes high
      {9, {0x5A, 0x04, 0}, {0xDA, 0x04, 0}},   // D7 low goes high
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin);
    CPulseRun run({c.pin, 0, milliseconds(1)}, 0);
    const PortRegisters during = run.NextRegisters(c.before);
    EXPECT_EQ(during.data, c.during.data);
    EXPECT_EQ(during.control, c.during.control);
    run.Written(0, 1, 0);
    const PortRegisters after = run.NextRegisters(during);
    EXPECT_EQ(after.data, c.before.data);
    EXPECT_EQ(after.control, c.before.control);
  }
}

TEST(PulseRun, StopEndsAStartedPulseAtOnceAndCancelsOneNotStarted) {
  CPulseRun started({0, 0x81, std::chrono::seconds(10)}, 0);
  // This call has to come before Written: it gives the run the byte 0x24 that the return write
  // puts back.
  started.NextRegisters({0x24, 0, 0});
  started.Written(0, 10, 0);
  started.Stop();
  EXPECT_FALSE(started.Done()) << "the pins still have to go back";
  // A deadline before the run's first stamp has already passed, so the return does not wait out
  // the ten seconds.
  EXPECT_LT(started.NextDeadline(), 0);
  EXPECT_EQ(started.NextRegisters({0x81, 0, 0}).data, 0x24);
  started.Written(20, 30, 0);
  EXPECT_TRUE(started.Done());
  EXPECT_TRUE(started.Outcome().stopped);

  CPulseRun waiting({0, 0x81, milliseconds(5)}, 0);
  // Nothing has been written yet, so there is nothing to put back and the run is done without a
  // write.
  waiting.Stop();
  EXPECT_TRUE(waiting.Done());
}

TEST(SequenceRun, SendsTheBytesInOrderAtAbsoluteDeadlinesForEachRepeat) {
  CSequenceRun run({{0x01, 0x02, 0x04}, milliseconds(10), 2}, 1000 * Ms);
  std::vector<int> sent;
  const std::int64_t lateness[] = {1000, 3000, 0, 250, 9000, 10};
  for (std::int64_t late : lateness) {
    ASSERT_FALSE(run.Done());
    const std::int64_t due = run.NextDeadline();
    // The count of bytes sent is the step's index: the fourth step is due at 1030 ms, however late
    // the earlier ones were.
    EXPECT_EQ(due, 1000 * Ms + static_cast<std::int64_t>(sent.size()) * 10 * Ms)
        << "a late step does not move the next";
    sent.push_back(run.NextRegisters({0xFF, 0x0C, 0}).data);
    // The stamps lie 100 ns either side of due + late, so their midpoint gives a step error of
    // exactly late, 9000 at the largest.
    run.Written(due + late - 100, due + late + 100, 0);
  }
  EXPECT_TRUE(run.Done());
  EXPECT_EQ(sent, (std::vector<int>{1, 2, 4, 1, 2, 4}));
  EXPECT_EQ(run.Outcome().stepsSent, 6u);
  EXPECT_EQ(run.Outcome().largestStepError, 9000);
  // An index into the bytes, counted from 0 and starting over with each repeat: the sixth step is
  // index 2 again.
  EXPECT_EQ(run.Outcome().stepReached, 2u);
  EXPECT_EQ(run.Outcome().byteReached, 0x04);
  EXPECT_FALSE(run.Outcome().stopped);
}

TEST(SequenceRun, UntilStopRunsOnAndStopsAtTheStepReached) {
  // A repeat count of 0 runs until Stop.
  CSequenceRun run({{0x55, 0xAA, 0x0F}, milliseconds(1), 0}, 0);
  for (int step = 0; step < 10; ++step) {
    ASSERT_FALSE(run.Done()) << step;
    run.NextRegisters({});
    run.Written(run.NextDeadline(), run.NextDeadline(), 0);
  }
  run.Stop();
  EXPECT_TRUE(run.Done());
  EXPECT_EQ(run.Outcome().stepReached, 0u);  // the tenth step is the first byte again
  EXPECT_EQ(run.Outcome().byteReached, 0x55);
  // The text counts steps from 1, so stepReached 0 reads as step 1.
  EXPECT_EQ(DescribeSequence(run.Outcome()),
            "sequence 55 AA 0F every 1.000 ms, until Stop: 10 steps, largest step error "
            "0.000 ms, stopped at step 1 (55)");
}

TEST(SequenceRun, AFailedWriteEndsIt) {
  CSequenceRun run({{0x01, 0x02}, milliseconds(1), 0}, 0);
  run.NextRegisters({});
  // With no repeat limit, only the error can end this run; the failed write is not counted as
  // sent.
  run.Written(0, 0, EIO);
  EXPECT_TRUE(run.Done());
  EXPECT_EQ(run.Outcome().error, EIO);
  EXPECT_EQ(run.Outcome().stepsSent, 0u);
}

TEST(SequenceText, HexBytesParseAndBadWordsAreNamed) {
  struct Case {
    const char* text;
    std::vector<std::uint8_t> bytes;  // empty: refused
    const char* error;
  };
  // Spaces and commas both separate, in any run; the byte number in an error counts words from 1.
  const Case cases[] = {
      {"01 02 04 08", {1, 2, 4, 8}, ""},
      {" 0x1,ff  A ,", {0x01, 0xFF, 0x0A}, ""},
      {"01 2G 04", {}, "\"2G\" (byte 2) is not a byte in hex: use 00 to FF"},
      {"01 100", {}, "\"100\" (byte 2) is not a byte in hex: use 00 to FF"},
      {"  , ", {}, "No bytes: type them in hex, such as 01 02 04 08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    const auto bytes = ParseSequence(QString::fromUtf8(c.text), error);
    // A refusal that returns no value compares as the empty list.
    EXPECT_EQ(bytes.value_or(std::vector<std::uint8_t>{}), c.bytes);
    EXPECT_EQ(error.toStdString(), c.error);
  }
}

TEST(SequenceText, PresetsAndTheirText) {
  EXPECT_EQ(SequenceText(PresetBytes(SequencePreset::WalkingOne)).toStdString(),
            "01 02 04 08 10 20 40 80");
  EXPECT_EQ(SequenceText(PresetBytes(SequencePreset::WalkingZero)).toStdString(),
            "FE FD FB F7 EF DF BF 7F");
  EXPECT_EQ(SequenceText(PresetBytes(SequencePreset::Alternate)).toStdString(), "55 AA");
  const std::vector<std::uint8_t> count = PresetBytes(SequencePreset::CountUp);
  // Must hold before the loop indexes up to 255.
  ASSERT_EQ(count.size(), 256u);
  for (int value = 0; value < 256; ++value) EXPECT_EQ(count[value], value);
}

TEST(PulseRun, LogLineSaysWhatWasAskedAndWhatWasAchieved) {
  PulseOutcome outcome;
  outcome.asked = {0, 0x81, milliseconds(5)};
  outcome.achievedWidth = 5 * Ms + 12000;
  outcome.longestWrite = 3000;
  EXPECT_EQ(DescribePulse(outcome),
            "pulse data 81 for 5.000 ms: held 5.012 ms (writes took up to 0.003 ms)");
  // The achieved figures stay as set above, so the line reports 5.012 ms held for the 1 ms asked.
  outcome.asked = {16, 0, milliseconds(1)};
  outcome.stopped = true;
  EXPECT_EQ(DescribePulse(outcome),
            "pulse pin 16 INIT for 1.000 ms: held 5.012 ms (writes took up to 0.003 ms), "
            "stopped early");
}

}  // namespace
