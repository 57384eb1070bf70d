/*
 * Turns each decoder call into one compact record holding times and an index into a shared table
 * of text lists. Add fills records and table under one mutex. MoveInto hands both over together,
 * as an index has meaning only with its table.
 */
#include "decode/AnnotationCollector.h"

#include <utility>

CAnnotationCollector::CAnnotationCollector(const SampleClock& clock, std::size_t bound)
    : clock(clock), bound(bound) {}

void CAnnotationCollector::Add(int stack, int level, int annotationClass, int row,
                               std::uint64_t startSample, std::uint64_t endSample,
                               const char* const* list) {
  std::lock_guard<std::mutex> lock(mutex);
  // Checked before TextsIndex, so a refused annotation adds no texts either.
  if (annotations.size() >= bound) {
    boundReached = true;
    return;
  }
  annotations.push_back({clock.TimeOf(startSample), clock.TimeOf(endSample), TextsIndex(list),
                         static_cast<std::uint16_t>(stack), static_cast<std::uint16_t>(level),
                         static_cast<std::uint16_t>(annotationClass),
                         static_cast<std::uint16_t>(row)});
}

std::uint32_t CAnnotationCollector::TextsIndex(const char* const* list) {
  std::string key;
  // The NUL after each text keeps {"ab", "c"} and {"a", "bc"} apart; a null list gives an empty
  // key and an empty list.
  for (const char* const* text = list; text && *text; ++text) key.append(*text).push_back('\0');
  const auto [entry, added] =
      textsIndex.emplace(std::move(key), static_cast<std::uint32_t>(texts.size()));
  if (added) {
    std::vector<std::string>& kept = texts.emplace_back();
    for (const char* const* text = list; text && *text; ++text) kept.emplace_back(*text);
  }
  return entry->second;
}

void CAnnotationCollector::MoveInto(DecodeResult& result) {
  std::lock_guard<std::mutex> lock(mutex);
  result.annotations = std::move(annotations);
  result.texts = std::move(texts);
  result.annotationBoundReached = boundReached;
  textsIndex.clear();
}
