// The pin table: which register bit carries each pin, the hardware's
// inversions, and the data byte typed by hand.
#include <gtest/gtest.h>

#include "pins/Pins.h"

namespace {

// The rows fill registers in the order data, control, status: D0 and D7 sit in the first byte,
// STROBE in the second and ACK in the third.
struct LevelCase {
  int pin;
  PortRegisters registers;
  bool high;
};

// Each signal pin with its bit set and clear; inverted pins read high when
// their bit is clear.
const LevelCase kLevels[] = {
    {1, {0, 0x01, 0}, false},  {1, {0, 0x0E, 0}, true},    // STROBE, inverted
    {2, {0x01, 0, 0}, true},   {2, {0xFE, 0, 0}, false},   // D0
    {9, {0x80, 0, 0}, true},   {9, {0x7F, 0, 0}, false},   // D7
    {10, {0, 0, 0x40}, true},  {10, {0, 0, 0xBF}, false},  // ACK
    {11, {0, 0, 0x80}, false}, {11, {0, 0, 0x7F}, true},   // BUSY, inverted
    {12, {0, 0, 0x20}, true},  {12, {0, 0, 0xDF}, false},  // PAPER-OUT
    {13, {0, 0, 0x10}, true},  {13, {0, 0, 0xEF}, false},  // SELECT
    {14, {0, 0x02, 0}, false}, {14, {0, 0x0D, 0}, true},   // AUTOFEED, inverted
    {15, {0, 0, 0x08}, true},  {15, {0, 0, 0xF7}, false},  // ERROR
    {16, {0, 0x04, 0}, true},  {16, {0, 0x0B, 0}, false},  // INIT
    {17, {0, 0x08, 0}, false}, {17, {0, 0x07, 0}, true},   // SELECT-IN, inverted
};

TEST(PinTable, LevelFollowsTheRegisterBitWithTheHardwareInversions) {
  for (const LevelCase& c : kLevels) {
    const Pin* pin = PinNumbered(c.pin);
    ASSERT_NE(pin, nullptr) << c.pin;
    EXPECT_EQ(PinLevel(*pin, c.registers), c.high) << "pin " << c.pin << " " << pin->name;
  }
}

// Each pin is set to both levels, so one of the two asks for the level it already has. STROBE, for
// example, reads low from the start's control byte 0x05; setting it high must clear bit 0x01 and
// leave 0x04, or INIT would move with it.
TEST(PinTable, SettingALevelChangesOnlyThatPinsBit) {
  const PortRegisters start{0x5A, 0x05, 0xA5};
  for (const Pin& pin : SignalPins()) {
    for (bool high : {false, true}) {
      const PortRegisters after = WithPinLevel(pin, start, high);
      EXPECT_EQ(PinLevel(pin, after), high) << pin.name;
      for (const Pin& other : SignalPins()) {
        if (other.number == pin.number) continue;
        EXPECT_EQ(PinLevel(other, after), PinLevel(other, start))
            << pin.name << " moved " << other.name;
      }
    }
  }
}

// Besides ground pins, the null cases take 0 and 26, the numbers just outside a 25-pin connector.
TEST(PinTable, PinsEighteenToTwentyFiveAreGroundAndCarryNoSignal) {
  EXPECT_EQ(SignalPins().size(), 17u);
  for (int number = 1; number <= 17; ++number) EXPECT_NE(PinNumbered(number), nullptr) << number;
  for (int number : {0, 18, 21, 25, 26}) EXPECT_EQ(PinNumbered(number), nullptr) << number;
}

// A refused entry is written as -1, which no byte from 0 to 255 can equal. The limit is on digits,
// not on the value: "0x081" is refused for its third digit although 0x81 would fit a byte.
TEST(DataByteText, HexEntryTakesOneOrTwoDigitsWithOrWithoutPrefix) {
  const std::pair<const char*, int> cases[] = {
      {"81", 0x81}, {"0x81", 0x81}, {"0XfF", 0xFF}, {" 7 ", 0x07}, {"00", 0},
      {"", -1},     {"0x", -1},     {"100", -1},    {"1G", -1},    {"-1", -1},
      {"8 1", -1},  {"x81", -1},    {"0x081", -1},  {"+8", -1},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<std::uint8_t> value = ParseDataByte(QString::fromLatin1(text));
    EXPECT_EQ(value ? int{*value} : -1, expected) << "\"" << text << "\"";
  }
}

// Hex keeps two digits and binary eight, so 0x0A and 0x06 show their leading zeros.
TEST(DataByteText, ByteShownInHexDecimalAndBinary) {
  EXPECT_EQ(HexText(0x81).toStdString(), "81");
  EXPECT_EQ(HexText(0x0A).toStdString(), "0A");
  EXPECT_EQ(DecimalText(0x81).toStdString(), "129");
  EXPECT_EQ(BinaryText(0x81).toStdString(), "1000 0001");
  EXPECT_EQ(BinaryText(0x06).toStdString(), "0000 0110");
}

}  // namespace
