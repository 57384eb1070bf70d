// The sample recordings installed with the program: made by its own sequence
// and pulse runs and its recorder on the demo port, at simulated times, so
// that the same sources give the same files byte for byte. Each carries a
// signal one of sigrok's decoders reads, and says how to decode it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/DecodeRequest.h"
#include "pins/Recording.h"

namespace samples {

// What the samples carry: the bytes clocked out by STROBE, sent over the
// UART, sent on SPI's MOSI and answered on its MISO, and the stepper's moves
// (true forward).
extern const std::vector<std::uint8_t> ParallelBytes;
extern const std::vector<std::uint8_t> UartBytes;
extern const std::vector<std::uint8_t> SpiSent;
extern const std::vector<std::uint8_t> SpiAnswer;
extern const std::vector<bool> StepperMoves;

struct Sample {
  std::string file;   // "uart-9600.vcd"
  std::string about;  // what it holds, in a line
  DecoderSetup decoder;
  Recording recording;
};

std::vector<Sample> All();

// "uart: rx on pin 2 D0; baudrate 9600": the decoder, its pins and options.
std::string DecodeHint(const DecoderSetup& decoder);

// The folder's README: a paragraph on where the samples come from, then each
// file with what it holds and how to decode it.
std::string ReadmeText(const std::vector<Sample>& samples);

}  // namespace samples
