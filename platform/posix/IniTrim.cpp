/*
 * Trims by narrowing the view without copying, so results point into the caller's text and must
 * not outlive it.
 */
#include "platform/posix/IniTrim.h"

namespace initext {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Leaves trailing blanks alone: Classify counts back from the line's end by the result's size to
// get valueStart.
std::string_view TrimLeftBlanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  // For all-blank text first equals size(), which substr accepts, giving an empty view.
  return text.substr(first);
}

std::string_view TrimRightBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view TrimBlanks(std::string_view text) { return TrimRightBlanks(TrimLeftBlanks(text)); }

}  // namespace initext
