/*
 * Turns the flat list of a finished decode into lanes that can be searched by time. Annotations
 * are split by stack, level and row, each lane is named and sorted, and one index over all the
 * lanes then orders them by start. That index refers to places within lanes, so the lanes must be
 * in their final order before it is built. Texts stay in the result, where the lanes point to them
 * by number.
 */
#include "decode/DecodedRecording.h"

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <tuple>

#include "decode/DecoderLibrary.h"

namespace {

using LaneKey = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;  // stack, level, row

// A decoder the library does not know is shown by its id; rowName then stays empty and Label gives
// the decoder alone.
void Name(AnnotationLane& lane, const DecodeRequest& request, const CDecoderLibrary& library) {
  const DecoderInfo* decoder = library.Find(request.stacks[lane.stack][lane.level].id);
  lane.decoder = decoder ? decoder->name : request.stacks[lane.stack][lane.level].id;
  if (decoder && lane.row < decoder->annotationRows.size())
    lane.rowName = decoder->annotationRows[lane.row].desc;
}

// Each lane's annotations by start; the latest end up to each.
void SortLane(AnnotationLane& lane) {
  // The lane's vectors must move in step, so places are sorted instead of values: starts 30, 10,
  // 20 give the order 1, 2, 0.
  std::vector<std::size_t> order(lane.starts.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so annotations with equal starts keep the order in which they were given.
  std::stable_sort(order.begin(), order.end(), [&lane](std::size_t a, std::size_t b) {
    return lane.starts[a] < lane.starts[b];
  });
  AnnotationLane sorted = lane;
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted.starts[i] = lane.starts[order[i]];
    sorted.ends[i] = lane.ends[order[i]];
    sorted.texts[i] = lane.texts[order[i]];
  }
  sorted.latestEnds.resize(sorted.ends.size());
  std::int64_t latest = INT64_MIN;
  // Ends 50, 20, 70 give latest ends 50, 50, 70.
  for (std::size_t i = 0; i < sorted.ends.size(); ++i)
    sorted.latestEnds[i] = latest = std::max(latest, sorted.ends[i]);
  lane = std::move(sorted);
}

}  // namespace

// The ends themselves may fall, so the search runs on latestEnds: with 50, 50, 70, time 60 gives
// place 2, and a time past 70 gives Size(). Annotations after the place found may still end before
// time.
std::size_t AnnotationLane::FirstEndingFrom(std::int64_t time) const {
  return static_cast<std::size_t>(
      std::partition_point(latestEnds.begin(), latestEnds.end(),
                           [time](std::int64_t end) { return end < time; }) -
      latestEnds.begin());
}

SharedDecode Arranged(SharedRecording recording, DecodeRequest request, DecodeResult result,
                      const CDecoderLibrary& library) {
  auto decoded = std::make_shared<DecodedRecording>();
  // The map's key order puts the lanes in order of stack, then level, then row; a row without
  // annotations gets no lane.
  std::map<LaneKey, AnnotationLane> lanes;
  for (const DecodedAnnotation& annotation : result.annotations) {
    AnnotationLane& lane = lanes[{annotation.stack, annotation.level, annotation.row}];
    lane.starts.push_back(annotation.start);
    lane.ends.push_back(annotation.end);
    lane.texts.push_back(annotation.texts);
  }
  for (auto& [key, lane] : lanes) {
    std::tie(lane.stack, lane.level, lane.row) = key;
    Name(lane, request, library);
    SortLane(lane);
    decoded->lanes.push_back(std::move(lane));
  }
  for (std::uint32_t lane = 0; lane < decoded->lanes.size(); ++lane)
    for (std::uint32_t index = 0; index < decoded->lanes[lane].Size(); ++index)
      decoded->byStart.push_back({lane, index});
  // The places were added lane by lane, so the stable sort leaves equal starts in lane order.
  std::stable_sort(decoded->byStart.begin(), decoded->byStart.end(),
                   [&](const LanePlace& a, const LanePlace& b) {
                     return decoded->lanes[a.lane].starts[a.index] <
                            decoded->lanes[b.lane].starts[b.index];
                   });
  // The lanes hold what the view needs; the result keeps its texts.
  std::deque<DecodedAnnotation>().swap(result.annotations);
  decoded->recording = std::move(recording);
  // Moved only now, because Name reads the request while the lanes are made.
  decoded->request = std::move(request);
  decoded->result = std::move(result);
  return decoded;
}
