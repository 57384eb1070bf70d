// Which pins the waveform view shows, top to bottom, and how tall a trace's
// row is: the user's arrangement, kept in [Pins] as TraceOrder, HiddenPins
// and TraceHeight.
#pragma once

#include <string>
#include <vector>

struct TraceArrangement {
  // A trace's row in pixels: at least a line of text, and no taller than
  // lets a few traces share a laptop's screen.
  static constexpr int MinHeight = 0;  // 0: a line of text
  static constexpr int MaxHeight = 120;

  // Every signal pin's number once, top to bottom.
  std::vector<int> order = DefaultOrder();
  // The pins whose traces take no row, in pin-number order.
  std::vector<int> hidden;
  int height = MinHeight;

  // The inputs, then the outputs, as TracePins() lists them.
  static std::vector<int> DefaultOrder();
  // From the keys' texts ("10,11,2,3", "1,14", "40"); a damaged key (not a
  // list of signal pins each named once, a height out of range) gives its
  // default, and an order that leaves pins out gives them their default
  // places after those it names.
  static TraceArrangement FromText(const std::string& orderText, const std::string& hiddenText,
                                   int height);
  std::string OrderText() const;
  std::string HiddenText() const;

  bool Shown(int pin) const;
  void SetShown(int pin, bool shown);
  // Every pin hidden but these.
  void ShowOnly(const std::vector<int>& pins);
  // The pin's trace moved to just above the one of before (to the bottom
  // for none).
  void Move(int pin, int before);
};
