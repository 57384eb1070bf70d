/*
 * Turns a decode request into one line of text and back, such as "uart(rx=3)[baudrate=9600] >
 * midi". Writing goes from RequestText through SetupText down to Escaped and ValueText; reading
 * splits by stack, level, bracketed list and pair, and unescapes names and text values only after
 * that. This works because escaped text holds none of the separators, so a change to IsPlain or to
 * a separator affects both directions.
 */
#include "decode/RequestText.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kStacks = " ; ";
constexpr std::string_view kLevels = " > ";

// Spelled out as ASCII ranges, so the result does not depend on the locale. A character added here
// must not be one that separates or encloses parts, nor "%".
bool IsPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (IsPlain(c)) {
      escaped += c;
      continue;
    }
    // Room for "%", two digits and the terminating null. Without the cast a negative char would be
    // widened to eight digits; with it "é" in UTF-8 becomes "%C3%A9".
    char code[4];
    std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
    escaped += code;
  }
  return escaped;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (!IsPlain(text[i])) return std::nullopt;
      plain += text[i];
      continue;
    }
    unsigned value = 0;
    // Both digits must be there and be read: "%4" is too short, and "%4G" stops after one digit,
    // so each gives nullopt. The loop's own ++i steps over the third character.
    if (i + 3 > text.size() ||
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr !=
            text.data() + i + 3)
      return std::nullopt;
    plain += static_cast<char>(value);
    i += 2;
  }
  return plain;
}

// Every digit a real needs to read back as itself, and as a real.
std::string ValueText(const OptionValue& value) {
  // The quotes keep the type: the text 5 is written '5' and the whole number 5 without quotes, so
  // ValueFromText can tell them apart.
  if (const auto* text = std::get_if<std::string>(&value)) return "'" + Escaped(*text) + "'";
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
  return RealText(std::get<double>(value), 17);
}

std::optional<OptionValue> ValueFromText(std::string_view text) {
  // The size check keeps a lone quote, which is both front and back, from making size - 2 wrap
  // around.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    const std::optional<std::string> plain = Unescaped(text.substr(1, text.size() - 2));
    if (!plain) return std::nullopt;
    return OptionValue(*plain);
  }
  return NumberValue(text);
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  // What follows the last separator is a part even when empty, so the result has at least one
  // element. The parts are views into the caller's text and must not outlive it.
  parts.push_back(text);
  return parts;
}

// "a=1,b=2" into its pairs; none when a pair has no "=".
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> Pairs(
    std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  // Split would give one empty part here, which would be refused for lack of "="; a decoder
  // without pins or options is valid.
  if (text.empty()) return pairs;
  for (std::string_view pair : Split(text, ",")) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
  }
  return pairs;
}

// The part of text between open and close at its end, removed from text;
// empty when there is none.
std::string_view TakeEnclosed(std::string_view& text, char open, char close) {
  if (text.empty() || text.back() != close) return {};
  const std::size_t at = text.rfind(open);
  if (at == std::string_view::npos) return {};
  // For "uart(rx=3)", at is 4 and the size 10, so the 4 characters "rx=3" are returned and text
  // shrinks to "uart".
  const std::string_view inside = text.substr(at + 1, text.size() - at - 2);
  text = text.substr(0, at);
  return inside;
}

std::optional<DecoderSetup> SetupFromText(std::string_view text) {
  DecoderSetup setup;
  // Options come last in the text and so must be taken first; only then does text end with the
  // pins' ")". A stray bracket stays in text and makes Unescaped refuse the id.
  const auto options = Pairs(TakeEnclosed(text, '[', ']'));
  const auto pins = Pairs(TakeEnclosed(text, '(', ')'));
  const std::optional<std::string> id = Unescaped(text);
  if (!options || !pins || !id || id->empty()) return std::nullopt;
  setup.id = *id;
  for (const auto& [channel, pinText] : *pins) {
    const std::optional<std::string> name = Unescaped(channel);
    const std::optional<int> pin = NumberFromText<int>(pinText);
    if (!name || !pin) return std::nullopt;
    setup.pins[*name] = *pin;
  }
  for (const auto& [option, valueText] : *options) {
    const std::optional<std::string> name = Unescaped(option);
    const std::optional<OptionValue> value = ValueFromText(valueText);
    if (!name || !value) return std::nullopt;
    setup.options[*name] = *value;
  }
  return setup;
}

std::string SetupText(const DecoderSetup& setup) {
  std::string text = Escaped(setup.id);
  const auto append = [&text](const auto& pairs, char open, char close, auto valueText) {
    if (pairs.empty()) return;
    text += open;
    bool first = true;
    for (const auto& [key, value] : pairs) {
      text += (first ? "" : ",") + Escaped(key) + "=" + valueText(value);
      first = false;
    }
    text += close;
  };
  append(setup.pins, '(', ')', [](int pin) { return std::to_string(pin); });
  // The values held back go back to the file as they came; one the user set
  // since wins.
  std::map<std::string, OptionValue> options = setup.options;
  // insert leaves keys that are already present alone, which is what lets the user's value win.
  // Reading the text back puts these values into options, so HoldBackProgramsAndFiles has to run
  // again on the request read.
  options.insert(setup.heldBack.begin(), setup.heldBack.end());
  append(options, '[', ']', ValueText);
  return text;
}

}  // namespace

std::string RequestText(const DecodeRequest& request) {
  std::string text;
  for (const DecoderStack& stack : request.stacks) {
    if (!text.empty()) text += kStacks;
    for (std::size_t level = 0; level < stack.size(); ++level)
      text += (level ? std::string(kLevels) : std::string()) + SetupText(stack[level]);
  }
  return text;
}

DecodeRequest RequestFromText(const std::string& text) {
  DecodeRequest request;
  if (text.empty()) return request;
  for (std::string_view stackText : Split(text, kStacks)) {
    DecoderStack stack;
    for (std::string_view setupText : Split(stackText, kLevels)) {
      const std::optional<DecoderSetup> setup = SetupFromText(setupText);
      if (!setup) break;  // the decoders above it would have nothing to stand on
      stack.push_back(*setup);
    }
    // A stack whose first decoder is unreadable is dropped whole, while the other stacks are kept.
    if (!stack.empty()) request.stacks.push_back(std::move(stack));
  }
  return request;
}
