// Files as Windows' Notepad saves "Unicode" and "Unicode big endian" text, for
// the INI file tests.
#pragma once

#include <QString>
#include <string>

// utf8 as UTF-16 bytes after the byte-order mark, converted by Qt; little-endian
// unless bigEndian.
inline std::string Utf16(const char* utf8, bool bigEndian) {
  const std::u16string units = QString::fromUtf8(utf8).toStdU16String();
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

inline std::string Utf16Le(const char* utf8) { return Utf16(utf8, false); }
inline std::string Utf16Be(const char* utf8) { return Utf16(utf8, true); }
