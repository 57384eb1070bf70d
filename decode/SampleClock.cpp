#include "decode/SampleClock.h"

#include <algorithm>

namespace {

constexpr std::uint64_t NanosecondsPerSecond = 1'000'000'000;

// A whole number of nanoseconds for every rate NiceRates gives.
std::uint64_t PeriodOf(std::uint64_t rate) { return NanosecondsPerSecond / rate; }

// Samples one a period apart from the start of a span of this length
// through its end: at most 2^64-1, for the longest span at 1 GHz.
std::uint64_t SamplesOver(std::uint64_t length, std::uint64_t period) {
  return length / period + 1;
}

// 1, 2, 5, 10, 20, 50, ... from SlowestDecodeRate up to MaxDecodeRate.
std::vector<std::uint64_t> NiceRates() {
  std::vector<std::uint64_t> rates;
  for (std::uint64_t decade = SlowestDecodeRate; decade <= MaxDecodeRate; decade *= 10)
    for (std::uint64_t step : {1, 2, 5})
      if (decade * step <= MaxDecodeRate) rates.push_back(decade * step);
  return rates;
}

// Calls visit with the time of each change of the layout's pins that the
// samples of span show after the first: those after its start, through its
// end.
template <typename Visit>
void ForEachPinChange(const Recording& recording, const CSampleLayout& layout, const TimeSpan& span,
                      Visit visit) {
  const std::vector<RecordedChange>& entries = recording.changes;
  std::size_t entry = FirstEntryShown(recording, span.first);
  std::uint32_t levels = layout.Levels(entries[entry].registers);
  for (++entry; entry < entries.size() && entries[entry].time <= span.last; ++entry) {
    const std::uint32_t now = layout.Levels(entries[entry].registers);
    if (now == levels) continue;
    levels = now;
    visit(entries[entry].time);
  }
}

// The shortest time between two changes of the layout's pins in span; 0 when
// there are fewer than two. Changes at the same time share a sample at any
// rate and ask for none.
std::uint64_t ShortestGap(const Recording& recording, const CSampleLayout& layout,
                          const TimeSpan& span) {
  std::uint64_t shortest = 0;
  std::optional<std::int64_t> last;
  ForEachPinChange(recording, layout, span, [&](std::int64_t time) {
    if (last && time > *last) {
      const std::uint64_t gap = units::SpanBetween(*last, time);
      if (shortest == 0 || gap < shortest) shortest = gap;
    }
    last = time;
  });
  return shortest;
}

// Changes that the clock puts into the sample of the change before them (the
// levels at the origin are sample 0).
std::uint64_t CountMerged(const Recording& recording, const CSampleLayout& layout,
                          const SampleClock& clock) {
  std::uint64_t merged = 0;
  std::uint64_t lastSample = 0;
  ForEachPinChange(recording, layout, {clock.origin, clock.last}, [&](std::int64_t time) {
    const std::uint64_t sample = clock.FirstSampleShowing(time);
    if (sample == lastSample) ++merged;
    lastSample = sample;
  });
  return merged;
}

}  // namespace

std::optional<TimeSpan> RecordingSpan(const Recording& recording) {
  if (recording.changes.empty()) return std::nullopt;
  return TimeSpan{recording.changes.front().time,
                  std::max(recording.end, recording.changes.back().time)};
}

std::uint64_t LengthBeyondBound(std::uint64_t sampleBound) {
  return units::SaturatedProduct(sampleBound, PeriodOf(SlowestDecodeRate));
}

std::string BeyondBoundText(std::uint64_t sampleBound) {
  return "more than " + std::to_string(sampleBound) + " samples even at " +
         std::to_string(SlowestDecodeRate) + " Hz";
}

bool FitsSampleBound(const TimeSpan& span, std::uint64_t sampleBound) {
  return span.Length() < LengthBeyondBound(sampleBound);
}

std::size_t FirstEntryShown(const Recording& recording, std::int64_t origin) {
  const std::vector<RecordedChange>& entries = recording.changes;
  const auto after = std::partition_point(
      entries.begin(), entries.end(),
      [origin](const RecordedChange& change) { return change.time <= origin; });
  return after == entries.begin() ? 0 : static_cast<std::size_t>(after - entries.begin()) - 1;
}

SampleClock ChooseSampleClock(const Recording& recording, const CSampleLayout& layout,
                              std::uint64_t sampleBound, const std::optional<TimeSpan>& window) {
  SampleClock clock;
  std::optional<TimeSpan> covered = RecordingSpan(recording);
  if (!covered) return clock;
  if (window) {
    covered->first = std::max(covered->first, window->first);
    covered->last = std::min(covered->last, window->last);
    if (covered->first > covered->last) return clock;
  }
  clock.origin = covered->first;
  clock.last = covered->last;

  const std::uint64_t gap = ShortestGap(recording, layout, *covered);
  const std::vector<std::uint64_t> rates = NiceRates();
  // The first rate whose period fits in the gap, from the floor up.
  auto wanted = std::lower_bound(rates.begin(), rates.end(), MinDecodeRate);
  while (gap > 0 && wanted + 1 != rates.end() && PeriodOf(*wanted) > gap) ++wanted;
  clock.wantedRate = *wanted;
  // Then down until the bound holds, or at the slowest rate.
  auto chosen = wanted;
  const std::uint64_t length = covered->Length();
  const auto samplesAt = [length](std::uint64_t rate) {
    return SamplesOver(length, PeriodOf(rate));
  };
  while (chosen != rates.begin() && samplesAt(*chosen) > sampleBound) --chosen;
  clock.rate = *chosen;
  clock.period = static_cast<std::int64_t>(PeriodOf(clock.rate));
  clock.samples = samplesAt(clock.rate);
  clock.beyondBound = clock.samples > sampleBound;
  if (!clock.beyondBound) clock.mergedChanges = CountMerged(recording, layout, clock);
  return clock;
}
