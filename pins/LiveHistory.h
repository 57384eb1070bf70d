// The last minute of a port's levels, as the polls, the recorder's reads and
// the writes find them: changes only, so a quiet minute costs one entry, and
// never more than Capacity of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pins/Recording.h"

class CLiveHistory {
 public:
  static constexpr std::int64_t Span = 60'000'000'000;
  // Polls come 20 ms apart: a minute of them, each a change, with room to spare.
  static constexpr std::size_t Capacity = 4096;

  // The levels at time (nanoseconds of the monotonic clock), kept when they
  // differ from the last; the history then reaches time. True when the
  // changes it holds are others now: one kept, or one gone from the minute.
  bool Add(std::int64_t time, const PortRegisters& registers);
  // The history reaches time with the levels as they were; what falls out of
  // the minute goes. True when something went.
  bool RollTo(std::int64_t time);
  void Clear();
  // The data pins are switched to inputs (or back): the view draws them so.
  void SetDataPinsAreInputs(bool inputs) { levels.dataPinsAreInputs = inputs; }

  // The changes with their monotonic times, and the time reached as its end.
  const Recording& Levels() const { return levels; }

 private:
  Recording levels;
};
