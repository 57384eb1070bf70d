// UTF-16 text in either byte order and narrow text: every unit sequence
// converts both ways to the same bytes, and narrow text that is no UTF-8 is
// refused.
#include <gtest/gtest.h>

#include "platform/posix/Utf16.h"

namespace {

using namespace std::string_literals;
using utf16::ByteOrder;

// Little-endian units in big-endian order.
std::string Swapped(std::string units) {
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  return units;
}

TEST(Utf16Test, UnitsAndNarrowTextConvertBothWays) {
  const std::pair<std::string, std::string> cases[] = {
      {"A\0"s, "A"},
      {"\0\0"s, "\0"s},
      {"\xE9\0"s, "\xC3\xA9"},
      {"\xAC\x20", "\xE2\x82\xAC"},
      {"\xFF\xFF", "\xEF\xBF\xBF"},
      {"\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},          // a pair: U+1F600
      {"\x3D\xD8", "\xED\xA0\xBD"},                       // a lone high surrogate
      {"\x00\xDC"s, "\xED\xB0\x80"},                      // a lone low surrogate
      {"\x00\xDC\x3D\xD8"s, "\xED\xB0\x80\xED\xA0\xBD"},  // low then high: no pair
      {"\x3D\xD8\x41\x00"s,
       "\xED\xA0\xBD"
       "A"},
  };
  for (const auto& [units, narrow] : cases) {
    SCOPED_TRACE(narrow);
    EXPECT_EQ(utf16::NarrowFromUnits(units, ByteOrder::LittleEndian), narrow);
    EXPECT_EQ(utf16::UnitsFromNarrow(narrow, ByteOrder::LittleEndian), units);
    EXPECT_EQ(utf16::NarrowFromUnits(Swapped(units), ByteOrder::BigEndian), narrow);
    EXPECT_EQ(utf16::UnitsFromNarrow(narrow, ByteOrder::BigEndian), Swapped(units));
  }
}

TEST(Utf16Test, LastOddByteIsNoUnit) {
  EXPECT_EQ(utf16::NarrowFromUnits("A\0B"s, ByteOrder::LittleEndian), "A");
  EXPECT_EQ(utf16::NarrowFromUnits("\0AB"s, ByteOrder::BigEndian), "A");
}

TEST(Utf16Test, NarrowTextThatIsNoUtf8IsRefused) {
  const std::string cases[] = {
      "\x80",                      // a continuation byte first
      "caf\xE9",                   // Latin-1
      "\xC3",                      // cut short
      "\xE2\x82",                  // cut short
      "\xC0\x80",                  // overlong
      "\xE0\x80\xAF",              // overlong
      "\xF4\x90\x80\x80",          // beyond U+10FFFF
      "\xF8\x88\x80\x80\x80",      // five bytes
      "\xED\xA0\xBD\xED\xB8\x80",  // a pair split in two
  };
  for (const std::string& narrow : cases) {
    SCOPED_TRACE(narrow);
    EXPECT_EQ(utf16::UnitsFromNarrow(narrow, ByteOrder::LittleEndian), std::nullopt);
    EXPECT_EQ(utf16::UnitsFromNarrow(narrow, ByteOrder::BigEndian), std::nullopt);
  }
}

}  // namespace
