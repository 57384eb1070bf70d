// How the pins a decode reads are packed into a sample: bit k is the level of
// the k-th pin asked for, in as few bytes as hold them (1 to 3 for 17 pins;
// at least 1 even for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pins/Pins.h"

class CSampleLayout {
 public:
  // Signal pin numbers (1..17), each once; other numbers are left out.
  explicit CSampleLayout(const std::vector<int>& pinNumbers);

  std::size_t UnitSize() const { return unitSize; }
  // The bit of the pin, or -1 when the layout does not hold it.
  int BitOf(int pinNumber) const;
  // The pins' levels for these registers, packed.
  std::uint32_t Levels(const PortRegisters& registers) const;

 private:
  std::vector<const Pin*> pins;
  std::size_t unitSize;
};
