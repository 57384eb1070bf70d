#include "decode/SampleClock.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

// A whole number of nanoseconds for every rate NiceRates gives.
std::int64_t PeriodOf(std::uint64_t rate) {
  return NanosecondsPerSecond / static_cast<std::int64_t>(rate);
}

// 1, 2, 5, 10, 20, 50, ... up to MaxDecodeRate.
std::vector<std::uint64_t> NiceRates() {
  std::vector<std::uint64_t> rates;
  for (std::uint64_t decade = 1; decade <= MaxDecodeRate; decade *= 10)
    for (std::uint64_t step : {1, 2, 5})
      if (decade * step <= MaxDecodeRate) rates.push_back(decade * step);
  return rates;
}

// Calls visit with the time of each change of the layout's pins after the
// first entry.
template <typename Visit>
void ForEachPinChange(const Recording& recording, const CSampleLayout& layout, Visit visit) {
  std::uint32_t levels = layout.Levels(recording.changes.front().registers);
  for (const RecordedChange& change : recording.changes) {
    const std::uint32_t now = layout.Levels(change.registers);
    if (now == levels) continue;
    levels = now;
    visit(change.time);
  }
}

// The shortest time between two changes of the layout's pins; 0 when there
// are fewer than two. Changes at the same time share a sample at any rate and
// ask for none.
std::int64_t ShortestGap(const Recording& recording, const CSampleLayout& layout) {
  std::int64_t shortest = 0;
  std::optional<std::int64_t> last;
  ForEachPinChange(recording, layout, [&](std::int64_t time) {
    if (last && time > *last && (shortest == 0 || time - *last < shortest)) shortest = time - *last;
    last = time;
  });
  return shortest;
}

// Changes that the clock puts into the sample of the change before them (the
// first entry's levels are sample 0).
std::uint64_t CountMerged(const Recording& recording, const CSampleLayout& layout,
                          const SampleClock& clock) {
  std::uint64_t merged = 0;
  std::uint64_t lastSample = 0;
  ForEachPinChange(recording, layout, [&](std::int64_t time) {
    const std::uint64_t sample = clock.FirstSampleShowing(time);
    if (sample == lastSample) ++merged;
    lastSample = sample;
  });
  return merged;
}

}  // namespace

SampleClock ChooseSampleClock(const Recording& recording, const CSampleLayout& layout,
                              std::uint64_t sampleBound) {
  SampleClock clock;
  if (recording.changes.empty()) return clock;
  clock.origin = recording.changes.front().time;
  const std::int64_t last = std::max(recording.end, recording.changes.back().time);
  const std::int64_t span = last - clock.origin;

  const std::int64_t gap = ShortestGap(recording, layout);
  const std::vector<std::uint64_t> rates = NiceRates();
  // The first rate whose period fits in the gap, from the floor up.
  auto wanted = std::lower_bound(rates.begin(), rates.end(), MinDecodeRate);
  while (gap > 0 && wanted + 1 != rates.end() && PeriodOf(*wanted) > gap) ++wanted;
  clock.wantedRate = *wanted;
  // Then down until the bound holds, or at the slowest rate.
  auto chosen = wanted;
  const auto samplesAt = [span](std::uint64_t rate) {
    return static_cast<std::uint64_t>(span / PeriodOf(rate)) + 1;
  };
  while (chosen != rates.begin() && samplesAt(*chosen) > sampleBound) --chosen;
  clock.rate = *chosen;
  clock.period = PeriodOf(clock.rate);
  clock.samples = samplesAt(clock.rate);
  clock.mergedChanges = CountMerged(recording, layout, clock);
  return clock;
}
