// What a recording keeps of the reads and writes it is given: only changes,
// a pre-trigger part in a ring until the trigger comes, and a bound on memory.
// It knows no port and no clock: the port worker feeds it reads and writes
// with their monotonic times, so the rules here are tested without either.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "pins/Pins.h"
#include "pins/Recording.h"

enum class TriggerEdge { Rising, Falling, Change };

struct RecordTrigger {
  // The input pin watched (status pins; data pins too while they are inputs),
  // or 0 to start at once.
  int pin = 0;
  TriggerEdge edge = TriggerEdge::Change;
};

// The memory bound: 4 Mi changes of 16 bytes, 64 MiB. Reaching it ends the
// recording with what it has.
constexpr std::size_t RecordingChangeBound = 4 * 1024 * 1024;
// The pre-trigger part keeps at most a quarter of the bound (as a logic
// analyser's capture ratio does), so that at least three quarters are left
// for what follows the trigger.
constexpr std::size_t PreTriggerShare = 4;

constexpr std::chrono::milliseconds MinRecordingLength{10};
constexpr std::chrono::seconds MaxRecordingLength{60};

struct RecordSettings {
  std::chrono::nanoseconds length = std::chrono::seconds(1);
  RecordTrigger trigger;
  // Kept from before the trigger; no more than the recorder had read.
  std::chrono::nanoseconds preTrigger{0};
  // Switch the data pins to inputs for the recording, and back after it.
  bool dataPinsAsInputs = false;
  std::size_t changeBound = RecordingChangeBound;
};

class CRecorder {
 public:
  CRecorder(const RecordSettings& settings, std::string port);

  // A read of the port stamped with a monotonic time in nanoseconds: the
  // registers as they are now (status read; data read too while the data pins
  // are inputs). It may stand for several reads that found the same levels,
  // the last of them stamped; the gap figure is then over all of them.
  void Read(std::int64_t time, const PortRegisters& registers, std::uint64_t reads = 1);
  // An output written at that time; the registers after the write.
  void Output(std::int64_t time, const PortRegisters& registers);

  bool Triggered() const { return triggered; }
  // The length has passed since the trigger, or the memory bound is reached.
  bool Complete() const { return complete; }
  std::uint64_t Reads() const { return recording.reads; }
  std::size_t ChangesKept() const { return triggered ? recording.changes.size() : ring.size(); }

  // The recording as it stands, with times from the trigger (or, before it,
  // from the last read), holding no more memory than its changes take. The
  // recorder is spent afterwards.
  Recording Finish();

 private:
  void Keep(std::int64_t time, const PortRegisters& registers);
  void StopAtBound();
  bool TriggerFires(const PortRegisters& before, const PortRegisters& after) const;
  void StartAt(std::int64_t time);
  void DropOldRing(std::int64_t now);

  RecordSettings settings;
  Recording recording;
  // Before the trigger: the latest changes with monotonic times, at most the
  // pre-trigger share of the bound; the first one gives the levels where the
  // pre-trigger part begins.
  std::deque<RecordedChange> ring;
  PortRegisters last;
  std::int64_t firstReadTime = 0;
  std::int64_t lastReadTime = 0;
  std::int64_t triggerTime = 0;
  bool triggered = false;
  bool complete = false;
};
