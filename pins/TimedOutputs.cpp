/*
 * Works out what a pulse or a sequence writes and when, measures how closely the writes kept to
 * time, and words the results for the log. The caller repeats one cycle until Done: NextDeadline,
 * NextRegisters, the write itself, then Written with its clock stamps. Written moves the run on,
 * so it must follow each write; until then the run keeps asking for the same step. Deadlines and
 * stamps are nanoseconds and must come from the same clock as start.
 */
#include "pins/TimedOutputs.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The lowest time there is, so a deadline set to it has already passed on any clock.
constexpr std::int64_t Immediately = std::numeric_limits<std::int64_t>::min();

std::int64_t Middle(std::int64_t before, std::int64_t after) {
  // Halving the difference avoids the overflow that adding two large stamps could cause. 100 and
  // 107 give 103.
  return before + (after - before) / 2;
}

// "5.000 ms" for nanoseconds.
std::string Milliseconds(std::int64_t nanoseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(nanoseconds) / 1e6);
  return text;
}

std::string HexByte(std::uint8_t value) { return HexText(value).toStdString(); }

}  // namespace

std::vector<std::uint8_t> PresetBytes(SequencePreset preset) {
  std::vector<std::uint8_t> bytes;
  switch (preset) {
    case SequencePreset::WalkingOne:
      for (int bit = 0; bit < 8; ++bit) bytes.push_back(static_cast<std::uint8_t>(1 << bit));
      break;
    case SequencePreset::WalkingZero:
      // ~ works on an int, and the cast keeps its low byte: bit 0 gives 0xFE, bit 7 gives 0x7F.
      for (int bit = 0; bit < 8; ++bit) bytes.push_back(static_cast<std::uint8_t>(~(1 << bit)));
      break;
    case SequencePreset::CountUp:
      for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
      break;
    case SequencePreset::Alternate:
      bytes = {0x55, 0xAA};
      break;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> ParseSequence(const QString& text, QString& error) {
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  // A run of blanks and commas counts as one separator, and those at either end add no empty word,
  // so " 01, 02 " gives two words.
  const QStringList words = text.split(separators, Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    error = QStringLiteral("No bytes: type them in hex, such as 01 02 04 08");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < words.size(); ++i) {
    const std::optional<std::uint8_t> byte = ParseDataByte(words[i]);
    if (!byte) {
      error = QStringLiteral("\"%1\" (byte %2) is not a byte in hex: use 00 to FF")
                  .arg(words[i])
                  .arg(i + 1);
      return std::nullopt;
    }
    bytes.push_back(*byte);
  }
  error.clear();
  return bytes;
}

QString SequenceText(const std::vector<std::uint8_t>& bytes) {
  QStringList words;
  for (std::uint8_t byte : bytes) words << HexText(byte);
  return words.join(QLatin1Char(' '));
}

std::string DescribePulse(const PulseOutcome& outcome) {
  const PulseRequest& asked = outcome.asked;
  std::string what =
      asked.pin == 0 ? "data " + HexByte(asked.byte) : PinText(*PinNumbered(asked.pin));
  std::string line = "pulse " + what + " for " + Milliseconds(asked.width.count()) + ": ";
  // A failed pulse gets no figures, since its width may never have been measured.
  if (outcome.error) return line + "failed";
  line += "held " + Milliseconds(outcome.achievedWidth) + " (writes took up to " +
          Milliseconds(outcome.longestWrite) + ")";
  return outcome.stopped ? line + ", stopped early" : line;
}

std::string DescribeSequence(const SequenceOutcome& outcome) {
  const SequenceRequest& asked = outcome.asked;
  std::string line =
      "sequence " + SequenceText(asked.bytes).toStdString() + " every " +
      Milliseconds(asked.step.count()) + ", " +
      (asked.repeats == 0 ? std::string("until Stop") : std::to_string(asked.repeats) + " times") +
      ": " + std::to_string(outcome.stepsSent) + " steps, largest step error " +
      Milliseconds(outcome.largestStepError);
  if (outcome.error) line += ", failed";
  // Steps are counted from 0 inside and from 1 in the log. Before the first step there is no byte
  // to name.
  if (outcome.stopped && outcome.stepsSent > 0)
    line += ", stopped at step " + std::to_string(outcome.stepReached + 1) + " (" +
            HexByte(outcome.byteReached) + ")";
  return line;
}

PortRegisters CTimedRun::NextRegisters(const PortRegisters& now, const PortRegisters& kept) {
  const PortRegisters wanted = Wanted(now);
  // Bits set in keep come from the user, the rest from the run: run 0x0F, user 0xF0 and keep 0x81
  // give 0x0E | 0x80 = 0x8E.
  const auto merge = [](std::uint8_t run, std::uint8_t user, std::uint8_t keep) {
    return static_cast<std::uint8_t>((run & ~keep) | (user & keep));
  };
  return PortRegisters{merge(wanted.data, now.data, kept.data),
                       merge(wanted.control, now.control, kept.control), now.status};
}

CPulseRun::CPulseRun(const PulseRequest& request, std::int64_t start) : deadline(start) {
  outcome.asked = request;
}

PortRegisters CPulseRun::Wanted(const PortRegisters& now) {
  // writes counts the writes that succeeded: at 0 the pulse is still to begin, at 1 it is on the
  // pins and must be undone, at 2 the run is over.
  if (writes == 1) {
    // Back to what it was: the byte, or the one pin, so other pins set since stay.
    if (outcome.asked.pin == 0) return PortRegisters{before.data, now.control, now.status};
    const Pin& pin = *PinNumbered(outcome.asked.pin);
    return WithPinLevel(pin, now, PinLevel(pin, before));
  }
  // Remembered here rather than in the constructor, so the pulse returns to the levels found just
  // as it begins.
  before = now;
  if (outcome.asked.pin == 0) return PortRegisters{outcome.asked.byte, now.control, now.status};
  const Pin& pin = *PinNumbered(outcome.asked.pin);
  // The pulse is the opposite of the present level, so a pin that rests high goes low.
  return WithPinLevel(pin, now, !PinLevel(pin, now));
}

// The parameter before is a clock stamp here and hides the field of that name, which holds
// registers.
void CPulseRun::Written(std::int64_t before, std::int64_t after, int error) {
  if (error) {
    outcome.error = error;
    return;
  }
  outcome.longestWrite = std::max(outcome.longestWrite, after - before);
  if (++writes == 1) {
    firstMiddle = Middle(before, after);
    // The width runs from the middle of the actual first write, not from start, so a late
    // beginning does not shorten the pulse. A write from 1000 to 1200 and a width of 5000 give
    // 6100.
    deadline = outcome.stopped ? Immediately : firstMiddle + outcome.asked.width.count();
  } else {
    outcome.achievedWidth = Middle(before, after) - firstMiddle;
  }
}

void CPulseRun::Stop() {
  outcome.stopped = true;
  // Once the first write is out, the one that restores the pins is still owed, so the run is made
  // due at once rather than done.
  if (writes == 0)
    writes = 2;  // never started: nothing to return to
  else
    deadline = Immediately;
}

CSequenceRun::CSequenceRun(const SequenceRequest& request, std::int64_t start) : start(start) {
  outcome.asked = request;
}

bool CSequenceRun::Done() const {
  // Empty bytes count as done, which keeps NextStep from dividing by zero as long as the caller
  // asks Done first.
  if (outcome.stopped || outcome.error || outcome.asked.bytes.empty()) return true;
  // Widened before multiplying, so a large repeat count cannot overflow an int. Three repeats of
  // four bytes end after 12 steps.
  const std::uint64_t total =
      static_cast<std::uint64_t>(outcome.asked.repeats) * outcome.asked.bytes.size();
  return outcome.asked.repeats > 0 && outcome.stepsSent >= total;
}

std::int64_t CSequenceRun::NextDeadline() const {
  // Counted from start each time, so one late write does not push back those after it. Start 1000,
  // step 100 and 3 steps sent give 1300.
  return start + static_cast<std::int64_t>(outcome.stepsSent) * outcome.asked.step.count();
}

std::size_t CSequenceRun::NextStep() const {
  // With 4 bytes and 9 steps sent, the next is byte 1, in the third pass.
  return static_cast<std::size_t>(outcome.stepsSent % outcome.asked.bytes.size());
}

PortRegisters CSequenceRun::Wanted(const PortRegisters& now) {
  return PortRegisters{outcome.asked.bytes[NextStep()], now.control, now.status};
}

void CSequenceRun::Written(std::int64_t before, std::int64_t after, int error) {
  if (error) {
    outcome.error = error;
    return;
  }
  // NextDeadline and NextStep follow stepsSent, so they must be read before it goes up; afterwards
  // they would speak of the step to come.
  const std::int64_t late = std::llabs(Middle(before, after) - NextDeadline());
  outcome.largestStepError = std::max(outcome.largestStepError, late);
  outcome.stepReached = NextStep();
  outcome.byteReached = outcome.asked.bytes[outcome.stepReached];
  ++outcome.stepsSent;
}
