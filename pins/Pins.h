// The signal pins of a PC parallel port's DB-25 connector and how each maps
// onto a bit of the port's three registers. Register bits are not pin levels:
// the port hardware inverts BUSY (status bit 7) and STROBE, AUTOFEED and
// SELECT-IN (control bits 0, 1, 3), so everything the user sees or sets is
// turned into a pin level here.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class PinRegister { Data, Control, Status };

struct Pin {
  int number;        // on the DB-25, 1..17
  const char* name;  // "D0", "STROBE", "BUSY"...
  PinRegister reg;
  std::uint8_t mask;  // the one register bit that carries the pin
  bool inverted;      // the hardware inverts the bit on its way to the pin

  // Outputs are driven by the port (data and control); status pins are inputs.
  bool IsOutput() const { return reg != PinRegister::Status; }
  // What the port reads: the status pins, and the data pins while they are
  // switched to inputs.
  bool IsInput(bool dataPinsAreInputs) const {
    return !IsOutput() || (dataPinsAreInputs && reg == PinRegister::Data);
  }
};

// The kind of pin, named after its register: "Data", "Control" or "Status".
const char* KindOf(const Pin& pin);
// "pin 2 D0": the pin as the log and the tools name it.
std::string PinText(const Pin& pin);

// The three registers as last read or written.
struct PortRegisters {
  std::uint8_t data = 0;
  std::uint8_t control = 0;
  std::uint8_t status = 0;
};

inline bool operator==(const PortRegisters& a, const PortRegisters& b) {
  return a.data == b.data && a.control == b.control && a.status == b.status;
}
inline bool operator!=(const PortRegisters& a, const PortRegisters& b) { return !(a == b); }

// The 17 signal pins in pin-number order; pins 18..25 are ground.
const std::vector<Pin>& SignalPins();
// The same pins as the waveforms show them, top to bottom: the inputs (the
// status pins, then the data pins, which may be inputs too), then the data
// and control outputs.
const std::vector<const Pin*>& TracePins();
// The signal pin with this number, or null for a ground pin or none at all.
const Pin* PinNumbered(int number);

// True when the pin is at its high level (about 5 V) for these register values.
bool PinLevel(const Pin& pin, const PortRegisters& registers);
// The registers with the pin's bit set so the pin is at the given level.
PortRegisters WithPinLevel(const Pin& pin, PortRegisters registers, bool high);

// A data byte typed by hand: one or two hexadecimal digits, with or without a
// leading "0x", blanks around them allowed. Anything else gives nothing.
std::optional<std::uint8_t> ParseDataByte(const QString& text);
// "81", "129" and "1000 0001" for 0x81.
QString HexText(std::uint8_t value);
QString DecimalText(std::uint8_t value);
QString BinaryText(std::uint8_t value);
