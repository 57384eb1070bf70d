/*
 * Changes file extensions and converts between integers and text, raising Exception for text that
 * is no int.
 */
#include "platform/qt/Vcl.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

String ChangeFileExt(const String& fileName, const String& extension) {
  // A dot before the last '/' belongs to a directory: "a.b/c" with ".ini" gives "a.b/c.ini".
  const auto nameStart =
      fileName.find_last_of('/') == String::npos ? 0 : fileName.find_last_of('/') + 1;
  const auto dot = fileName.find_last_of('.');
  const bool hasExtension = dot != String::npos && dot >= nameStart;
  return (hasExtension ? fileName.substr(0, dot) : fileName) + extension;
}

String IntToStr(long long value) { return std::to_string(value); }

int StrToInt(const String& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // The INT_MIN and INT_MAX tests matter where long has 64 bits.
  if (end == begin || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX)
    throw Exception("'" + text + "' is not a valid integer value");
  return static_cast<int>(value);
}
