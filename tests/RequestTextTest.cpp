// The decoders as the [Pins] key Decoders keeps them: the texts written for
// known requests, every request read back as itself (texts of any character,
// whole numbers to their limits, reals to their last digit), and damaged
// texts read as far as they can be, or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "decode/RequestText.h"
#include "tests/support/SameDecoders.h"

namespace {

// Builds decode requests by hand and sends them through RequestText and RequestFromText in both
// directions. The helpers here give the stacks, decoders and text values that the case tables are
// made of; SameDecoders then judges whether a request read from text matches the one built. Known
// texts fix the written form, round trips cover values at their limits, and damaged texts fix how
// much is kept. The last test turns to TypedOptionValue, which takes a single typed value by the
// type of its option.
DecodeRequest Stacks(std::vector<DecoderStack> stacks) {
  DecodeRequest request;
  request.stacks = std::move(stacks);
  return request;
}

// The pin is fixed at rx=2, so a case names just the options it is about. They sit in a std::map,
// which sorts them by name whatever order a case lists them in.
DecoderSetup Uart(std::map<std::string, OptionValue> options = {}) {
  return {"uart", {{"rx", 2}}, std::move(options)};
}

// Listed as clk, mosi, cs but expected in the text as clk, cs, mosi: pins are written in order of
// name, so one request has one text.
const DecoderSetup Spi{"spi", {{"clk", 3}, {"mosi", 2}, {"cs", 4}}, {}};
const DecoderSetup Spiflash{"spiflash", {}, {}};

// Makes a std::string of the literal, so that an OptionValue holds text and no conversion from a
// pointer has a say in which type it takes.
std::string Text(const char* text) { return text; }

// Each pair is checked both ways, so a change to the written form fails here even if the reader is
// changed to match; texts already kept under the key would no longer read the same.
TEST(RequestText, KnownRequestsAreWrittenAsTheKeyKeepsThem) {
  const struct {
    const char* text;
    DecodeRequest request;
  } cases[] = {
      {"", {}},
      {"uart(rx=2)[baudrate=1200]", Stacks({{Uart({{"baudrate", std::int64_t{1200}}})}})},
      {"spi(clk=3,cs=4,mosi=2)[cpha=1,cpol=0] > spiflash ; uart(rx=2)",
       Stacks(
           {{{"spi", Spi.pins, {{"cpol", std::int64_t{0}}, {"cpha", std::int64_t{1}}}}, Spiflash},
            {Uart()}})},
      {"uart(rx=2)[parity='odd',stop_bits=1.5]",
       Stacks({{Uart({{"parity", Text("odd")}, {"stop_bits", 1.5}})}})},
      // A real of whole value stays a real: the option takes one of 0.0,
      // 0.5, 1.0, 1.5.
      {"uart(rx=2)[stop_bits=1.0]", Stacks({{Uart({{"stop_bits", 1.0}})}})},
      {"uart(rx=2)[format='a%2C%20b%27%22%25%3E%3B']",
       Stacks({{Uart({{"format", Text("a, b'\"%>;")}})}})},
  };
  for (const auto& [text, request] : cases) {
    SCOPED_TRACE(text);
    // For example, cpol=0 is given before cpha=1 in the second SPI case, yet the text must say
    // [cpha=1,cpol=0].
    EXPECT_EQ(RequestText(request), text);
    EXPECT_TRUE(SameDecoders(RequestFromText(text), request)) << RequestText(RequestFromText(text));
  }
}

TEST(RequestText, EveryRequestReadsBackAsItself) {
  using Limits = std::numeric_limits<double>;
  // The lowest value has no positive counterpart in 64 bits, so a reader that took the digits
  // first and the sign afterwards would overflow on it.
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // The whole number -9'007'199'254'740'993 is one past 2^53 in size, which no double holds:
  // passed through a double it would come back ending in 992.
  const struct {
    const char* what;
    DecodeRequest request;
  } cases[] = {
      {"several stacks, one of two levels",
       Stacks({{Spi, Spiflash}, {Uart({{"baudrate", std::int64_t{115200}}})}, {Spi}})},
      {"texts that hold the separators", Stacks({{Uart({{"a", Text("one, two")},
                                                        {"b", Text("it's \"quoted\"")},
                                                        {"c", Text(" ; ")},
                                                        {"d", Text(" > ")},
                                                        {"e", Text("100% (x=1) [y=2]")},
                                                        {"f", Text("'")},
                                                        {"g", Text("")},
                                                        {"h", Text("µs\ttab\nline")},
                                                        {"i", std::string(1, '\0') + "%00"}})},
                                                 {Uart({{"j", Text("a;b>c,d")}})}})},
      {"ids and names that hold them",
       Stacks({{{"my decoder", {{"a,b", 5}, {"c=d", 6}}, {{"e]f", Text("x")}}},
                {"up > on", {}, {{"(g)", std::int64_t{1}}}}}})},
      {"whole numbers to their limits",
       Stacks({{Uart({{"a", std::int64_t{0}},
                      {"b", std::int64_t{-1}},
                      {"c", lowest},
                      {"d", highest},
                      {"e", std::int64_t{-9'007'199'254'740'993}}})}})},
      {"reals that need all 17 digits", Stacks({{Uart({{"a", 0.1},
                                                       {"b", 1.0 / 3},
                                                       {"c", -2.0 / 3 * 1e-300},
                                                       {"d", Limits::max()},
                                                       {"e", Limits::denorm_min()},
                                                       {"f", Limits::lowest()},
                                                       {"g", 9'007'199'254'740'993.0},
                                                       {"h", 123456789.12345678}})}})},
      {"reals of whole value, zeros and beyond numbers",
       Stacks({{Uart({{"a", 1.0},
                      {"b", -0.0},
                      {"c", 0.0},
                      {"d", -4096.0},
                      {"e", 1e22},
                      {"f", Limits::infinity()},
                      {"g", -Limits::infinity()},
                      {"h", Limits::quiet_NaN()}})}})},
      {"a decoder with neither pins nor options", Stacks({{{"x", {}, {}}}})},
      {"pins of any number", Stacks({{{"x", {{"a", -3}, {"b", 0}, {"c", 2'147'483'647}}, {}}}})},
  };
  for (const auto& [what, request] : cases) {
    SCOPED_TRACE(what);
    const std::string text = RequestText(request);
    const DecodeRequest back = RequestFromText(text);
    // A NaN equals nothing, itself included, so the case with quiet_NaN passes because
    // SameDecoders takes two NaNs as the same where a plain == would not.
    EXPECT_TRUE(SameDecoders(back, request)) << text << "\nread back as\n" << RequestText(back);
    // Holds for the value with a tab and a line feed in it too: a raw line break would end the
    // key's value in the INI file and lose the rest.
    EXPECT_EQ(text.find_first_of("\n\r"), std::string::npos) << "one line of an INI file";
  }
  // -0.0 keeps its sign.
  const DecodeRequest negativeZero = RequestFromText(RequestText(Stacks({{Uart({{"a", -0.0}})}})));
  // Checked apart because -0.0 == 0.0 is true, so a comparison by value can't notice a lost sign.
  // The pointer leads into negativeZero, which therefore has to be a named object that lives on.
  const auto* zero = std::get_if<double>(&negativeZero.stacks.at(0).at(0).options.at("a"));
  ASSERT_NE(zero, nullptr);
  EXPECT_TRUE(std::signbit(*zero));
}

TEST(RequestText, ADamagedTextGivesItsReadablePartOrNothing) {
  // A decoder that can't be read ends its stack: those before it stay, those after it are dropped,
  // and reading goes on behind the next " ; ". With spi intact and spiflash damaged, the result is
  // spi alone and then uart.
  const DecodeRequest spiThenUart = Stacks({{Spi}, {Uart()}});
  // A decoder counts whole or not at all: "uart(rx=2)[baudrate=1200" gives no uart, although its
  // pin is readable. A stack left without decoders is dropped, so "sp i(clk=3) > spiflash ;
  // uart(rx=2)" gives one stack, not an empty one and a second. Numbers out of range are refused
  // rather than clamped, such as 1e999, which exceeds the largest double.
  const struct {
    const char* text;
    DecodeRequest readable;
  } cases[] = {
      {"uart(rx=2", {}},
      {"uart(rx=2)[baudrate=1200", {}},
      {"spi(clk=3,cs=4,mosi=2) > spiflash ; uart(rx=2", Stacks({{Spi, Spiflash}})},
      {"spi(clk=3,cs=4,mosi=2) > spiflash[chip ; uart(rx=2)", spiThenUart},
      {"spi(clk=3,cs=4,mosi=2) > spi%flash ; uart(rx=2)", spiThenUart},
      {"sp i(clk=3) > spiflash ; uart(rx=2)", Stacks({{Uart()}})},
      {" > uart(rx=2)", {}},
      {"uart(rx2)", {}},
      {"uart(rx=2,=3)", {}},
      {"uart(rx=2)[baudrate]", {}},
      {"uart(rx=2)[baudrate=]", {}},
      {"uart(rx=)", {}},
      {"uart(rx=two)", {}},
      {"uart(rx=2x)", {}},
      {"uart(rx=99999999999)", {}},
      {"uart(rx=2)[baudrate=1e999]", {}},
      {"uart(rx=2)[parity='od%ZZ']", {}},
      {"uart(rx=2)[parity='odd%4']", {}},
      {"uart(rx=2)[parity='odd%']", {}},
      {"uart(rx=2)[parity='odd]", {}},
      {"uart(rx=2)[parity=odd]", {}},
      {"uart(rx=2)[parity='o d']", {}},
      {"uart[baudrate=1200](rx=2)", {}},
      {"uart(rx=2)]", {}},
      {"uart%(rx=2)", {}},
      {" ;  ; ", {}},
      {";;;>>>()[]=,'%", {}},
  };
  for (const auto& [text, readable] : cases) {
    SCOPED_TRACE(text);
    const DecodeRequest read = RequestFromText(text);
    EXPECT_TRUE(SameDecoders(read, readable)) << RequestText(read);
  }
}

}  // namespace

// What a user types into an option's field is taken as the option's own
// type, read whole: a whole-number option never takes a real cut short, nor
// a number no whole number can hold.
TEST(TypedOptionValue, TakesOnlyWhatTheOptionsTypeCanHold) {
  // The type of the default value decides how typed text is read: here a 64-bit whole number, in
  // the next two a real and a text.
  const DecoderOption baud{"baudrate", "Baud rate", OptionValue(std::int64_t{115200}), {}};
  const DecoderOption bits{"stop_bits", "Stop bits", OptionValue(1.0), {}};
  const DecoderOption format{"format", "Format", OptionValue(std::string("hex")), {}};
  const struct {
    // A reference, so the three options above have to outlive the table.
    const DecoderOption& option;
    const char* typed;
    // Empty means refused, which differs from taking an empty text: "" is refused for baud but is
    // a value for format.
    std::optional<OptionValue> taken;
  } cases[] = {
      {baud, "1200", OptionValue(std::int64_t{1200})},
      {baud, "-7", OptionValue(std::int64_t{-7})},
      {baud, "1.5", std::nullopt},
      {baud, "1e30", std::nullopt},
      {baud, "99999999999999999999", std::nullopt},
      {baud, " 12", std::nullopt},
      {baud, "12x", std::nullopt},
      {baud, "", std::nullopt},
      {bits, "1.5", OptionValue(1.5)},
      {bits, "2", OptionValue(2.0)},
      {bits, "1,5", std::nullopt},
      {format, "1.5", OptionValue(std::string("1.5"))},
      {format, "", OptionValue(std::string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option.id + " typed as \"" + c.typed + "\"");
    // The held type counts as well as the value: "2" typed for stop_bits has to become the real
    // 2.0, since a whole number 2 would compare unequal.
    EXPECT_EQ(TypedOptionValue(c.option, c.typed), c.taken);
  }
}
