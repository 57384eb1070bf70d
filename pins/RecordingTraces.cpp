/*
 * Turns a recording's register changes into flip times, walking all the changes once for each pin.
 * Progress is asked between pins, not within one.
 */
#include "pins/RecordingTraces.h"

#include <cerrno>
#include <utility>

int TracesOf(const Recording& recording, std::vector<PinTrace>& traces,
             const FileProgress& progress) {
  std::vector<PinTrace> made;
  const std::vector<const Pin*>& pins = TracePins();
  for (std::size_t i = 0; i < pins.size(); ++i) {
    if (progress && !progress(static_cast<double>(i) / static_cast<double>(pins.size())))
      return ECANCELED;
    const Pin& pin = *pins[i];
    PinTrace trace{
        &pin, !recording.changes.empty() && PinLevel(pin, recording.changes.front().registers), {}};
    bool level = trace.firstLevel;
    for (const RecordedChange& change : recording.changes) {
      // Entries that leave this pin alone add no edge: levels 0, 0, 1, 0 at times 0, 5, 9, 12 give
      // edges 9 and 12.
      if (PinLevel(pin, change.registers) == level) continue;
      level = !level;
      trace.edges.push_back(change.time);
    }
    made.push_back(std::move(trace));
  }
  // Assigned only here, so a stopped run leaves the caller's traces as they were.
  traces = std::move(made);
  return 0;
}

SharedRecording Traced(Recording recording, const FileProgress& progress) {
  auto traced = std::make_shared<TracedRecording>();
  traced->recording = std::move(recording);
  if (TracesOf(traced->recording, traced->traces, progress) != 0) return nullptr;
  return traced;
}
