// The blanks that INI section names, key names and values are trimmed of:
// space, tab, CR, VT and FF. Used by the INI text code beside it and by the
// class library's INI file and number parsing above it.
#pragma once

#include <string_view>

namespace initext {

std::string_view TrimLeftBlanks(std::string_view text);
std::string_view TrimRightBlanks(std::string_view text);
std::string_view TrimBlanks(std::string_view text);

}  // namespace initext
