// UTF-16LE text, as Windows' Notepad saves "Unicode" files, and the program's
// narrow text (UTF-8, Qt's local 8-bit encoding on Linux). Surrogates that are
// not part of a pair get a 3-byte form of their own (as WTF-8 does), so that
// any UTF-16LE text converts to narrow text and back to the very same bytes;
// Qt's converters would replace them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utf16 {

// The 16-bit little-endian units of bytes as narrow text; a last odd byte is
// no unit and is left out.
std::string NarrowFromLittleEndian(std::string_view bytes);

// narrow as 16-bit little-endian units; none when narrow is not UTF-8 text
// (lone surrogates in their 3-byte form allowed, a split pair not).
std::optional<std::string> LittleEndianFromNarrow(std::string_view narrow);

}  // namespace utf16
