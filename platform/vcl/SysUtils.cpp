/*
 * Changes file extensions and converts between integers and text. StrToInt skips leading blanks,
 * then leaves the parsing to TryStrToInt and raises Exception where that gives none.
 */
#include "platform/vcl/SysUtils.h"

#include <charconv>
#include <filesystem>

#include "platform/posix/IniText.h"

String ChangeFileExt(const String& fileName, const String& extension) {
  // A missing dot is added to extension, and a name like ".pins" counts as having none to replace.
  return std::filesystem::path(fileName).replace_extension(extension).string();
}

String IntToStr(long long value) { return std::to_string(value); }

int StrToInt(const String& text) {
  const std::optional<int> value = TryStrToInt(initext::TrimLeftBlanks(text));
  if (!value) throw Exception("'" + text + "' is not a valid integer value");
  return *value;
}

std::optional<int> TryStrToInt(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text left after the digits, as in "12 ", gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
