// The process-wide log: each message gets a local timestamp, is appended to
// the log file when one is named, and is then handed to the line sink.
#pragma once

#include <string>

#include "log/Singleton.h"
#include "platform/Closure.h"

class CLog : public CSingleton<CLog> {
 public:
  // Receives each finished line, without a line end. The pointer is valid only
  // during the call: the next line reuses the buffer.
  TClosure<const char*> LineSink;

  // Names the log file ("" for none) and creates it, empty, if it is missing.
  // Returns 0 when the file could be opened or none is named, -1 otherwise;
  // the name is kept either way, so every later line tries the file again.
  int SetLogFile(std::string name);

  // Formats one line from a printf-style format. Not re-entrant: every line is
  // built in one shared buffer, so calls must not overlap, not even from the sink.
  void Log(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

 private:
  friend class CSingleton<CLog>;
  CLog() = default;
  ~CLog() override = default;

  void AppendToFile(char* line) const;

  std::string fileName;
};
