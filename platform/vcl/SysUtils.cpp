#include "platform/vcl/SysUtils.h"

#include <charconv>
#include <filesystem>

String ChangeFileExt(const String& fileName, const String& extension) {
  return std::filesystem::path(fileName).replace_extension(extension).string();
}

String IntToStr(long long value) { return std::to_string(value); }

int StrToInt(const String& text) {
  const std::optional<int> value = TryStrToInt(TrimLeftBlanks(text));
  if (!value) throw Exception("'" + text + "' is not a valid integer value");
  return *value;
}

std::optional<int> TryStrToInt(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimLeftBlanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  return text.substr(first);
}

std::string_view TrimRightBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view TrimBlanks(std::string_view text) { return TrimRightBlanks(TrimLeftBlanks(text)); }
