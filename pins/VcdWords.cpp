/*
 * Splits text that arrives in pieces into words: Next skips blanks, then scans to the word's end,
 * and both steps call Refill when the shown piece runs out.
 */
#include "pins/VcdWords.h"

#include <algorithm>
#include <utility>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

VcdWords::VcdWords(TextSource source) : source(std::move(source)) {}

std::string_view VcdWords::Next() {
  if (!SkipBlanks()) return {};
  const std::size_t begin = position;
  SkipWord();
  if (position < piece.size()) return piece.substr(begin, position - begin);
  // The word may go on in the next piece.
  word.assign(piece.substr(begin));
  // Refill may overwrite the buffer behind the old piece, so the word's start was copied first.
  while (word.size() <= kLongestVcdWord && Refill()) {
    SkipWord();
    word.append(piece.substr(0, position));
    if (position < piece.size()) break;
  }
  if (word.size() > kLongestVcdWord) word.resize(kLongestVcdWord);
  return word;
}

void VcdWords::EndAfter(std::uint64_t bytes) {
  end = bytes;
  Show();
}

bool VcdWords::SkipBlanks() {
  for (;;) {
    for (; position < piece.size() && IsBlank(piece[position]); ++position)
      if (piece[position] == '\n') ++line;
    if (position < piece.size()) return true;
    if (!Refill()) return false;
  }
}

void VcdWords::SkipWord() {
  while (position < piece.size() && !IsBlank(piece[position])) ++position;
}

// The piece shown is the part of the text fetched that lies before the end.
bool VcdWords::Refill() {
  pieceStart += piece.size();
  // Bytes hidden by the end stay in fetched, so ShowAll can show them without another call of the
  // source.
  fetched.remove_prefix(piece.size());
  if (fetched.empty()) fetched = source();
  Show();
  position = 0;
  return !piece.empty();
}

void VcdWords::Show() {
  // Taking the smaller keeps room from wrapping below 0: end 100 and pieceStart 90 show 10 bytes.
  const std::uint64_t room = end - std::min(end, pieceStart);
  piece =
      fetched.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(fetched.size(), room)));
}
