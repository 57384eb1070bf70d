// Files as Windows' Notepad saves "Unicode" text, for the INI file tests.
#pragma once

#include <QString>
#include <string>

// utf8 as UTF-16LE bytes after the byte-order mark, converted by Qt.
inline std::string Utf16Le(const char* utf8) {
  const std::u16string units = QString::fromUtf8(utf8).toStdU16String();
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
