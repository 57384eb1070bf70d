// The few class-library helpers the program uses: its narrow string type, its
// exception class, and the file-name, number and text conversions.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Text is narrow throughout the program, as the class library's AnsiString.
using String = std::string;

// The class library's base exception: a message, shown by the application
// object when it escapes.
class Exception : public std::exception {
 public:
  explicit Exception(const String& message) : Message(message) {}
  const char* what() const noexcept override { return Message.c_str(); }

  String Message;
};

// Replaces the extension of fileName (the text from the last '.' of the last
// path component) with extension, or appends it when there is none.
String ChangeFileExt(const String& fileName, const String& extension);

String IntToStr(long long value);

// Decimal text to a number; raises Exception for anything else.
int StrToInt(const String& text);

// A signed decimal number in the 32-bit range, with nothing around it; none
// for any other text. The one number parser of the program.
std::optional<int> TryStrToInt(std::string_view text);
