// Decodes made by hand for the tests and benchmarks of what shows them: the
// annotations a decoder would give, in the order it would give them, with no
// recording decoded and no decoder run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/DecodeResult.h"

class CHandDecode {
 public:
  // An annotation of the decoder at stack and level, in its row, with its
  // texts (longest first); its class is taken to be its row.
  CHandDecode& Add(std::int64_t start, std::int64_t end, const std::vector<std::string>& texts,
                   std::uint16_t row = 0, std::uint16_t stack = 0, std::uint16_t level = 0) {
    const auto [known, added] =
        textIndexes.emplace(texts, static_cast<std::uint32_t>(result.texts.size()));
    if (added) result.texts.push_back(texts);
    result.annotations.push_back({start, end, known->second, stack, level, row, row});
    return *this;
  }

  DecodeResult result;

 private:
  std::map<std::vector<std::string>, std::uint32_t> textIndexes;
};
