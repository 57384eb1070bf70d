// A recording of a port's pins: the changes, not the samples. Each entry is a
// time and the three registers after the change, so memory follows activity,
// not length. Inputs (the status register, and the data register while the
// data pins are switched to inputs) come from the recorder's reads; outputs
// the user or a timed job wrote meanwhile enter at the time of their write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pins/Pins.h"

struct RecordedChange {
  // Nanoseconds from the trigger; negative in the pre-trigger part.
  std::int64_t time;
  PortRegisters registers;
};

struct Recording {
  std::string port;  // "parport1"
  // The data pins were inputs (read from the port) rather than outputs.
  bool dataPinsAreInputs = false;
  // The first entry holds the levels at the recording's start, the rest one
  // change each, in time order: an entry is never earlier than the one before
  // it. Two may share a time (an output stamped in the nanosecond of the read
  // before it); the later one holds from then on.
  std::vector<RecordedChange> changes;
  // Nanoseconds from the trigger to the recording's end: its last read, or
  // its last change if an output came after that read. No change is later.
  std::int64_t end = 0;
  // Nanoseconds from the trigger to the first read the recorder made (while
  // it waited for the trigger too): with reads, the rate it achieved.
  std::int64_t firstRead = 0;
  // The trigger's time on the monotonic clock (CLOCK_MONOTONIC, nanoseconds),
  // to set the recording beside other events of the same machine.
  std::int64_t triggerTime = 0;
  // False when it was stopped before its trigger came: then times count from
  // the stop and the changes are the pre-trigger part alone.
  bool triggered = true;

  // False for a recording read from another program's file, which has no
  // reads and so none of the figures below.
  bool hasReadFigures = true;
  // Figures of the reads that made it.
  std::uint64_t reads = 0;
  // The longest time between two reads: an input pulse shorter than this may
  // be missing.
  std::int64_t longestGap = 0;
  // The memory bound ended the recording before its length.
  bool stoppedAtMemoryBound = false;
  // The port failed, as errno: the recording ends there with what it has.
  int error = 0;
};

// Reads per second over the whole time the recorder read; 0 for fewer than
// two reads, or no span to give a rate over.
inline double ReadRate(const Recording& recording) {
  std::int64_t span = 0;
  if (recording.reads < 2 || __builtin_sub_overflow(recording.end, recording.firstRead, &span) ||
      span <= 0)
    return 0;
  return static_cast<double>(recording.reads - 1) * 1e9 / static_cast<double>(span);
}
