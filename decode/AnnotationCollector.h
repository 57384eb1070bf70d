// Keeps the annotations that the library's decoder threads hand over, within
// a bound, with their sample numbers turned into the recording's times and
// each distinct list of texts stored once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "decode/DecodeResult.h"

class CAnnotationCollector {
 public:
  CAnnotationCollector(const SampleClock& clock, std::size_t bound);

  // list: the decoder's texts, null-terminated. Any thread.
  void Add(int stack, int level, int annotationClass, int row, std::uint64_t startSample,
           std::uint64_t endSample, const char* const* list);
  // Moves the annotations and texts into result and sets its bound flag.
  void MoveInto(DecodeResult& result);

 private:
  std::uint32_t TextsIndex(const char* const* list);

  const SampleClock& clock;
  const std::size_t bound;
  std::mutex mutex;
  std::deque<DecodedAnnotation> annotations;
  std::vector<std::vector<std::string>> texts;
  bool boundReached = false;
  // A list's texts joined by NUL characters, to its index.
  std::unordered_map<std::string, std::uint32_t> textsIndex;
};
