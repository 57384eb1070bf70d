// The decoders a user set up, as one line of text for the [Pins] key
// Decoders: the stacks separated by " ; ", the decoders of a stack, lowest
// first, by " > ", each its id with its pins in parentheses and its options
// in brackets:
//   spi(clk=3,mosi=2,cs=4)[cpol=0,cpha=0] > spiflash ; uart(rx=2)[baudrate=1200]
// A value is a whole number ("1200"), a real ("1.5", "1.0") or text in quotes
// ("'msb-first'"), with anything but letters, digits and "-_." in it as %XX,
// so that no value can break the line apart. Values held back from the
// settings file (DecoderSetup::heldBack) are written with the options.
#pragma once

#include <string>

#include "decode/DecodeRequest.h"

std::string RequestText(const DecodeRequest& request);

// The request the text describes; a part that cannot be read (a damaged
// key, one edited by hand) is left out, and what remains may still be
// refused by CheckRequest against the library installed.
DecodeRequest RequestFromText(const std::string& text);
