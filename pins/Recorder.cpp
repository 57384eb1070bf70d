#include "pins/Recorder.h"

#include <algorithm>
#include <utility>

CRecorder::CRecorder(const RecordSettings& settings, std::string port) : settings(settings) {
  recording.port = std::move(port);
  recording.dataPinsAreInputs = settings.dataPinsAsInputs;
}

void CRecorder::Read(std::int64_t time, const PortRegisters& registers, std::uint64_t reads) {
  if (complete) return;
  const bool first = recording.reads == 0;
  recording.reads += reads;
  if (first) {
    firstReadTime = time;
    last = registers;
    ring.push_back({time, registers});
    if (settings.trigger.pin == 0) StartAt(time);
  } else {
    recording.longestGap = std::max(recording.longestGap, time - lastReadTime);
    const bool fires = !triggered && TriggerFires(last, registers);
    if (registers != last) Keep(time, registers);
    if (fires) StartAt(time);
  }
  lastReadTime = time;
  if (triggered && time - triggerTime >= settings.length.count()) complete = true;
}

void CRecorder::Output(std::int64_t time, const PortRegisters& registers) {
  if (!complete && recording.reads > 0 && registers != last) Keep(time, registers);
}

void CRecorder::Keep(std::int64_t time, const PortRegisters& registers) {
  last = registers;
  if (!triggered) {
    ring.push_back({time, registers});
    DropOldRing(time);
    return;
  }
  recording.changes.push_back({time - triggerTime, registers});
  StopAtBound();
}

void CRecorder::StopAtBound() {
  if (recording.changes.size() < settings.changeBound) return;
  recording.stoppedAtMemoryBound = true;
  complete = true;
}

bool CRecorder::TriggerFires(const PortRegisters& before, const PortRegisters& after) const {
  const Pin* pin = PinNumbered(settings.trigger.pin);
  if (!pin) return false;
  const bool was = PinLevel(*pin, before);
  const bool is = PinLevel(*pin, after);
  switch (settings.trigger.edge) {
    case TriggerEdge::Rising:
      return !was && is;
    case TriggerEdge::Falling:
      return was && !is;
    case TriggerEdge::Change:
      break;
  }
  return was != is;
}

// The pre-trigger part becomes the recording's start: the levels at the
// start of the pre-trigger time (or at the first read), then its changes.
void CRecorder::StartAt(std::int64_t time) {
  triggered = true;
  triggerTime = time;
  DropOldRing(time);
  const std::int64_t start = std::max(ring.front().time, time - settings.preTrigger.count());
  // Reserved pages cost no memory until a change is written into them, so
  // the bound is reserved at once: the vector never copies itself while the
  // recorder reads, and each change costs its 16 bytes. Only while the ring
  // is copied in do both hold it: the bound and a quarter of it at most.
  recording.changes.reserve(settings.changeBound);
  recording.changes.push_back({start - time, ring.front().registers});
  for (auto change = ring.begin() + 1; change != ring.end(); ++change)
    recording.changes.push_back({change->time - time, change->registers});
  std::deque<RecordedChange>().swap(ring);
  StopAtBound();
}

// Keeps the changes within the pre-trigger time before now, and the one
// before them that gives the levels at its start; never more than the
// pre-trigger share of the bound.
void CRecorder::DropOldRing(std::int64_t now) {
  const std::int64_t start = now - settings.preTrigger.count();
  while (ring.size() >= 2 && ring[1].time <= start) ring.pop_front();
  const std::size_t share = std::max<std::size_t>(settings.changeBound / PreTriggerShare, 1);
  while (ring.size() > share) ring.pop_front();
}

Recording CRecorder::Finish() {
  const std::int64_t origin = triggered ? triggerTime : lastReadTime;
  if (!triggered) {
    DropOldRing(lastReadTime);
    for (const RecordedChange& change : ring)
      recording.changes.push_back({change.time - origin, change.registers});
    if (!recording.changes.empty())
      recording.changes.front().time =
          std::max(recording.changes.front().time, -settings.preTrigger.count());
  }
  recording.triggered = triggered;
  recording.triggerTime = origin;
  recording.end = lastReadTime - origin;
  // An output written after the last read ends the recording at its time.
  if (!recording.changes.empty())
    recording.end = std::max(recording.end, recording.changes.back().time);
  recording.firstRead = firstReadTime - origin;
  complete = true;
  // The rest of the reservation goes: the recording may be kept for long.
  recording.changes.shrink_to_fit();
  return std::move(recording);
}
