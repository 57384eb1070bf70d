#include "log/Log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/posix/AppendFile.h"

namespace {

// One line including its line end and terminator never exceeds this.
constexpr int LineBufferSize = 1024;
// "yyyy-mm-dd hh:mm:ss.zzz" and two spaces.
constexpr int StampLength = 25;
// What is left once the line end and the terminator have their room.
constexpr int MaxMessageLength = LineBufferSize - StampLength - 2;

std::tm LocalTime(std::time_t time) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &time);
#else
  localtime_r(&time, &local);
#endif
  return local;
}

// Writes the local time and the separator at the start of line. The message
// that follows always starts at StampLength, whatever the clock says.
void FormatStamp(char* line) {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  const std::tm local = LocalTime(now.tv_sec);
  std::snprintf(line, LineBufferSize, "%04d-%02d-%02d %02d:%02d:%02d.%03d  ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000));
}

// Formats the message behind the stamp, cut to MaxMessageLength characters.
void FormatMessage(char* line, const char* format, va_list arguments) {
  char* message = line + StampLength;
  if (std::vsnprintf(message, MaxMessageLength + 1, format, arguments) < 0) message[0] = '\0';
}

// Cuts the last count bytes off the file at path. A failure leaves them:
// nothing better can be done about it.
void TakeBack(const std::string& path, std::uintmax_t count) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size >= count) std::filesystem::resize_file(path, size - count, error);
}

}  // namespace

int CLog::SetLogFile(std::string name) {
  fileName = std::move(name);
  if (fileName.empty()) return 0;
  std::FILE* file = OpenForAppending(fileName);
  if (!file) return -1;
  std::fclose(file);
  return 0;
}

void CLog::Log(const char* format, ...) {
  static char line[LineBufferSize];
  FormatStamp(line);
  va_list arguments;
  va_start(arguments, format);
  FormatMessage(line, format, arguments);
  va_end(arguments);
  AppendToFile(line);
  if (LineSink.IsSet()) LineSink(line);
}

// The file gets the line up to its terminator, as the sink does, so a NUL
// formatted into a message cannot swallow the line end. The line end goes
// into the buffer behind the text, where the terminator and its spare byte
// are, so the line leaves in one unbuffered write; the terminator is put back
// for the sink. A write cut short (a full disk) is taken back, so the file
// never ends in a fragment that the next line would be glued to.
void CLog::AppendToFile(char* line) const {
  if (fileName.empty()) return;
  std::FILE* file = OpenForAppending(fileName);
  if (!file) return;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::size_t length = std::strlen(line);
  line[length] = '\r';
  line[length + 1] = '\n';
  const std::size_t written = std::fwrite(line, 1, length + 2, file);
  line[length] = '\0';
  std::fclose(file);
  if (written > 0 && written < length + 2) TakeBack(fileName, written);
}
