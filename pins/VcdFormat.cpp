#include "pins/VcdFormat.h"

#include <vector>

namespace vcdformat {

Levels LevelsOf(const PortRegisters& registers) {
  Levels levels = 0;
  const std::vector<Pin>& pins = SignalPins();
  for (std::size_t i = 0; i < pins.size(); ++i)
    if (PinLevel(pins[i], registers)) levels |= Levels{1} << i;
  return levels;
}

PortRegisters RegistersOf(Levels levels) {
  PortRegisters registers;
  const std::vector<Pin>& pins = SignalPins();
  for (std::size_t i = 0; i < pins.size(); ++i)
    registers = WithPinLevel(pins[i], registers, (levels >> i) & 1);
  return registers;
}

Levels AllPins() { return (Levels{1} << SignalPins().size()) - 1; }

char IdentifierOf(std::size_t pinIndex) { return static_cast<char>('A' + pinIndex); }

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string SafeName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe)
    if (!IsNameCharacter(c)) c = '_';
  return safe;
}

std::uint64_t MaxFileBytes(std::uint64_t changes) {
  // "#" and a time of up to 19 digits on a line, then "0A" and a line end for
  // each pin; the comments and definitions take far less than 64 KiB.
  constexpr std::uint64_t kHeader = 64 * 1024;
  const std::uint64_t perEntry = 21 + 3 * SignalPins().size();
  return kHeader + perEntry * changes;
}

}  // namespace vcdformat
