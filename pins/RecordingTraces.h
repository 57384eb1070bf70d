// A recording as the waveform view draws it: for each pin, its first level
// and the times it flips. Made once for a recording, off the window's thread
// when the recording is big, and kept beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pins/Pins.h"
#include "pins/Recording.h"
#include "pins/RecordingFiles.h"

struct PinTrace {
  const Pin* pin;
  bool firstLevel;
  std::vector<std::int64_t> edges;
};

// One trace per pin, in the order of TracePins(); empty traces for a
// recording with no entries. Fails with ECANCELED when progress says to stop.
int TracesOf(const Recording& recording, std::vector<PinTrace>& traces,
             const FileProgress& progress = {});

// A recording with its traces, shared read-only by the session, the view and
// whatever saves or decodes it.
struct TracedRecording {
  Recording recording;
  std::vector<PinTrace> traces;
};
using SharedRecording = std::shared_ptr<const TracedRecording>;

// The recording with its traces; none when progress says to stop.
SharedRecording Traced(Recording recording, const FileProgress& progress = {});
