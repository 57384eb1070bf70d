#include "platform/vcl/IniFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/posix/ProfileFile.h"

namespace {

// "0x"/"0X" and up to 32 bits in hexadecimal, read as their signed pattern.
std::optional<int> ParseHexadecimal(std::string_view digits) {
  std::uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<int> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return hexadecimal ? ParseHexadecimal(text.substr(2)) : TryStrToInt(text);
}

// The write of ident in section among edits, or their end.
template <typename Edits>
auto FindEdit(Edits& edits, const String& section, const String& ident) {
  return std::find_if(edits.begin(), edits.end(), [&](const initext::Edit& edit) {
    return initext::SameName(edit.section, section) && initext::SameName(edit.key, ident);
  });
}

}  // namespace

TIniFile::TIniFile(const String& fileName) : fileName(fileName) {}

TIniFile::~TIniFile() {
  try {
    UpdateFile();
  } catch (...) {
  }
}

const std::string& TIniFile::Text() const {
  if (!text) {
    text.emplace();
    // An unreadable file reads as an empty one: every key has its default.
    if (profilefile::Load(fileName, *text) != 0) text->clear();
  }
  return *text;
}

String TIniFile::ReadString(const String& section, const String& ident, const String& def) const {
  const auto written = FindEdit(waiting, section, ident);
  std::string_view value = TrimRightBlanks(def);
  if (written != waiting.end())
    value = written->value;
  else if (const auto found = initext::FindValue(Text(), section, ident))
    value = *found;
  // As through the profile functions, a value ends at a NUL.
  return String(value.substr(0, value.find('\0')));
}

int TIniFile::ReadInteger(const String& section, const String& ident, int def) const {
  return ParseInteger(ReadString(section, ident, "")).value_or(def);
}

bool TIniFile::ReadBool(const String& section, const String& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
  if (!initext::CanWrite(section, ident, value))
    throw EIniFileException("Unable to write to " + fileName);
  const auto same = FindEdit(waiting, section, ident);
  if (same != waiting.end())
    same->value = value;
  else
    waiting.push_back({section, ident, value});
}

void TIniFile::UpdateFile() {
  if (waiting.empty()) return;
  const int error = profilefile::Store(fileName, waiting);
  waiting.clear();
  text.reset();
  if (error != 0) throw EIniFileException("Unable to write to " + fileName);
}

void TIniFile::WriteInteger(const String& section, const String& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}
