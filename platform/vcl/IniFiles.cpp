/*
 * Keeps INI values in two places: the file's text, loaded at the first read, and a list of edits
 * waiting to be stored. ReadString looks among the edits, then in the loaded lines, then takes the
 * default; the integer and boolean reads go through it. UpdateFile hands over the edits together
 * and drops the loaded lines, so the next read loads the file again.
 */
#include "platform/vcl/IniFiles.h"

#include <algorithm>
#include <cerrno>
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
  // Leftover characters, as in "0x1g", or more than 32 bits give none; "0xFFFFFFFF" passes and
  // becomes -1.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<int> ParseInteger(std::string_view text) {
  text = initext::TrimBlanks(text);
  // A bare "0x" has no digits, so it goes to TryStrToInt, which stops at the 'x' and gives none.
  const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return hexadecimal ? ParseHexadecimal(text.substr(2)) : TryStrToInt(text);
}

// Text as the profile functions take it: up to its first NUL.
std::string_view UpToNul(const String& text) { return text.c_str(); }

// The write of ident in section among edits, or their end.
template <typename Edits>
auto FindEdit(Edits& edits, std::string_view section, std::string_view ident) {
  return std::find_if(edits.begin(), edits.end(), [&](const initext::Edit& edit) {
    return initext::SameName(edit.section, section) && initext::SameName(edit.key, ident);
  });
}

}  // namespace

TIniFile::TIniFile(const String& fileName) : fileName(fileName) {}

TIniFile::~TIniFile() {
  // An exception that left the destructor would end the program.
  try {
    UpdateFile();
  } catch (...) {
  }
}

const initext::KeyLines& TIniFile::Lines() const {
  if (!lines) {
    // An unreadable file reads as an empty one: every key has its default.
    if (profilefile::Load(fileName, text) != 0) text.clear();
    lines.emplace(text);
  }
  return *lines;
}

String TIniFile::ReadString(const String& section, const String& ident, const String& def) const {
  const std::string_view sectionName = UpToNul(section), key = UpToNul(ident);
  const auto written = FindEdit(waiting, sectionName, key);
  std::string_view value = initext::TrimRightBlanks(UpToNul(def));
  if (written != waiting.end())
    value = initext::ValueAsRead(written->value);
  else if (const auto found = Lines().FindValue(sectionName, key))
    value = *found;
  return String(value.substr(0, value.find('\0')));
}

int TIniFile::ReadInteger(const String& section, const String& ident, int def) const {
  // The empty default makes a missing key fail to parse, which brings back def.
  return ParseInteger(ReadString(section, ident, "")).value_or(def);
}

bool TIniFile::ReadBool(const String& section, const String& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
  initext::Edit edit{section.c_str(), ident.c_str(), value.c_str()};  // each up to a NUL
  // Checked before it joins the list, so a refused value leaves the waiting writes untouched.
  if (!initext::CanWrite(edit.section, edit.key, edit.value))
    throw EIniFileException("Unable to write to " + fileName, EINVAL);
  // Replacing an earlier edit of the same name keeps one edit per key, and the last write wins.
  const auto same = FindEdit(waiting, edit.section, edit.key);
  if (same != waiting.end())
    same->value = std::move(edit.value);
  else
    waiting.push_back(std::move(edit));
}

void TIniFile::UpdateFile() {
  if (waiting.empty()) return;
  const int error = profilefile::Store(fileName, waiting);
  // Cleared before a failure is raised, so neither a later call nor the destructor tries the
  // failed writes again.
  waiting.clear();
  lines.reset();
  if (error != 0) throw EIniFileException("Unable to write to " + fileName, error);
}

void TIniFile::WriteInteger(const String& section, const String& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}
