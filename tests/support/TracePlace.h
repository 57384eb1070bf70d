// Where a pin's trace stands among the waveform view's traces, for tests that
// look at a trace by its pin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "pins/Pins.h"

// The place in TracePins() of the pin numbered.
inline std::size_t TraceOf(int pin) {
  const std::vector<const Pin*>& pins = TracePins();
  return static_cast<std::size_t>(
      std::find_if(pins.begin(), pins.end(),
                   [pin](const Pin* each) { return each->number == pin; }) -
      pins.begin());
}
