// Reading the VCD files of other programs (sigrok-cli and PulseView, GTKWave,
// simulators), read-only: any scopes, types and widths, but only one-bit
// signals are shown, each on a pin. What cannot be shown is said in one line
// rather than shown wrongly:
// - vectors, reals and events, and one-bit signals past the 17 pins;
// - a signal that is ever x or z, whole: a level drawn for an unknown stretch
//   would be a level the file does not give;
// - times finer than a nanosecond, which are rounded to it.
// The recording's times are the file's, converted to nanoseconds; it has no
// figures of reads, so none are made up.
#pragma once

#include <QString>
#include <cstdint>

#include "pins/Recording.h"
#include "pins/SignalsOnPins.h"
#include "pins/VcdWords.h"

struct ForeignVcdResult {
  // Why the file is not read, with its line; empty when it was read.
  QString refusal;
  // Not empty when the signals' names leave a signal without a pin of its
  // own: the one-bit signals with the pins their names give, for the user to
  // choose from; then nothing was read.
  SignalsOnPins toChoose;
  // "Not shown: 2 vectors (addr, data)..." in one line; empty when the file
  // shows whole.
  QString notShown;
};

// Reads a VCD a piece at a time from source (size: its length, for the
// bound on changes). The signals go on the pins of chosen when it is for the
// file's one-bit signals, else on the pins their names give. Recording
// changes only when the file was read.
ForeignVcdResult ReadForeignVcd(const TextSource& source, std::uint64_t size,
                                const SignalsOnPins& chosen, Recording& recording);
