/*
 * Reads and writes typed values in an INI file through the Win32 profile calls. Values travel as
 * text: ReadBool builds on ReadInteger, which parses what ReadString returns, and both typed
 * writers go through WriteString. A malformed number silently gives the caller's default, whereas
 * a failed write throws.
 */
#include "platform/qt/IniFiles.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/win32.h"

namespace {

constexpr DWORD kFirstBufferSize = 256;

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above both bases in use, so the one test digit >= base refuses foreign characters as well as
  // 'a' (10) in a decimal number.
  return 99;
}

// The number that digits spell in base, if they all are digits of it and it
// does not exceed limit.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base, std::uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = DigitValue(c);
    if (digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so value never enters the next round above 32 bits and the 64-bit
    // product cannot wrap, however long the text.
    if (value > limit) return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> ParseHexadecimal(std::string_view digits) {
  const auto value = ParseDigits(digits, 16, UINT32_MAX);
  if (!value) return std::nullopt;
  // Takes the full 32-bit pattern: 0xFFFFFFFF becomes -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : INT32_MAX;
  const auto magnitude = ParseDigits(text, 10, limit);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  // A bare "0x" or a signed "-0x10" goes to ParseDecimal, which refuses the x.
  const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return hexadecimal ? ParseHexadecimal(text.substr(2)) : ParseDecimal(text);
}

}  // namespace

TIniFile::TIniFile(const String& fileName) : fileName(fileName) {}

String TIniFile::ReadString(const String& section, const String& ident, const String& def) const {
  // Grows the buffer until the whole value fits, as a value may be any length.
  for (DWORD size = kFirstBufferSize;; size *= 2) {
    String buffer(size, '\0');
    const DWORD length = GetPrivateProfileStringA(section.c_str(), ident.c_str(), def.c_str(),
                                                  buffer.data(), size, fileName.c_str());
    // A cut-off value returns size - 1, so with 256 bytes a length of 254 is complete while 255
    // may not be and is read again with 512. The second test stops before doubling size would wrap
    // to 0.
    if (length + 1 < size || size > UINT32_MAX / 2) {
      buffer.resize(length);
      return buffer;
    }
  }
}

int TIniFile::ReadInteger(const String& section, const String& ident, int def) const {
  // Text with trailing characters, such as "12ms", gives def, not 12.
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
  // Written as digits because ReadBool parses a number; the word "true" would read back as its
  // default.
  WriteString(section, ident, value ? "1" : "0");
}
