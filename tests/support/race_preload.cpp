// Preloaded (LD_PRELOAD) into a test's child process: makes a file appear
// just before the process creates its Nth file, as another program might, so
// that a race between what a save looked at and what it creates comes out the
// same on every run.
//   PINLATCH_RACE_AT    before which open with O_CREAT, counted from 1
//   PINLATCH_RACE_FILE  the file to make, mode 0600; written beside it and
//                       renamed over it, as an editor saves
//   PINLATCH_RACE_TEXT  its content
// The opens themselves go straight to the kernel.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int creates = 0;

long OpenAt(int folder, const char* path, int flags, mode_t mode) {
  return syscall(SYS_openat, folder, path, flags, mode);
}

void MakeTheRacingFile() {
  const char* path = std::getenv("PINLATCH_RACE_FILE");
  const char* text = std::getenv("PINLATCH_RACE_TEXT");
  if (!path || !text) return;
  const std::string beside = std::string(path) + ".racing";
  const int fd = static_cast<int>(
      OpenAt(AT_FDCWD, beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd < 0) return;
  const bool written =
      write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
  close(fd);
  if (written) std::rename(beside.c_str(), path);
}

void BeforeOpen(int flags) {
  const char* at = std::getenv("PINLATCH_RACE_AT");
  if ((flags & O_CREAT) && at && ++creates == std::atoi(at)) MakeTheRacingFile();
}

mode_t ModeArgument(int flags, va_list arguments) {
  return __OPEN_NEEDS_MODE(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  BeforeOpen(flags);
  return static_cast<int>(OpenAt(folder, path, flags, mode));
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  BeforeOpen(flags);
  return static_cast<int>(OpenAt(AT_FDCWD, path, flags, mode));
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
