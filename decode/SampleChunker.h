// Turns a recording's changes into the samples of a clock (the whole
// recording or the window the clock covers), a chunk at a time
// into the caller's buffer, so that memory stays the buffer's whatever the
// recording's length. A chunk also ends after a given number of changes:
// the decoders' cost follows the changes more than the samples, so Cancel and
// progress come as often on a busy line as on a quiet one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/SampleClock.h"
#include "decode/SampleLayout.h"
#include "pins/Recording.h"

class CSampleChunker {
 public:
  // All three must outlive the chunker.
  CSampleChunker(const Recording& recording, const CSampleLayout& layout, const SampleClock& clock);

  // Writes the next samples into buffer (layout.UnitSize() bytes each, least
  // significant byte first): at most maxSamples, and none after the sample
  // that shows the maxChanges-th change of the chunk. Gives how many; 0 once
  // every sample of the clock was given.
  std::size_t Next(std::uint8_t* buffer, std::size_t maxSamples, std::size_t maxChanges);
  // Samples given so far: the number of the next one.
  std::uint64_t Position() const { return position; }

 private:
  void Fill(std::uint8_t* buffer, std::size_t count) const;

  const Recording& recording;
  const CSampleLayout& layout;
  const SampleClock& clock;
  std::uint64_t position = 0;
  std::size_t nextChange = 0;  // the first entry not yet in the samples
  // The levels of the entry before it.
  std::uint32_t levels = 0;
};
