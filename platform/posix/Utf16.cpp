/*
 * Converts text one code point at a time in both directions. NarrowFromUnits reads units through
 * UnitAt, joins surrogate pairs and passes each code point to AppendUtf8; UnitsFromNarrow takes
 * code points from DecodeUtf8, splits those above 0xFFFF and writes units through AppendUnit. A
 * lone surrogate travels as an ordinary code point both ways. Only the way back to units can fail,
 * and one bad form then discards the whole result.
 */
#include "platform/posix/Utf16.h"

namespace utf16 {
namespace {

constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastLowSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t c) { return c >= kFirstHighSurrogate && c < kFirstLowSurrogate; }
bool IsLowSurrogate(char32_t c) { return c >= kFirstLowSurrogate && c <= kLastLowSurrogate; }

// The index of a unit's low byte within its two, for each byte order.
std::size_t LowByteOf(ByteOrder order) { return order == ByteOrder::LittleEndian ? 0 : 1; }

char32_t UnitAt(std::string_view bytes, std::size_t index, ByteOrder order) {
  const std::size_t low = 2 * index + LowByteOf(order), high = 2 * index + 1 - LowByteOf(order);
  // Without the unsigned casts, a byte from 0x80 up could sign-extend and spoil the other half of
  // the unit.
  return static_cast<unsigned char>(bytes[low]) |
         static_cast<char32_t>(static_cast<unsigned char>(bytes[high])) << 8;
}

void AppendUtf8(std::string& narrow, char32_t c) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) {
    narrow += byte(c);
  } else if (c < 0x800) {
    narrow += byte(0xC0 | c >> 6);
    narrow += byte(0x80 | (c & 0x3F));
  } else if (c < kFirstSupplementary) {
    // Lone surrogates take this branch too. For example, 0x20AC becomes E2 82 AC.
    narrow += byte(0xE0 | c >> 12);
    narrow += byte(0x80 | (c >> 6 & 0x3F));
    narrow += byte(0x80 | (c & 0x3F));
  } else {
    narrow += byte(0xF0 | c >> 18);
    narrow += byte(0x80 | (c >> 12 & 0x3F));
    narrow += byte(0x80 | (c >> 6 & 0x3F));
    narrow += byte(0x80 | (c & 0x3F));
  }
}

void AppendUnit(std::string& bytes, char32_t unit, ByteOrder order) {
  const char pair[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  // 0x20AC is written as AC 20 in little-endian order and as 20 AC in big-endian order.
  bytes += pair[LowByteOf(order)];
  bytes += pair[1 - LowByteOf(order)];
}

// The code point whose UTF-8 form starts at narrow[at], and its length; none
// for a broken, overlong or out-of-range form.
std::optional<char32_t> DecodeUtf8(std::string_view narrow, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(narrow[at]);
  char32_t c = 0;
  // The least code point that needs this length. C0 AF decodes to 0x2F, below 0x80, so it is
  // refused.
  char32_t smallest = 0;
  if (lead < 0x80) {
    length = 1;
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
    smallest = kFirstSupplementary;
  } else {
    return std::nullopt;
  }
  // Keeps the loop below inside narrow when the text ends in the middle of a form.
  if (narrow.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(narrow[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (next & 0x3F);
  }
  if (c < smallest || c > kLastCodePoint) return std::nullopt;
  return c;
}

}  // namespace

std::string NarrowFromUnits(std::string_view bytes, ByteOrder order) {
  std::string narrow;
  narrow.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = UnitAt(bytes, i, order);
    if (IsHighSurrogate(c) && i + 1 < units && IsLowSurrogate(UnitAt(bytes, i + 1, order))) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i consumes the second
      // unit, so the loop does not read it again.
      c = kFirstSupplementary + ((c - kFirstHighSurrogate) << 10) +
          (UnitAt(bytes, ++i, order) - kFirstLowSurrogate);
    }
    AppendUtf8(narrow, c);
  }
  return narrow;
}

std::optional<std::string> UnitsFromNarrow(std::string_view narrow, ByteOrder order) {
  std::string bytes;
  bytes.reserve(2 * narrow.size());
  bool afterHighSurrogate = false;
  for (std::size_t at = 0, length = 0; at < narrow.size(); at += length) {
    const std::optional<char32_t> c = DecodeUtf8(narrow, at, length);
    // A low surrogate right after a high one would read back as one pair.
    if (!c || (afterHighSurrogate && IsLowSurrogate(*c))) return std::nullopt;
    // ED A0 BD ED B8 80 is refused at its second form, because F0 9F 98 80 already stands for the
    // same two units.
    afterHighSurrogate = IsHighSurrogate(*c);
    if (*c < kFirstSupplementary) {
      AppendUnit(bytes, *c, order);
    } else {
      // 0x1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its low ten bits,
      // 0x200, give DE00.
      AppendUnit(bytes, kFirstHighSurrogate + ((*c - kFirstSupplementary) >> 10), order);
      AppendUnit(bytes, kFirstLowSurrogate + ((*c - kFirstSupplementary) & 0x3FF), order);
    }
  }
  return bytes;
}

}  // namespace utf16
