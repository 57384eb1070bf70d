// The clock every recording and timed write is stamped with: CLOCK_MONOTONIC
// in nanoseconds, never set back, and absolute sleeps on it, so deadlines
// computed from one start never gather the errors of the sleeps before them.
#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>

inline std::int64_t MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Sleeps until the monotonic time (nanoseconds), whatever signals arrive.
inline void SleepUntil(std::int64_t deadline) {
  const timespec when{static_cast<time_t>(deadline / 1000000000),
                      static_cast<long>(deadline % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}
