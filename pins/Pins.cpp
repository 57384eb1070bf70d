/*
 * Translates between register bytes and pin levels by way of one table of the signal pins.
 * PinLevel and WithPinLevel both find the byte through RegisterOf and the bit through the pin's
 * mask and inversion, so what one sets the other reads back. The table is built on first use and
 * not changed afterwards, which is why TracePins and PinNumbered can hand out pointers into it.
 * The remaining functions turn a data byte into text and back.
 */
#include "pins/Pins.h"

#include <linux/parport.h>

#include <QRegularExpression>

namespace {

std::vector<Pin> MakeSignalPins() {
  using R = PinRegister;
  return {
      {1, "STROBE", R::Control, PARPORT_CONTROL_STROBE, true},
      {2, "D0", R::Data, 0x01, false},
      {3, "D1", R::Data, 0x02, false},
      {4, "D2", R::Data, 0x04, false},
      {5, "D3", R::Data, 0x08, false},
      {6, "D4", R::Data, 0x10, false},
      {7, "D5", R::Data, 0x20, false},
      {8, "D6", R::Data, 0x40, false},
      {9, "D7", R::Data, 0x80, false},
      {10, "ACK", R::Status, PARPORT_STATUS_ACK, false},
      {11, "BUSY", R::Status, PARPORT_STATUS_BUSY, true},
      {12, "PAPER-OUT", R::Status, PARPORT_STATUS_PAPEROUT, false},
      {13, "SELECT", R::Status, PARPORT_STATUS_SELECT, false},
      {14, "AUTOFEED", R::Control, PARPORT_CONTROL_AUTOFD, true},
      {15, "ERROR", R::Status, PARPORT_STATUS_ERROR, false},
      {16, "INIT", R::Control, PARPORT_CONTROL_INIT, false},
      {17, "SELECT-IN", R::Control, PARPORT_CONTROL_SELECT, true},
  };
}

// The register that carries pins of this kind.
std::uint8_t PortRegisters::*RegisterOf(PinRegister reg) {
  // A pointer to member serves both callers: one reads const registers through it, the other
  // changes its own copy.
  switch (reg) {
    case PinRegister::Data:
      return &PortRegisters::data;
    case PinRegister::Control:
      return &PortRegisters::control;
    case PinRegister::Status:
      break;
  }
  return &PortRegisters::status;
}

}  // namespace

const std::vector<Pin>& SignalPins() {
  static const std::vector<Pin> pins = MakeSignalPins();
  return pins;
}

const std::vector<const Pin*>& TracePins() {
  static const std::vector<const Pin*> pins = [] {
    std::vector<const Pin*> ordered;
    // Within a register the pins keep their number order, so the list runs ACK, BUSY, PAPER-OUT,
    // SELECT, ERROR, then D0 to D7, then STROBE and the other control pins.
    for (PinRegister reg : {PinRegister::Status, PinRegister::Data, PinRegister::Control})
      for (const Pin& pin : SignalPins())
        if (pin.reg == reg) ordered.push_back(&pin);
    return ordered;
  }();
  return pins;
}

const Pin* PinNumbered(int number) {
  for (const Pin& pin : SignalPins())
    if (pin.number == number) return &pin;
  return nullptr;
}

const char* KindOf(const Pin& pin) {
  switch (pin.reg) {
    case PinRegister::Data:
      return "Data";
    case PinRegister::Control:
      return "Control";
    case PinRegister::Status:
      break;
  }
  return "Status";
}

std::string PinText(const Pin& pin) { return "pin " + std::to_string(pin.number) + " " + pin.name; }

bool PinLevel(const Pin& pin, const PortRegisters& registers) {
  const bool bitSet = (registers.*RegisterOf(pin.reg) & pin.mask) != 0;
  // BUSY is inverted: with its bit set this is true != true, so the pin is low.
  return bitSet != pin.inverted;
}

PortRegisters WithPinLevel(const Pin& pin, PortRegisters registers, bool high) {
  std::uint8_t& value = registers.*RegisterOf(pin.reg);
  // The same comparison turned round: STROBE high clears its bit, D0 high sets it.
  if (high != pin.inverted)
    value |= pin.mask;
  else
    value &= static_cast<std::uint8_t>(~pin.mask);
  return registers;
}

std::optional<std::uint8_t> ParseDataByte(const QString& text) {
  // At least one digit must follow the prefix, so "0x" alone gives nothing, and two digits at most
  // keep the value within a byte.
  static const QRegularExpression byte(QStringLiteral("^\\s*(?:0[xX])?([0-9A-Fa-f]{1,2})\\s*$"));
  const QRegularExpressionMatch match = byte.match(text);
  if (!match.hasMatch()) return std::nullopt;
  return static_cast<std::uint8_t>(match.captured(1).toUInt(nullptr, 16));
}

QString HexText(std::uint8_t value) {
  // Padded to two digits, so 5 gives "05".
  return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString DecimalText(std::uint8_t value) { return QString::number(value); }

QString BinaryText(std::uint8_t value) {
  const QString bits = QStringLiteral("%1").arg(value, 8, 2, QLatin1Char('0'));
  return bits.left(4) + QLatin1Char(' ') + bits.mid(4);
}
