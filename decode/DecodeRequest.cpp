/*
 * Checks a decode request against the decoder library and gives the first problem found as a
 * sentence to show, or an empty string when there is none. CheckRequest walks the stacks,
 * CheckStack the decoders of one stack from the bottom up, and CheckPins and CheckOptions look at
 * a single decoder's setup. Whether a value suits an option is decided in ValueForOption alone,
 * both for values already in a request and for text turned into a value by TypedOptionValue. An
 * option's default value fixes the type it takes.
 */
#include "decode/DecodeRequest.h"

#include <algorithm>
#include <cstdio>

#include "decode/DecoderLibrary.h"
#include "pins/Pins.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const char* TypeName(const OptionValue& value) {
  if (std::holds_alternative<std::string>(value)) return "a text";
  if (std::holds_alternative<std::int64_t>(value)) return "a whole number";
  return "a number";
}

std::string AllowedTexts(const DecoderOption& option) {
  std::string texts;
  for (const OptionValue& value : option.values)
    texts += (texts.empty() ? "" : ", ") + OptionText(value);
  return texts;
}

std::string CheckOptions(const DecoderSetup& setup, const DecoderInfo& decoder) {
  for (const auto& [id, value] : setup.options) {
    const DecoderOption* option = decoder.Option(id);
    if (!option) return decoder.id + " has no option " + Quoted(id);
    if (ValueForOption(*option, value)) continue;
    // Tells the two reasons for a refusal apart, allowing a whole number for a real as
    // ValueForOption does. With a default of 1.5, the value 2 fits the type, so only the list of
    // allowed values can have refused it.
    const bool typeFits = option->defaultValue.index() == value.index() ||
                          (std::holds_alternative<double>(option->defaultValue) &&
                           std::holds_alternative<std::int64_t>(value));
    if (!typeFits)
      return decoder.id + "'s option " + id + " takes " + TypeName(option->defaultValue);
    return decoder.id + "'s option " + id + " takes one of " + AllowedTexts(*option);
  }
  return "";
}

std::string CheckPins(const DecoderSetup& setup, const DecoderInfo& decoder, bool lowest) {
  if (!lowest && !setup.pins.empty())
    return decoder.id + " takes no pins: only the lowest decoder of a stack reads them";
  for (const auto& [channel, pin] : setup.pins) {
    if (!decoder.Channel(channel)) return decoder.id + " has no channel " + Quoted(channel);
    if (!PinNumbered(pin))
      return decoder.id + "'s channel " + channel + " is on pin " + std::to_string(pin) +
             ", which is no signal pin (1 to 17)";
  }
  // The pins given are checked first, then those left out. Upper decoders come this far only with
  // no pins, and nothing more is asked of them.
  if (lowest && setup.pins.empty())
    return decoder.id + " reads no pin: put at least one of its channels on a pin";
  for (const DecoderChannel& channel : decoder.channels)
    if (lowest && !setup.pins.count(channel.id))
      return decoder.id + " needs its channel " + channel.id + " (" + channel.name + ") on a pin";
  return "";
}

std::string CheckStack(const DecoderStack& stack, const CDecoderLibrary& library) {
  if (stack.empty()) return "A stack has no decoder";
  if (stack.size() > MaxStackDecoders)
    return "A stack holds at most " + std::to_string(MaxStackDecoders) + " decoders; " +
           stack.front().id + "'s has " + std::to_string(stack.size());
  // Null marks the lowest decoder, the one that must take samples and may have pins. For spi, then
  // spiflash, spi is checked with null here and spiflash against spi.
  const DecoderInfo* below = nullptr;
  for (const DecoderSetup& setup : stack) {
    const DecoderInfo* decoder = library.Find(setup.id);
    if (!decoder) return "No decoder " + Quoted(setup.id) + " in sigrok's decoder library";
    if (!below && !decoder->TakesSamples())
      return decoder->id + " takes no samples: it goes on top of another decoder";
    if (below && !decoder->StacksOn(*below))
      return decoder->id + " cannot go on top of " + below->id;
    std::string problem = CheckPins(setup, *decoder, !below);
    if (problem.empty()) problem = CheckOptions(setup, *decoder);
    if (!problem.empty()) return problem;
    below = decoder;
  }
  return "";
}

}  // namespace

std::string CheckRequest(const DecodeRequest& request, const CDecoderLibrary& library) {
  if (request.stacks.empty()) return "No decoder chosen";
  if (request.annotationBound == 0 || request.sampleBound == 0)
    return "The bounds on annotations and samples must be above 0";
  if (request.stacks.size() > MaxStacks)
    return "At most " + std::to_string(MaxStacks) + " stacks of decoders run at once; " +
           std::to_string(request.stacks.size()) + " were chosen";
  for (const DecoderStack& stack : request.stacks) {
    const std::string problem = CheckStack(stack, library);
    if (!problem.empty()) return problem;
  }
  return "";
}

// Reads only the lowest decoder of each stack, as CheckPins refuses pins on the others. Stacks may
// share a pin: pins 3 and 2 in one and 2 and 5 in another give 2, 3, 5. The sort must come first,
// since unique drops only neighbouring duplicates.
std::vector<int> MappedPins(const DecodeRequest& request) {
  std::vector<int> pins;
  for (const DecoderStack& stack : request.stacks)
    if (!stack.empty())
      for (const auto& [channel, pin] : stack.front().pins) pins.push_back(pin);
  std::sort(pins.begin(), pins.end());
  pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
  return pins;
}

// Widens a whole number for a real option, so 2 becomes 2.0, but never narrows: 2.0 is refused
// where the default is whole. The list is searched after widening because variants of different
// types never compare equal. An empty list allows every value of the type.
std::optional<OptionValue> ValueForOption(const DecoderOption& option, const OptionValue& value) {
  OptionValue typed = value;
  if (std::holds_alternative<double>(option.defaultValue))
    if (const auto* whole = std::get_if<std::int64_t>(&value)) typed = static_cast<double>(*whole);
  if (typed.index() != option.defaultValue.index()) return std::nullopt;
  if (!option.values.empty() &&
      std::find(option.values.begin(), option.values.end(), typed) == option.values.end())
    return std::nullopt;
  return typed;
}

// Whole numbers are tried first: as a double, a text such as 9600 would be refused by an option
// whose default is whole.
std::optional<OptionValue> NumberValue(std::string_view text) {
  if (const auto whole = NumberFromText<std::int64_t>(text)) return *whole;
  if (const auto real = NumberFromText<double>(text)) return *real;
  return std::nullopt;
}

// A text option takes the text as it stands, even one that looks like a number; only the other
// types are parsed.
std::optional<OptionValue> TypedOptionValue(const DecoderOption& option, std::string_view text) {
  if (std::holds_alternative<std::string>(option.defaultValue))
    return ValueForOption(option, std::string(text));
  const std::optional<OptionValue> number = NumberValue(text);
  return number ? ValueForOption(option, *number) : std::nullopt;
}

std::string OptionText(const OptionValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
  return RealText(std::get<double>(value), 6);
}

// Text made only of digits and minus signs gets the ending: 2 prints as "2" and becomes "2.0". At
// six digits 1000000 prints as "1e+06", whose other characters already mark it as a real, so it
// stays.
std::string RealText(double value, int digits) {
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.*g", digits, value);
  std::string text = printed;
  // "1.0" as the decoders write their reals, not "1".
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}
