// Which pin shows each one-bit signal of another program's VCD file: taken
// from the signals' names where they say ("D0", "pin 2", "STROBE"...),
// otherwise chosen by the user and remembered for the next file with the
// same signals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SignalOnPin {
  std::string signal;
  int pin = 0;  // the pin's number, 1..17; 0 when the signal is not shown
};
// In the file's order of the signals.
using SignalsOnPins = std::vector<SignalOnPin>;

// The pin a signal's name says, case-insensitively; 0 when it says none.
// Pinlatch's own names ("pin12_PAPER_OUT"), pin numbers ("pin 2", "pin2"),
// the pins' names and their usual abbreviations ("nSTROBE", "STB", "PE",
// "SLCT"...), and a logic analyser's channels ("D0", "ch0", "0") as the data
// pins in order.
int PinNamed(std::string_view signal);

// Each signal with the pin its name says, or 0.
SignalsOnPins PinsByName(const std::vector<std::string>& names);

// The signals that are shown, on a pin.
SignalsOnPins ShownOnly(const SignalsOnPins& pins);

// Every signal is on a pin of its own.
bool EachOnItsOwnPin(const SignalsOnPins& pins);

// The same signals, in any order.
bool ForSignals(const SignalsOnPins& pins, const std::vector<std::string>& names);

// "2:D0,1:clk%2C": one line for the settings file, names percent-encoded.
std::string SignalsOnPinsText(const SignalsOnPins& pins);
// The pins of such a line; what does not read as one is left out.
SignalsOnPins SignalsOnPinsFromText(std::string_view text);
