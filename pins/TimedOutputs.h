// Pulses and byte sequences on the output pins, as runs of writes at absolute
// deadlines of the monotonic clock. A run only says what to write and when,
// and takes back when each write happened; the port worker sleeps, writes and
// stamps, so the order and the figures here are tested without a clock.
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pins/Pins.h"

constexpr std::chrono::microseconds MinPulseWidth{100};
constexpr std::chrono::seconds MaxPulseWidth{10};
constexpr std::chrono::milliseconds DefaultPulseWidth{5};
constexpr std::chrono::microseconds MinSequenceStep{100};
constexpr std::chrono::seconds MaxSequenceStep{10};

struct PulseRequest {
  // 0: the byte on the data pins. Otherwise an output pin (1..17, data or
  // control), taken to its other level for the width.
  int pin = 0;
  std::uint8_t byte = 0;
  std::chrono::nanoseconds width = DefaultPulseWidth;
};

struct SequenceRequest {
  std::vector<std::uint8_t> bytes;
  std::chrono::nanoseconds step = std::chrono::milliseconds(100);
  // Runs through the bytes; 0 runs until Stop.
  int repeats = 1;
};

struct PulseOutcome {
  PulseRequest asked;
  // From the middle of the first write to the middle of the one that ended
  // it, by the program's clock; each write's own time is the uncertainty.
  std::int64_t achievedWidth = 0;
  std::int64_t longestWrite = 0;
  bool stopped = false;  // ended early by Stop or Close
  int error = 0;         // the port failed: errno
};

struct SequenceOutcome {
  SequenceRequest asked;
  std::uint64_t stepsSent = 0;
  // The largest distance of a write from its deadline, in nanoseconds.
  std::int64_t largestStepError = 0;
  // The last step written: its place in the bytes and the byte.
  std::size_t stepReached = 0;
  std::uint8_t byteReached = 0;
  bool stopped = false;
  int error = 0;
};

enum class SequencePreset { WalkingOne, WalkingZero, CountUp, Alternate };

std::vector<std::uint8_t> PresetBytes(SequencePreset preset);
// Bytes in hex separated by blanks or commas ("01 02 04 08"). On bad text,
// nothing, and error says which word and why.
std::optional<std::vector<std::uint8_t>> ParseSequence(const QString& text, QString& error);
QString SequenceText(const std::vector<std::uint8_t>& bytes);

// The log line of an outcome: what was asked and what was achieved.
std::string DescribePulse(const PulseOutcome& outcome);
std::string DescribeSequence(const SequenceOutcome& outcome);

// A pulse or a sequence as the worker runs it: while not Done, write
// NextRegisters at NextDeadline, then report the write's clock stamps.
class CTimedRun {
 public:
  virtual ~CTimedRun() = default;
  virtual bool Done() const = 0;
  virtual std::int64_t NextDeadline() const = 0;
  // The registers to write, from the registers as they are now. The bits
  // set in kept are the pins the user set while the run goes on: they stay
  // as they are now, so a run puts back, and steps over, only its own pins.
  PortRegisters NextRegisters(const PortRegisters& now, const PortRegisters& kept = {});
  // The write went out between before and after, or failed with error.
  virtual void Written(std::int64_t before, std::int64_t after, int error) = 0;
  // Stop as soon as possible: a pulse ends at once, a sequence where it is.
  virtual void Stop() = 0;

 protected:
  // What the run itself wants on the pins next.
  virtual PortRegisters Wanted(const PortRegisters& now) = 0;
};

class CPulseRun : public CTimedRun {
 public:
  // The first write is due at start.
  CPulseRun(const PulseRequest& request, std::int64_t start);
  bool Done() const override { return writes == 2 || outcome.error; }
  std::int64_t NextDeadline() const override { return deadline; }
  void Written(std::int64_t before, std::int64_t after, int error) override;
  void Stop() override;
  const PulseOutcome& Outcome() const { return outcome; }

 protected:
  PortRegisters Wanted(const PortRegisters& now) override;

 private:
  PulseOutcome outcome;
  std::int64_t deadline;
  std::int64_t firstMiddle = 0;
  // The registers before the pulse: what it returns to.
  PortRegisters before;
  int writes = 0;
};

class CSequenceRun : public CTimedRun {
 public:
  // Step k is due at start + k * step.
  CSequenceRun(const SequenceRequest& request, std::int64_t start);
  bool Done() const override;
  std::int64_t NextDeadline() const override;
  void Written(std::int64_t before, std::int64_t after, int error) override;
  void Stop() override { outcome.stopped = true; }
  // stepReached and byteReached tell the step on the pins while it runs.
  const SequenceOutcome& Outcome() const { return outcome; }

 protected:
  PortRegisters Wanted(const PortRegisters& now) override;

 private:
  // The place in the bytes of the step to send next.
  std::size_t NextStep() const;

  SequenceOutcome outcome;
  std::int64_t start;
};
