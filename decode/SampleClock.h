// The sample rate a decode runs at. A recording is a list of changes at
// nanosecond times; sigrok's decoders want the levels at a fixed rate. Sample
// k is the level at origin + k * period: the last change at or before it.
// The samples cover the whole recording, from its first entry through its
// end, or the part of it in a window: from the window's start (its levels
// those of the last change at or before it) through its end, nothing after.
//
// The rule, for the pins the decoders read (changes of other pins, and
// changes outside the window, do not count):
//  - fine enough that no two changes share a sample: the period is at most
//    the shortest time between two changes of those pins;
//  - never coarser than 1 MHz: the recorder reads the port about once a
//    microsecond at best, so a microsecond keeps every annotation within
//    about one read of the recording's own times, and timing decoders (uart's
//    baud rate, stepper_motor's speed) get many samples per bit;
//  - a rate of 1, 2 or 5 times a power of ten, so a period is a whole number
//    of nanoseconds and times convert back exactly, up to 1 GHz (1 ns, the
//    recording's own unit);
//  - bounded: at most sampleBound samples over what is decoded
//    (DefaultSampleBound: what the library scans in about 10 s at worst).
//    Where the bound makes it coarser than the rules above, down to 1 Hz,
//    changes closer than a period may share a sample (the later one wins: a
//    shorter pulse vanishes); mergedChanges counts them. A minute of
//    recording at 1 MHz is 60 million samples: the bound bites only where
//    changes come closer than about half a microsecond. Where even 1 Hz
//    gives more than the bound (a span of more than about six years at the
//    default), the clock is beyond the bound and nothing may be decoded with
//    it: a shorter window may be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/SampleLayout.h"
#include "pins/Recording.h"
#include "pins/Units.h"

constexpr std::uint64_t SlowestDecodeRate = 1;
constexpr std::uint64_t MinDecodeRate = 1'000'000;
constexpr std::uint64_t MaxDecodeRate = 1'000'000'000;

// A stretch of a recording's time: ns from the trigger, both ends included.
struct TimeSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;

  // Up to 2^64-2 ns for valid times.
  std::uint64_t Length() const { return units::SpanBetween(first, last); }
};

struct SampleClock {
  std::uint64_t rate = MinDecodeRate;  // samples per second
  std::int64_t period = 1000;          // nanoseconds per sample
  std::int64_t origin = 0;             // ns from the trigger: sample 0's time
  std::int64_t last = 0;               // ns from the trigger: the last time covered
  // From origin through last; more than the bound where BeyondBound.
  std::uint64_t samples = 0;
  // The rate the changes asked for; above rate when the bound lowered it.
  std::uint64_t wantedRate = MinDecodeRate;
  // Changes of the read pins that share a sample with the change before.
  std::uint64_t mergedChanges = 0;
  // Even the slowest rate gives more samples than the bound: nothing may be
  // decoded with this clock.
  bool beyondBound = false;

  bool Bounded() const { return rate < wantedRate; }
  // Ns from the trigger of a sample; one the decoders name may lie past the
  // end, past the latest time even, which then stands for it.
  std::int64_t TimeOf(std::uint64_t sample) const {
    return units::SaturatedAfter(
        origin, units::SaturatedProduct(sample, static_cast<std::uint64_t>(period)));
  }
  // The first sample that shows a change made at this time.
  std::uint64_t FirstSampleShowing(std::int64_t time) const {
    if (time <= origin) return 0;
    const std::uint64_t after = units::SpanBetween(origin, time);
    const auto step = static_cast<std::uint64_t>(period);
    return after / step + (after % step != 0);
  }
};

// From the recording's first entry through its end; none without entries.
std::optional<TimeSpan> RecordingSpan(const Recording& recording);

// The shortest length of a span that sampleBound samples at the slowest rate
// (1 Hz) do not cover; the largest uint64 where they cover every span.
std::uint64_t LengthBeyondBound(std::uint64_t sampleBound);
// Whether they cover span.
bool FitsSampleBound(const TimeSpan& span, std::uint64_t sampleBound);
// What a span beyond the bound needs: "more than 200000000 samples even at
// 1 Hz".
std::string BeyondBoundText(std::uint64_t sampleBound);

// The entry whose levels a clock from origin shows first: the last at or
// before it, or the first entry where none is. The recording has entries.
std::size_t FirstEntryShown(const Recording& recording, std::int64_t origin);

// The clock for decoding the pins of layout in the recording, or in the
// part of it in the window, by the rule above. A recording with no entries,
// or a window outside its span, gives no samples.
SampleClock ChooseSampleClock(const Recording& recording, const CSampleLayout& layout,
                              std::uint64_t sampleBound,
                              const std::optional<TimeSpan>& window = std::nullopt);
