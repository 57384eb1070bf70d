// Durations as the tools show and keep them: seconds and milliseconds in the
// spin boxes, milliseconds and microseconds in the [Pins] keys, nanoseconds
// everywhere else. Every conversion between them is here, and the arithmetic
// on nanosecond times that must hold at the ends of their range: a valid
// time is anywhere in [-(2^63-1), 2^63-1], so the span between two of them
// needs 64 bits without a sign, and a time made from a double or an offset
// is held at the range's ends rather than wrapped.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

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

// The valid times: the range of int64 but its lowest value, so that every
// time has its negation.
constexpr std::int64_t kLatestTime = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kEarliestTime = -kLatestTime;

// The nanoseconds from first to last (last >= first): up to 2^64-2 for
// valid times. Unsigned arithmetic wraps, and the true span fits.
constexpr std::uint64_t SpanBetween(std::int64_t first, std::int64_t last) {
  return static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
}

// The time offset nanoseconds after time, or the latest time where that is
// beyond it.
constexpr std::int64_t SaturatedAfter(std::int64_t time, std::uint64_t offset) {
  return offset >= SpanBetween(time, kLatestTime)
             ? kLatestTime
             : static_cast<std::int64_t>(static_cast<std::uint64_t>(time) + offset);
}

// count * each, or the largest uint64 where that is beyond it.
constexpr std::uint64_t SaturatedProduct(std::uint64_t count, std::uint64_t each) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(count, each, &product) ? std::numeric_limits<std::uint64_t>::max()
                                                       : product;
}

// A whole number of nanoseconds as a double (already rounded) as a time,
// held at the valid range's ends; NaN gives 0. Every double from -2^63 up to
// below 2^63 converts exactly; the cast of any other is undefined.
inline std::int64_t HeldTime(double whole) {
  constexpr double kPastLatest = 9223372036854775808.0;  // 2^63
  if (std::isnan(whole)) return 0;
  if (whole >= kPastLatest) return kLatestTime;
  if (whole <= -kPastLatest) return kEarliestTime;
  return std::max(static_cast<std::int64_t>(whole), kEarliestTime);
}

// A time on a view's axis, which may lie past either end of the valid range,
// as whole nanoseconds: the one at or before it, at or after it, or nearest.
inline std::int64_t FloorTime(double time) { return HeldTime(std::floor(time)); }
inline std::int64_t CeilTime(double time) { return HeldTime(std::ceil(time)); }
inline std::int64_t NearestTime(double time) { return HeldTime(std::round(time)); }

}  // namespace units
