// What a VCD file of Pinlatch's holds, for its writer and its reader alike:
// the marks that make it Pinlatch's own, one identifier and one bit per
// signal pin, and how big its opening comment and a file of a recording at
// the recorder's bound can be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pins/Pins.h"

namespace vcdformat {

constexpr std::string_view kMarker = "Pinlatch recording, format 1";
constexpr std::string_view kClosing = "end of recording";

// The levels of all signal pins as bits, pin 1 in bit 0.
using Levels = std::uint32_t;

Levels LevelsOf(const PortRegisters& registers);
PortRegisters RegistersOf(Levels levels);
// Every signal pin's bit.
Levels AllPins();

// One printable character per pin, as VCD identifier codes are; letters, so
// no reader can take one for a keyword or a time.
char IdentifierOf(std::size_t pinIndex);

// Plain ASCII letters, digits and '_', whatever the locale.
bool IsNameCharacter(char c);
// The name with anything else turned into '_'.
std::string SafeName(std::string_view name);

// The bounds of the opening comment. Pinlatch writes 9 keys of at most 12
// characters with values of at most 20 in under 400 bytes; the bounds leave
// room for keys to come, and a comment past one is no file of Pinlatch's.
constexpr std::size_t kCommentKeys = 32;
constexpr std::size_t kCommentKeyLength = 32;
constexpr std::size_t kCommentValueLength = 128;
constexpr std::size_t kCommentBytes = 4096;

// The most bytes a file of a recording of changes entries takes: its
// comments and definitions, then at most a time and every pin's level per
// entry. A bigger file is no recording that Pinlatch saved.
std::uint64_t MaxFileBytes(std::uint64_t changes);

}  // namespace vcdformat
