// The sample rate a decode runs at. A recording is a list of changes at
// nanosecond times; sigrok's decoders want the levels at a fixed rate. Sample
// k is the level at origin + k * period: the last change at or before it.
//
// The rule, for the pins the decoders read (changes of other pins do not
// count):
//  - fine enough that no two changes share a sample: the period is at most
//    the shortest time between two changes of those pins;
//  - never coarser than 1 MHz: the recorder reads the port about once a
//    microsecond at best, so a microsecond keeps every annotation within
//    about one read of the recording's own times, and timing decoders (uart's
//    baud rate, stepper_motor's speed) get many samples per bit;
//  - a rate of 1, 2 or 5 times a power of ten, so a period is a whole number
//    of nanoseconds and times convert back exactly, up to 1 GHz (1 ns, the
//    recording's own unit);
//  - bounded: at most sampleBound samples from the first entry to the end
//    (DefaultSampleBound: what the library scans in about 10 s at worst).
//    Where the bound makes it coarser, changes closer than a period may share
//    a sample (the later one wins: a shorter pulse vanishes); mergedChanges
//    counts them. A minute of recording at 1 MHz is 60 million samples: the
//    bound bites only where changes come closer than about half a
//    microsecond.
#pragma once

#include <cstdint>
#include <vector>

#include "decode/SampleLayout.h"
#include "pins/Recording.h"

constexpr std::uint64_t MinDecodeRate = 1'000'000;
constexpr std::uint64_t MaxDecodeRate = 1'000'000'000;

struct SampleClock {
  std::uint64_t rate = MinDecodeRate;  // samples per second
  std::int64_t period = 1000;          // nanoseconds per sample
  std::int64_t origin = 0;             // ns from the trigger: the first entry's time
  std::uint64_t samples = 0;           // from the first entry through the recording's end
  // The rate the changes asked for; above rate when the bound lowered it.
  std::uint64_t wantedRate = MinDecodeRate;
  // Changes of the read pins that share a sample with the change before.
  std::uint64_t mergedChanges = 0;

  bool Bounded() const { return rate < wantedRate; }
  // Ns from the trigger of a sample (one the decoders name may lie past the end).
  std::int64_t TimeOf(std::uint64_t sample) const {
    return origin + static_cast<std::int64_t>(sample) * period;
  }
  // The first sample that shows a change made at this time.
  std::uint64_t FirstSampleShowing(std::int64_t time) const {
    return time <= origin ? 0 : static_cast<std::uint64_t>((time - origin + period - 1) / period);
  }
};

// The clock for decoding the pins of layout in the recording, by the rule
// above. A recording with no entries gives no samples.
SampleClock ChooseSampleClock(const Recording& recording, const CSampleLayout& layout,
                              std::uint64_t sampleBound);
