// Serial signals as the data bytes of a sequence, one step per edge, the
// way a program bit-bangs them on a parallel port's data pins: the samples
// and the decoder tests send them through the sequence run, the decoder
// benchmark turns them into a recording at once.
#pragma once

#include <cstdint>
#include <vector>

// SPI mode 0, most significant bit first: D0 MOSI, D1 SCK, D2 CS (low
// while selected), D3 MISO (what a device would answer, driven here too).
// Two steps per bit: the data with SCK low, then SCK rises; CS rises again
// after the last byte.
constexpr std::uint8_t SpiMosi = 0x01, SpiSck = 0x02, SpiCs = 0x04, SpiMiso = 0x08;

inline std::vector<std::uint8_t> SpiSteps(const std::vector<std::uint8_t>& mosi,
                                          const std::vector<std::uint8_t>& miso) {
  std::vector<std::uint8_t> steps{SpiCs, 0};
  for (std::size_t i = 0; i < mosi.size(); ++i)
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint8_t out = (mosi[i] >> bit) & 1 ? SpiMosi : 0;
      const std::uint8_t in = i < miso.size() && (miso[i] >> bit) & 1 ? SpiMiso : 0;
      steps.push_back(out | in);
      steps.push_back(out | in | SpiSck);
    }
  steps.push_back(0);
  steps.push_back(SpiCs);
  return steps;
}

// UART 8N1 on D0, one step per bit: idle high, then per byte a start bit,
// eight data bits from the least significant, a stop bit and idleBits more.
inline std::vector<std::uint8_t> UartSteps(const std::vector<std::uint8_t>& bytes,
                                           int idleBits = 2) {
  std::vector<std::uint8_t> steps(2, 1);
  for (std::uint8_t byte : bytes) {
    steps.push_back(0);
    for (int bit = 0; bit < 8; ++bit) steps.push_back((byte >> bit) & 1);
    steps.insert(steps.end(), 1 + idleBits, 1);
  }
  return steps;
}

// Step and direction on D0 and D1: per step, the direction is set (high
// forward), then STEP rises, then falls.
constexpr std::uint8_t StepperStep = 0x01, StepperForward = 0x02;

inline std::vector<std::uint8_t> StepperSteps(const std::vector<bool>& forward) {
  std::vector<std::uint8_t> steps;
  for (bool ahead : forward) {
    const std::uint8_t direction = ahead ? StepperForward : 0;
    steps.push_back(direction);
    steps.push_back(direction | StepperStep);
    steps.push_back(direction);
  }
  return steps;
}
