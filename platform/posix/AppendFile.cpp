/*
 * Opens a regular file for appending, checking its type before and after the open.
 */
#include "platform/posix/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* OpenForAppending(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return nullptr;
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file =
      fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? fdopen(fd, "ab+") : nullptr;
  // Only a successful fdopen takes over fd; otherwise it is closed here.
  if (!file) close(fd);
  return file;
}
