/*
 * Hands out the samples of a clock as runs of equal levels. Entries due by the current sample are
 * taken in first, then the levels they leave are repeated up to the sample where the next entry
 * shows. The position, the next entry and the levels carry over between calls, so a chunk may end
 * in the middle of a run.
 */
#include "decode/SampleChunker.h"

#include <algorithm>
#include <cstring>

CSampleChunker::CSampleChunker(const Recording& recording, const CSampleLayout& layout,
                               const SampleClock& clock)
    : recording(recording), layout(layout), clock(clock) {
  // Without samples there may be no entries either, and then no levels to start from.
  if (clock.samples == 0) return;
  // Sample 0 shows the levels at the origin; the entries before are over.
  const std::size_t shown = FirstEntryShown(recording, clock.origin);
  levels = layout.Levels(recording.changes[shown].registers);
  nextChange = shown + 1;
}

std::size_t CSampleChunker::Next(std::uint8_t* buffer, std::size_t maxSamples,
                                 std::size_t maxChanges) {
  const std::uint64_t start = position;
  const std::uint64_t end = std::min<std::uint64_t>(position + maxSamples, clock.samples);
  std::size_t changes = 0;
  const std::vector<RecordedChange>& entries = recording.changes;
  while (position < end && changes < maxChanges) {
    // Every entry due by this sample, the last of them winning.
    for (; nextChange < entries.size() &&
           clock.FirstSampleShowing(entries[nextChange].time) <= position;
         ++nextChange) {
      const std::uint32_t now = layout.Levels(entries[nextChange].registers);
      // An entry that moves only pins outside the layout does not count as a change.
      if (now != levels) ++changes;
      levels = now;
    }
    // Then the same levels up to the next entry's sample: at least one.
    const std::uint64_t until =
        nextChange < entries.size()
            ? std::min(end, clock.FirstSampleShowing(entries[nextChange].time))
            : end;
    // With origin 0 and a period of 1000 ns, a change at 1500 ns first shows in sample 2: samples
    // 0 and 1 keep the levels before it.
    Fill(buffer + (position - start) * layout.UnitSize(),
         static_cast<std::size_t>(until - position));
    position = until;
  }
  return static_cast<std::size_t>(position - start);
}

void CSampleChunker::Fill(std::uint8_t* buffer, std::size_t count) const {
  const std::size_t unitSize = layout.UnitSize();
  if (unitSize == 1) {
    std::memset(buffer, static_cast<int>(levels), count);
    return;
  }
  std::uint8_t unit[sizeof levels];
  // Shifting puts the low byte first whatever the machine's byte order: 0x0102 in two bytes
  // becomes 02 01.
  for (std::size_t byte = 0; byte < unitSize; ++byte)
    unit[byte] = static_cast<std::uint8_t>(levels >> (8 * byte));
  for (std::size_t sample = 0; sample < count; ++sample, buffer += unitSize)
    std::memcpy(buffer, unit, unitSize);
}
