// The class library's INI file class: named values in sections of a text file.
// Reads take the file as it was at the first read; writes are gathered and go
// to the file together, in one replacement of it, so that the file holds
// either all of them or none.
#pragma once

#include <optional>
#include <vector>

#include "platform/posix/IniText.h"
#include "platform/vcl/SysUtils.h"

// Raised when a value cannot be written; the message names the file, and
// ErrorCode is the errno value that stopped the write.
class EIniFileException : public Exception {
 public:
  EIniFileException(const String& message, int errorCode)
      : Exception(message), ErrorCode(errorCode) {}

  int ErrorCode;
};

class TIniFile {
 public:
  explicit TIniFile(const String& fileName);
  // Writes what UpdateFile has not; a failure then goes unreported.
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const String& FileName() const { return fileName; }

  // The value as written in the file, or def without its trailing blanks when
  // the key is missing; a value written and not yet in the file counts.
  String ReadString(const String& section, const String& ident, const String& def) const;
  // A signed decimal number, or "0x"/"0X" and up to 32 bits in hexadecimal
  // (read as their signed pattern), with blanks around it; anything else,
  // empty text or a number out of the signed 32-bit range reads as def.
  int ReadInteger(const String& section, const String& ident, int def) const;
  // An integer as ReadInteger reads it; non-zero is true.
  bool ReadBool(const String& section, const String& ident, bool def) const;

  // Each write waits for UpdateFile. Names and values that would not read
  // back (line breaks, '=' in a name) raise EIniFileException at once.
  void WriteString(const String& section, const String& ident, const String& value);
  void WriteInteger(const String& section, const String& ident, int value);
  void WriteBool(const String& section, const String& ident, bool value);

  // Puts the waiting writes into the file; raises EIniFileException, and
  // leaves the file as it was, when it cannot be written.
  void UpdateFile();

 private:
  const initext::KeyLines& Lines() const;

  String fileName;
  // The file as loaded at the first read, and where its values are.
  mutable std::string text;
  mutable std::optional<initext::KeyLines> lines;
  std::vector<initext::Edit> waiting;
};
