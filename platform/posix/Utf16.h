// UTF-16 text, as Windows' Notepad saves "Unicode" (little-endian) and
// "Unicode big endian" files, and the program's narrow text (UTF-8, Qt's local 8-bit encoding on
// Linux). Surrogates that are not part of a pair get a 3-byte form of their own (as WTF-8 does), so
// that any UTF-16 text converts to narrow text and back to the very same bytes; Qt's converters
// would replace them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utf16 {

enum class ByteOrder { LittleEndian, BigEndian };

// The 16-bit units of bytes, in order, as narrow text; a last odd byte is no
// unit and is left out.
std::string NarrowFromUnits(std::string_view bytes, ByteOrder order);

// narrow as 16-bit units in order; none when narrow is not UTF-8 text (lone
// surrogates in their 3-byte form allowed, a split pair not).
std::optional<std::string> UnitsFromNarrow(std::string_view narrow, ByteOrder order);

}  // namespace utf16
