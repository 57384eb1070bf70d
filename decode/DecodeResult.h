// What a decode gives: the decoders' annotations on the recording's time
// axis, the clock it ran at, and how it ended.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "decode/SampleClock.h"

struct DecodedAnnotation {
  // Nanoseconds from the trigger, as the recording's times: the first and
  // the last sample the decoder named (exact multiples of the clock's period
  // from its origin).
  std::int64_t start;
  std::int64_t end;
  std::uint32_t texts;            // index into DecodeResult::texts
  std::uint16_t stack;            // index into DecodeRequest::stacks
  std::uint16_t level;            // index into the stack, 0 the lowest decoder
  std::uint16_t annotationClass;  // index into the decoder's annotationClasses
  std::uint16_t row;              // index into the decoder's annotationRows
};

struct DecodeResult {
  // In the order the decoders gave them (each decoder's own in time order).
  // A deque: it grows without copying itself, so its peak is its size.
  std::deque<DecodedAnnotation> annotations;
  // Each distinct list of texts once, longest first as the decoder wrote
  // them ("Start bit", "Start", "S"): most annotations repeat a few lists.
  std::vector<std::vector<std::string>> texts;
  SampleClock clock;
  // The request's annotation bound was reached: the first ones are kept.
  bool annotationBoundReached = false;
  bool cancelled = false;
  // Why nothing was decoded (a bad request, an empty recording), or why a
  // stack stopped early with what the library logged (a decoder's Python
  // exception); empty when all went well. The annotations before a stop
  // are kept.
  std::string error;

  const std::vector<std::string>& TextsOf(const DecodedAnnotation& annotation) const {
    return texts[annotation.texts];
  }
};
