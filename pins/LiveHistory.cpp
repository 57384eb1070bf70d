/*
 * Keeps a list of register changes in time order, adding an entry only when the values differ from
 * the last one and then trimming the front by age and by count.
 */
#include "pins/LiveHistory.h"

#include <algorithm>

bool CLiveHistory::Add(std::int64_t time, const PortRegisters& registers) {
  std::vector<RecordedChange>& changes = levels.changes;
  const bool kept = changes.empty() || changes.back().registers != registers;
  // A time earlier than the last entry's is raised to it, because the binary search in RollTo
  // needs the times in order.
  if (kept)
    changes.push_back({std::max(time, changes.empty() ? time : changes.back().time), registers});
  const bool dropped = RollTo(time);
  return kept || dropped;
}

bool CLiveHistory::RollTo(std::int64_t time) {
  std::vector<RecordedChange>& changes = levels.changes;
  levels.end = std::max(levels.end, time);
  if (!changes.empty()) levels.end = std::max(levels.end, changes.back().time);
  // The newest entry from before the minute stays: it gives the levels at its start.
  const auto inMinute =
      std::partition_point(changes.begin(), changes.end(),
                           [&](const RecordedChange& c) { return c.time < levels.end - Span; });
  const auto beforeMinute = inMinute == changes.begin() ? inMinute : inMinute - 1;
  // The min keeps this from stepping before begin: 4097 entries give begin + 1, 4096 or fewer give
  // begin.
  const auto withinCapacity =
      changes.end() - static_cast<std::ptrdiff_t>(std::min(changes.size(), Capacity));
  const auto oldestKept = std::max(beforeMinute, withinCapacity);
  const bool dropped = oldestKept != changes.begin();
  changes.erase(changes.begin(), oldestKept);
  return dropped;
}

void CLiveHistory::Clear() { levels = Recording(); }
