// A decode of a recording as the waveform view and the annotation table show
// it: one lane per annotation row of each decoder that gave any, each with
// its annotations in time order, and every annotation once in the order of
// their starts. Made once, on the decode's own thread, and shared read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "decode/DecodeRequest.h"
#include "decode/DecodeResult.h"
#include "pins/RecordingTraces.h"

class CDecoderLibrary;

struct AnnotationLane {
  // The decoder's name ("SPI") and the row's description ("MOSI data").
  std::string decoder, rowName;
  std::uint16_t stack = 0, level = 0, row = 0;
  // The lane's annotations, in the order of their starts, side by side so a
  // view finds the first it shows by binary search: their starts and ends
  // (ns from the trigger), their texts (into DecodeResult::texts), and the
  // latest end up to each one, which never falls.
  std::vector<std::int64_t> starts, ends, latestEnds;
  std::vector<std::uint32_t> texts;

  std::size_t Size() const { return starts.size(); }
  // "SPI: MOSI data"
  std::string Label() const { return rowName.empty() ? decoder : decoder + ": " + rowName; }
  // The first annotation that ends at or after time.
  std::size_t FirstEndingFrom(std::int64_t time) const;
};

// An annotation by its lane and its place in the lane.
struct LanePlace {
  std::uint32_t lane;
  std::uint32_t index;
};

struct DecodedRecording {
  SharedRecording recording;
  DecodeRequest request;
  DecodeResult result;
  std::vector<AnnotationLane> lanes;
  // Every annotation in the order of its start (then of its lane).
  std::vector<LanePlace> byStart;

  const std::vector<std::string>& TextsOf(const LanePlace& place) const {
    return result.texts[lanes[place.lane].texts[place.index]];
  }
};
using SharedDecode = std::shared_ptr<const DecodedRecording>;

// The decode arranged in lanes; the library names the decoders and rows.
SharedDecode Arranged(SharedRecording recording, DecodeRequest request, DecodeResult result,
                      const CDecoderLibrary& library);
