// What to decode: one or more stacks of decoders over the same recording.
// The lowest decoder of a stack takes the pins' samples; each decoder above
// it takes what the one below gives (spi, then spiflash).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "decode/DecoderInfo.h"
#include "decode/SampleClock.h"

class CDecoderLibrary;

struct DecoderSetup {
  std::string id;  // the decoder's id: "spi"
  // The lowest decoder's channels on pins: channel id to pin number (1..17).
  // Every required channel is on a pin; optional ones may be.
  std::map<std::string, int> pins;
  // Option id to value; the options left out keep the decoder's default.
  std::map<std::string, OptionValue> options;
  // Values the settings file gave for options that name a program to start
  // or a file to open (HoldBackProgramsAndFiles): kept to be written back
  // and offered to the user, never decoded with until the user takes them.
  std::map<std::string, OptionValue> heldBack{};
};

// The decoders of a stack, the lowest first.
using DecoderStack = std::vector<DecoderSetup>;

// 2 Mi annotations of 32 bytes, 64 MiB, as much as the recording's own
// bound; reaching it keeps the first ones and says so.
constexpr std::size_t DefaultAnnotationBound = 2 * 1024 * 1024;
// Where nothing changes the library scans 16 to 19 million samples a second
// for uart, 50 to 80 million for spi and parallel (bench_decode, on a busy
// 2-core build machine): this bound keeps each lowest decoder's scan to
// about 10 s at worst. See ChooseSampleClock.
constexpr std::uint64_t DefaultSampleBound = 200'000'000;

// Each stack is a session of the library with a thread per decoder, and
// Cancel is looked at between stacks: these bounds keep a request's start,
// its Cancel and its end to a fraction of a second, whatever a settings file
// asks for.
constexpr std::size_t MaxStacks = 16;
constexpr std::size_t MaxStackDecoders = 8;

struct DecodeRequest {
  std::vector<DecoderStack> stacks;
  std::size_t annotationBound = DefaultAnnotationBound;
  std::uint64_t sampleBound = DefaultSampleBound;
  // Where set, only this part of the recording is decoded (both ends
  // included): for a recording that even the slowest rate cannot sample
  // within the bound.
  std::optional<TimeSpan> window;
};

// Why the library cannot run the request (unknown decoder, one that cannot
// stack there, a required channel off any pin, a pin that is no signal pin,
// an unknown option or a value it does not take), or empty.
std::string CheckRequest(const DecodeRequest& request, const CDecoderLibrary& library);

// The pins any lowest decoder reads, in pin-number order: bit k of a sample
// is the level of the k-th of them.
std::vector<int> MappedPins(const DecodeRequest& request);

// The value as the option takes it: of its default's type (a whole number
// may stand for a real) and among its allowed values if it has a list.
std::optional<OptionValue> ValueForOption(const DecoderOption& option, const OptionValue& value);

// The whole text as a number; none when it is not one or one out of range,
// which from_chars reports with the text read to its end.
template <typename Number>
std::optional<Number> NumberFromText(std::string_view text) {
  Number number{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (stop != end || error != std::errc()) return std::nullopt;
  return number;
}

// A number's text as a value: a whole number where it is one, else a real.
std::optional<OptionValue> NumberValue(std::string_view text);

// What a user typed for the option, as the option takes it (ValueForOption):
// the text itself for a text option, else a number read whole; none when it
// is no such value.
std::optional<OptionValue> TypedOptionValue(const DecoderOption& option, std::string_view text);

// "115200", "none", "1.5": a value as the decoder list shows it.
std::string OptionText(const OptionValue& value);

// A real with up to digits significant digits, always as a real: "1.5",
// "1.0" (never "1"), "1e+22".
std::string RealText(double value, int digits);
