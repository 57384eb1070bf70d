/*
 * Builds four demo recordings and the text that explains them. Each builder turns constant payload
 * bytes or moves into data-byte steps, queues them as timed runs on a fresh simulated port, and
 * then records that port until a tail after the last write. It returns the recording with a file
 * name, a description and the decoder setup that matches the pins it drove. The README text is
 * assembled from those same fields, so a pin or option changed in a builder reaches the
 * instructions too.
 */
#include "samples/Samples.h"

#include <chrono>
#include <memory>
#include <type_traits>
#include <variant>

#include "pins/DemoPort.h"
#include "samples/BitBanged.h"
#include "samples/SimulatedRuns.h"

namespace samples {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// These constants are visible to other files only because the header declares them extern first; a
// const at namespace scope is otherwise private to its file.
const std::vector<std::uint8_t> ParallelBytes{'P', 'i', 'n', 'l', 'a', 't', 'c', 'h'};
const std::vector<std::uint8_t> UartBytes{'H', 'e', 'l', 'l', 'o', ' ', 'f', 'r', 'o',  'm', ' ',
                                          'P', 'i', 'n', 'l', 'a', 't', 'c', 'h', '\r', '\n'};
// A flash chip's identification: the command 9F and the answer of a
// Winbond W25Q128 (maker EF, type 40, size 18).
const std::vector<std::uint8_t> SpiSent{0x9F, 0x00, 0x00, 0x00};
// The leading 00 fills the byte time in which the command is still going out, so EF lines up with
// the second byte sent.
const std::vector<std::uint8_t> SpiAnswer{0x00, 0xEF, 0x40, 0x18};
// The description in Stepper spells out these counts, five, two and four, so change both together.
const std::vector<bool> StepperMoves{true,  true, true, true, true, false,
                                     false, true, true, true, true};

namespace {

constexpr std::int64_t FirstStep = 1'000'000;  // ns after the recording's start

// The runs on the demo port at rest, recorded until tail after the last write.
class SampleRuns {
 public:
  SampleRuns() : runs(port) {}

  void Sequence(const std::vector<std::uint8_t>& steps, nanoseconds step) {
    runs.Add(std::make_unique<CSequenceRun>(SequenceRequest{steps, step, 1},
                                            SimulatedStart + FirstStep));
  }
  // Takes at in nanoseconds after the first step, while width is in microseconds.
  void Pulse(int pin, microseconds width, std::int64_t at) {
    runs.Add(
        std::make_unique<CPulseRun>(PulseRequest{pin, 0, width}, SimulatedStart + FirstStep + at));
  }
  Recording Record(nanoseconds tail) { return runs.Record(tail.count()); }

 private:
  // Must stay declared before runs, which keeps a reference to it and is constructed from it.
  CDemoPort port;
  CSimulatedRuns runs;
};

// Each byte on D0..D7, then a STROBE pulse while it stands. The parallel
// decoder closes a byte at the next strobe: a last byte 00 closes the rest.
Sample Parallel() {
  // Byte k goes out at k * 500 us and its strobe spans 200 to 300 us after that, so the data
  // stands 200 us on either side of the pulse.
  constexpr std::int64_t step = 500'000, strobeDelay = 200'000;
  std::vector<std::uint8_t> bytes = ParallelBytes;
  bytes.push_back(0x00);
  SampleRuns runs;
  runs.Sequence(bytes, nanoseconds(step));
  for (std::size_t k = 0; k < bytes.size(); ++k)
    runs.Pulse(1, microseconds(100), static_cast<std::int64_t>(k) * step + strobeDelay);
  DecoderSetup decoder{"parallel", {{"clk", 1}}, {{"clock_edge", std::string("falling")}}};
  // Data bit n sits on pin 2 + n: d0 on pin 2, d7 on pin 9.
  for (int bit = 0; bit < 8; ++bit) decoder.pins["d" + std::to_string(bit)] = 2 + bit;
  return {"parallel-strobe.vcd",
          "the bytes of \"Pinlatch\" on D0..D7, each clocked by a STROBE pulse, as a printer "
          "takes them; the last strobe, of a byte 00, closes the last of them",
          decoder, runs.Record(microseconds(1000))};
}

Sample Uart() {
  // 1 s / 9600 is 104166.67 ns, rounded up to a whole nanosecond.
  constexpr nanoseconds bit{104'167};  // 9600 baud
  SampleRuns runs;
  runs.Sequence(UartSteps(UartBytes), bit);
  return {"uart-9600.vcd",
          "\"Hello from Pinlatch\" and a line end, sent as UART 8N1 at 9600 baud on D0; the "
          "loopback plug echoes it on ERROR (pin 15)",
          {"uart", {{"rx", 2}}, {{"baudrate", std::int64_t{9600}}}},
          runs.Record(bit * 20)};
}

Sample Spi() {
  SampleRuns runs;
  runs.Sequence(SpiSteps(SpiSent, SpiAnswer), microseconds(100));
  return {"spi-flash-id.vcd",
          "SPI mode 0 on D0 MOSI, D1 SCK, D2 CS, D3 MISO: a flash chip's identification, "
          "command 9F answered EF 40 18 (stack spiflash on spi to read it)",
          {"spi", {{"mosi", 2}, {"clk", 3}, {"cs", 4}, {"miso", 5}}, {}},
          runs.Record(microseconds(500))};
}

Sample Stepper() {
  SampleRuns runs;
  // Three steps make one move, so a move takes 750 us and the direction stands 250 us before STEP
  // rises.
  runs.Sequence(StepperSteps(StepperMoves), microseconds(250));
  return {"stepper-step-dir.vcd",
          "a stepper's step and direction on D0 STEP and D1 DIR (high forward): five steps "
          "forward, two back, four forward",
          {"stepper_motor", {{"step", 2}, {"dir", 3}}, {}},
          runs.Record(microseconds(1000))};
}

std::string ValueText(const OptionValue& value) {
  return std::visit(
      [](const auto& held) -> std::string {
        // The choice has to be made at compile time: std::to_string has no overload for a string,
        // so a plain if would not compile.
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>)
          return held;
        else
          return std::to_string(held);
      },
      value);
}

}  // namespace

std::vector<Sample> All() { return {Parallel(), Uart(), Spi(), Stepper()}; }

std::string DecodeHint(const DecoderSetup& decoder) {
  std::string hint = decoder.id + ":";
  const char* separator = " ";
  for (const auto& [channel, pin] : decoder.pins) {
    // The first pin follows the colon after a blank, later ones after a comma.
    hint += separator + channel + " on " + PinText(*PinNumbered(pin));
    separator = ", ";
  }
  for (const auto& [option, value] : decoder.options)
    hint += "; " + option + " " + ValueText(value);
  return hint;
}

std::string ReadmeText(const std::vector<Sample>& samples) {
  std::string text =
      "Sample recordings of Pinlatch's demo port, whose loopback plug wires D0..D4\n"
      "(pins 2 to 6) to ERROR, SELECT, PAPER-OUT, ACK and BUSY. Open one in the Pins\n"
      "window (Record tab, Open recording), add its decoder in the Decode tab with the\n"
      "pins and options given here, and press Decode.\n";
  // The full stop after the description is added here, so about must not end with one.
  for (const Sample& sample : samples)
    text += "\n" + sample.file + "\n  " + sample.about + ".\n  Decode with " +
            DecodeHint(sample.decoder) + ".\n";
  return text;
}

}  // namespace samples
