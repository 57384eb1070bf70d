// The whitespace-separated words of a VCD, read a piece at a time, with the
// line each starts on: both readers of VCD files take their text from here.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

// Where the words come from, a piece at a time; an empty piece ends the text.
using TextSource = std::function<std::string_view()>;

// No word of a VCD that Pinlatch reads is longer; a longer one is cut here,
// and fails as whatever it stands in for, so a file without blanks costs no
// more memory.
constexpr std::size_t kLongestVcdWord = 256;

class VcdWords {
 public:
  explicit VcdWords(TextSource source);

  // The next word, or an empty one at the end of the text; it stays valid
  // until the next call.
  std::string_view Next();
  int Line() const { return line; }
  // The bytes of the text up to the end of the last word.
  std::uint64_t Offset() const { return pieceStart + position; }

  // Until ShowAll, the text seems to end after its first bytes bytes, so that
  // a bound on its start holds without reading on. Set before reading there.
  void EndAfter(std::uint64_t bytes);
  void ShowAll() { EndAfter(std::numeric_limits<std::uint64_t>::max()); }

 private:
  // False at the end of the text.
  bool SkipBlanks();
  void SkipWord();
  bool Refill();
  void Show();

  TextSource source;
  std::string_view fetched;
  std::string_view piece;
  std::uint64_t pieceStart = 0;
  std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
  std::size_t position = 0;
  std::string word;
  int line = 1;
};

// A whole word as a number in decimal, nothing before or after it.
template <typename Number>
bool ParseVcdNumber(std::string_view word, Number& value) {
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size() && !word.empty();
}
