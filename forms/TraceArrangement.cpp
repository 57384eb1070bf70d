/*
 * Turns the user's arrangement of traces into settings texts and back, and applies changes to it.
 * A text is taken whole or not at all: one bad item makes the parser give up its list, and the
 * default list stays. The hidden pins are kept sorted because lookups use a binary search, so code
 * that fills that list has to leave it in order.
 */
#include "forms/TraceArrangement.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "decode/DecodeRequest.h"
#include "pins/Pins.h"

namespace {

// Signal pin numbers separated by commas, each once; none for anything else.
std::optional<std::vector<int>> PinsFromText(const std::string& text) {
  std::vector<int> pins;
  // An empty text is a list of no pins, which differs from the none given for a damaged one.
  if (text.empty()) return pins;
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    const std::optional<int> number = NumberFromText<int>(item);
    if (!number || !PinNumbered(*number) ||
        std::find(pins.begin(), pins.end(), *number) != pins.end())
      return std::nullopt;
    pins.push_back(*number);
  }
  // getline yields no empty item after a last comma, so "1,2," gets through the loop and is turned
  // down here.
  if (text.back() == ',') return std::nullopt;
  return pins;
}

std::string PinsText(const std::vector<int>& pins) {
  std::string text;
  for (int pin : pins) {
    if (!text.empty()) text += ',';
    text += std::to_string(pin);
  }
  return text;
}

}  // namespace

std::vector<int> TraceArrangement::DefaultOrder() {
  std::vector<int> order;
  for (const Pin* pin : TracePins()) order.push_back(pin->number);
  return order;
}

TraceArrangement TraceArrangement::FromText(const std::string& orderText,
                                            const std::string& hiddenText, int height) {
  TraceArrangement arrangement;
  if (const std::optional<std::vector<int>> named = PinsFromText(orderText)) {
    std::vector<int> order = *named;
    // Pins the text leaves out follow in their default order, so their traces keep a place.
    for (int pin : arrangement.order)
      if (std::find(order.begin(), order.end(), pin) == order.end()) order.push_back(pin);
    arrangement.order = std::move(order);
  }
  if (const std::optional<std::vector<int>> hidden = PinsFromText(hiddenText)) {
    arrangement.hidden = *hidden;
    std::sort(arrangement.hidden.begin(), arrangement.hidden.end());
  }
  if (height >= MinHeight && height <= MaxHeight) arrangement.height = height;
  return arrangement;
}

std::string TraceArrangement::OrderText() const { return PinsText(order); }

std::string TraceArrangement::HiddenText() const { return PinsText(hidden); }

bool TraceArrangement::Shown(int pin) const {
  return !std::binary_search(hidden.begin(), hidden.end(), pin);
}

void TraceArrangement::SetShown(int pin, bool shown) {
  const auto place = std::lower_bound(hidden.begin(), hidden.end(), pin);
  const bool isHidden = place != hidden.end() && *place == pin;
  if (shown && isHidden) hidden.erase(place);
  if (!shown && !isHidden && PinNumbered(pin)) hidden.insert(place, pin);
}

void TraceArrangement::ShowOnly(const std::vector<int>& pins) {
  hidden.clear();
  for (int pin : DefaultOrder())
    if (std::find(pins.begin(), pins.end(), pin) == pins.end()) hidden.push_back(pin);
  // The default order need not follow pin numbers, as Shown() requires.
  std::sort(hidden.begin(), hidden.end());
}

void TraceArrangement::Move(int pin, int before) {
  const auto from = std::find(order.begin(), order.end(), pin);
  // With pin as its own target, the erase below would lose the target and send the trace to the
  // bottom.
  if (from == order.end() || pin == before) return;
  order.erase(from);
  order.insert(std::find(order.begin(), order.end(), before), pin);
}
