// Durations as the tools show and keep them: seconds and milliseconds in the
// spin boxes, milliseconds and microseconds in the [Pins] keys, nanoseconds
// everywhere else. Every conversion between them is here.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace units {

using std::chrono::nanoseconds;

constexpr double kNanosecondsPerMicrosecond = 1e3;
constexpr double kNanosecondsPerMillisecond = 1e6;
constexpr double kNanosecondsPerSecond = 1e9;

inline nanoseconds FromSeconds(double seconds) {
  return nanoseconds(std::llround(seconds * kNanosecondsPerSecond));
}
inline nanoseconds FromMilliseconds(double milliseconds) {
  return nanoseconds(std::llround(milliseconds * kNanosecondsPerMillisecond));
}
inline nanoseconds FromMicroseconds(double microseconds) {
  return nanoseconds(std::llround(microseconds * kNanosecondsPerMicrosecond));
}

inline double InSeconds(nanoseconds duration) {
  return static_cast<double>(duration.count()) / kNanosecondsPerSecond;
}
inline double InMilliseconds(nanoseconds duration) {
  return static_cast<double>(duration.count()) / kNanosecondsPerMillisecond;
}

// A key's whole number of milliseconds or microseconds.
inline std::int32_t WholeMilliseconds(nanoseconds duration) {
  return static_cast<std::int32_t>(std::llround(InMilliseconds(duration)));
}
inline std::int32_t WholeMicroseconds(nanoseconds duration) {
  return static_cast<std::int32_t>(
      std::llround(static_cast<double>(duration.count()) / kNanosecondsPerMicrosecond));
}

}  // namespace units
