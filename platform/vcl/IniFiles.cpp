#include "platform/vcl/IniFiles.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win32.h"

namespace {

constexpr DWORD kFirstBufferSize = 256;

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

}  // namespace

TIniFile::TIniFile(const String& fileName) : fileName(fileName) {}

String TIniFile::ReadString(const String& section, const String& ident, const String& def) const {
  // Grows the buffer until the whole value fits, as a value may be any length.
  for (DWORD size = kFirstBufferSize;; size *= 2) {
    String buffer(size, '\0');
    const DWORD length = GetPrivateProfileStringA(section.c_str(), ident.c_str(), def.c_str(),
                                                  buffer.data(), size, fileName.c_str());
    if (length + 1 < size || size > UINT32_MAX / 2) {
      buffer.resize(length);
      return buffer;
    }
  }
}

int TIniFile::ReadInteger(const String& section, const String& ident, int def) const {
  return ParseInteger(ReadString(section, ident, "")).value_or(def);
}

bool TIniFile::ReadBool(const String& section, const String& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
  if (!WritePrivateProfileStringA(section.c_str(), ident.c_str(), value.c_str(), fileName.c_str()))
    throw EIniFileException("Unable to write to " + fileName);
}

void TIniFile::WriteInteger(const String& section, const String& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}
