// The class library's INI file class: named values in sections of a text file,
// read and written one at a time through the profile functions.
#pragma once

#include "platform/vcl/SysUtils.h"

// Raised when a value cannot be written; the message names the file.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TIniFile {
 public:
  explicit TIniFile(const String& fileName);

  const String& FileName() const { return fileName; }

  // The value as written in the file, or def when the key is missing.
  String ReadString(const String& section, const String& ident, const String& def) const;
  // A signed decimal number, or "0x"/"0X" and up to 32 bits in hexadecimal
  // (read as their signed pattern), with blanks around it; anything else,
  // empty text or a number out of the signed 32-bit range reads as def.
  int ReadInteger(const String& section, const String& ident, int def) const;
  // An integer as ReadInteger reads it; non-zero is true.
  bool ReadBool(const String& section, const String& ident, bool def) const;

  // Each write goes to the file at once; a failure raises EIniFileException.
  void WriteString(const String& section, const String& ident, const String& value);
  void WriteInteger(const String& section, const String& ident, int value);
  void WriteBool(const String& section, const String& ident, bool value);

 private:
  String fileName;
};
