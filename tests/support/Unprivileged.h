// Root may read and write anywhere: while a ScopedUnprivileged lives, a root
// test process acts as an unprivileged user, whom permission bits do restrain.
#pragma once

#include <unistd.h>

#include <cstdlib>

class ScopedUnprivileged {
 public:
  ScopedUnprivileged() : wasRoot(geteuid() == 0) {
    if (wasRoot && (setegid(65534) != 0 || seteuid(65534) != 0)) std::abort();
  }
  ~ScopedUnprivileged() {
    if (wasRoot && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  }
  ScopedUnprivileged(const ScopedUnprivileged&) = delete;
  ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

 private:
  bool wasRoot;
};
