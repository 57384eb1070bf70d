/*
 * Turns signal names into pin numbers by trying patterns in a fixed order, and turns the resulting
 * list into text and back. PinNamed uppercases the name once, so the helpers and tables it uses
 * compare uppercase text only. A helper answers 0 for no match, which lets the next pattern be
 * tried. The list functions keep no state between calls.
 */
#include "pins/SignalsOnPins.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <set>

#include "pins/Pins.h"
#include "pins/VcdWords.h"

namespace {

constexpr int kFirstDataPin = 2;
constexpr int kDataPins = 8;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values, which a plain char beyond ASCII can have, hence the
  // cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// "7" as data pin D7; 0 for anything else.
int DataPinNumbered(std::string_view digits) {
  int bit = -1;
  // The bound is checked before the offset is added: "7" gives 2 + 7 = 9, while "8" gives 0.
  if (!ParseVcdNumber(digits, bit) || bit < 0 || bit >= kDataPins) return 0;
  return kFirstDataPin + bit;
}

// "pin 2", "pin2", "pin12_PAPER_OUT".
int PinOfNumber(std::string_view upper) {
  if (!StartsWith(upper, "PIN")) return 0;
  std::string_view rest = upper.substr(3);
  if (StartsWith(rest, " ") || StartsWith(rest, "_")) rest.remove_prefix(1);
  // Drops a trailing name: "12_PAPER_OUT" leaves "12". Without an underscore, find gives npos and
  // substr keeps the whole text.
  rest = rest.substr(0, rest.find('_'));
  int number = 0;
  return ParseVcdNumber(rest, number) && PinNumbered(number) ? number : 0;
}

struct Alias {
  const char* name;
  int pin;
};

// The usual abbreviations beside the pins' own names, with and without the
// "n" of an active-low signal.
const Alias kAliases[] = {
    {"STB", 1},    {"PE", 12},        {"PAPER_OUT", 12}, {"PAPEROUT", 12},
    {"SLCT", 13},  {"AUTOFD", 14},    {"AUTO_FEED", 14}, {"ERR", 15},
    {"FAULT", 15}, {"SELECT_IN", 17}, {"SELIN", 17},     {"SLCTIN", 17},
};

int PinOfName(const std::string& upper) {
  for (const Pin& pin : SignalPins())
    if (upper == pin.name) return pin.number;
  for (const Alias& alias : kAliases)
    if (upper == alias.name) return alias.pin;
  return 0;
}

}  // namespace

int PinNamed(std::string_view signal) {
  const std::string upper = Upper(signal);
  if (const int pin = PinOfNumber(upper)) return pin;
  // The empty channel matches every name, so a bare "0" becomes pin 2. A prefix without a valid
  // number after it only moves the search on.
  for (std::string_view channel : {"D", "CH", ""})
    if (StartsWith(upper, channel))
      if (const int pin = DataPinNumbered(std::string_view(upper).substr(channel.size())))
        return pin;
  // The whole name is tried before a leading N is cut off, so a name listed with its N is found as
  // it stands.
  if (const int pin = PinOfName(upper)) return pin;
  // "nSTROBE", "/ACK": the active-low mark says nothing of the pin.
  if (upper.size() > 1 && (upper[0] == 'N' || upper[0] == '/')) return PinOfName(upper.substr(1));
  return 0;
}

SignalsOnPins PinsByName(const std::vector<std::string>& names) {
  SignalsOnPins pins;
  for (const std::string& signal : names) pins.push_back({signal, PinNamed(signal)});
  return pins;
}

SignalsOnPins ShownOnly(const SignalsOnPins& pins) {
  SignalsOnPins shown;
  std::copy_if(pins.begin(), pins.end(), std::back_inserter(shown),
               [](const SignalOnPin& signalOnPin) { return signalOnPin.pin > 0; });
  return shown;
}

bool EachOnItsOwnPin(const SignalsOnPins& pins) {
  std::set<int> used;
  return std::all_of(pins.begin(), pins.end(), [&used](const SignalOnPin& signalPin) {
    // insert reports false for a pin already taken, which ends the check. An empty list passes.
    return signalPin.pin > 0 && used.insert(signalPin.pin).second;
  });
}

bool ForSignals(const SignalsOnPins& pins, const std::vector<std::string>& names) {
  // A multiset counts repeats, so {a, a, b} does not match {a, b, b}.
  std::multiset<std::string> given;
  for (const SignalOnPin& signalPin : pins) given.insert(signalPin.signal);
  return given == std::multiset<std::string>(names.begin(), names.end());
}

std::string SignalsOnPinsText(const SignalsOnPins& pins) {
  std::string text;
  for (const SignalOnPin& signalPin : pins) {
    if (!text.empty()) text += ',';
    // Encoding turns a comma or colon inside a name into %2C or %3A, so the plain ones can only be
    // separators.
    text += std::to_string(signalPin.pin) + ':' +
            QByteArray::fromStdString(signalPin.signal).toPercentEncoding().toStdString();
  }
  return text;
}

SignalsOnPins SignalsOnPinsFromText(std::string_view text) {
  SignalsOnPins pins;
  while (!text.empty()) {
    const std::string_view entry = text.substr(0, text.find(','));
    // The last entry has no comma after it, and remove_prefix must not be given more than the text
    // holds.
    text.remove_prefix(std::min(text.size(), entry.size() + 1));
    const std::size_t colon = entry.find(':');
    int pin = 0;
    // Pin 0 is accepted, so signals that are not shown survive the round trip.
    if (colon == std::string_view::npos || !ParseVcdNumber(entry.substr(0, colon), pin) ||
        (pin != 0 && !PinNumbered(pin)))
      continue;
    const std::string_view name = entry.substr(colon + 1);
    pins.push_back(
        {QByteArray::fromPercentEncoding(QByteArray(name.data(), static_cast<int>(name.size())))
             .toStdString(),
         pin});
  }
  return pins;
}
