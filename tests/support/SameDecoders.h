// Whether two requests ask for the same decoders: the same stacks, each
// decoder with the same pins and options, every value of the same type. Two
// reals that are not numbers count as the same, as no text tells them apart.
#pragma once

#include <cmath>

#include "decode/DecodeRequest.h"

inline bool SameValue(const OptionValue& a, const OptionValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* real = std::get_if<double>(&a))
    if (std::isnan(*real)) return std::isnan(std::get<double>(b));
  return a == b;
}

inline bool SameSetup(const DecoderSetup& a, const DecoderSetup& b) {
  if (a.id != b.id || a.pins != b.pins || a.options.size() != b.options.size()) return false;
  for (auto x = a.options.begin(), y = b.options.begin(); x != a.options.end(); ++x, ++y)
    if (x->first != y->first || !SameValue(x->second, y->second)) return false;
  return true;
}

inline bool SameDecoders(const DecodeRequest& a, const DecodeRequest& b) {
  if (a.stacks.size() != b.stacks.size()) return false;
  for (std::size_t stack = 0; stack < a.stacks.size(); ++stack) {
    if (a.stacks[stack].size() != b.stacks[stack].size()) return false;
    for (std::size_t level = 0; level < a.stacks[stack].size(); ++level)
      if (!SameSetup(a.stacks[stack][level], b.stacks[stack][level])) return false;
  }
  return true;
}
