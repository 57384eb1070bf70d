/*
 * Packs pin levels into an integer by the pins' order in the list, so that BitOf and Levels agree
 * on which bit is whose.
 */
#include "decode/SampleLayout.h"

#include <algorithm>

CSampleLayout::CSampleLayout(const std::vector<int>& pinNumbers) {
  for (int number : pinNumbers)
    if (const Pin* pin = PinNumbered(number)) pins.push_back(pin);
  // Rounded up to whole bytes: 8 pins take 1 byte, 9 take 2 and 17 take 3.
  unitSize = std::max<std::size_t>(1, (pins.size() + 7) / 8);
}

int CSampleLayout::BitOf(int pinNumber) const {
  const auto found = std::find_if(pins.begin(), pins.end(),
                                  [pinNumber](const Pin* pin) { return pin->number == pinNumber; });
  return found == pins.end() ? -1 : static_cast<int>(found - pins.begin());
}

std::uint32_t CSampleLayout::Levels(const PortRegisters& registers) const {
  std::uint32_t levels = 0;
  for (std::size_t bit = 0; bit < pins.size(); ++bit)
    if (PinLevel(*pins[bit], registers)) levels |= std::uint32_t{1} << bit;
  return levels;
}
