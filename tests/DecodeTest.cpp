// sigrok's protocol decoders on recordings: recordings made by the program's
// own sequence and pulse runs and its recorder (at simulated times, against
// the port in memory) decoded by parallel, spi, uart and stepper_motor and by
// spi with spiflash on top, each checked against the bytes sent and against
// Debian's sigrok-cli on the same recording saved as VCD; the decoder list,
// the request's checks, a failing decoder, the bounds, Cancel, and a library
// that is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "decode/DecodeJob.h"
#include "decode/DecoderLibrary.h"
#include "pins/RecordingFiles.h"
#include "tests/support/BitBanged.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/SimulatedRuns.h"
#include "tests/support/TempFolder.h"

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t FirstStep = 10'007;  // ns after the recording's start
constexpr std::int64_t UartBit = 833'333;   // 1200 baud

// The bytes the known recordings carry.
const std::vector<std::uint8_t> Payload{0x3C, 0xA5, 0x00, 0xFF, 0x5A, 0x81, 0x17};

std::string Hex(std::uint8_t byte, const char* format = "%02X") {
  char text[8];
  std::snprintf(text, sizeof text, format, byte);
  return text;
}

std::vector<std::string> HexTexts(const std::vector<std::uint8_t>& bytes,
                                  const char* format = "%02X") {
  std::vector<std::string> texts;
  for (std::uint8_t byte : bytes) texts.push_back(Hex(byte, format));
  return texts;
}

Recording RecordSequence(const std::vector<std::uint8_t>& steps, std::int64_t step,
                         std::int64_t tail) {
  TestParallelPort port;
  CSimulatedRuns runs(port);
  runs.Add(std::make_unique<CSequenceRun>(SequenceRequest{steps, nanoseconds(step), 1},
                                          SimulatedStart + FirstStep));
  return runs.Record(tail);
}

// (a) Each byte on D0..D7, then a STROBE pulse while it stands; the parallel
// decoder shows an item at the next clock edge, so a last byte closes the
// ones that count.
constexpr std::int64_t ParallelStep = 517'331;
constexpr std::int64_t StrobeDelay = 211'113;

Recording ParallelRecording() {
  TestParallelPort port;
  CSimulatedRuns runs(port);
  std::vector<std::uint8_t> bytes = Payload;
  bytes.push_back(0x00);
  runs.Add(std::make_unique<CSequenceRun>(SequenceRequest{bytes, nanoseconds(ParallelStep), 1},
                                          SimulatedStart + FirstStep));
  for (std::size_t k = 0; k < bytes.size(); ++k)
    runs.Add(std::make_unique<CPulseRun>(
        PulseRequest{1, 0, nanoseconds(100'003)},
        SimulatedStart + FirstStep + static_cast<std::int64_t>(k) * ParallelStep + StrobeDelay));
  return runs.Record(1'000'000);
}

DecoderSetup ParallelSetup() {
  DecoderSetup setup{"parallel", {{"clk", 1}}, {{"clock_edge", std::string("falling")}}};
  for (int bit = 0; bit < 8; ++bit) setup.pins["d" + std::to_string(bit)] = 2 + bit;
  return setup;
}

// (b) SPI on D0 MOSI, D1 SCK, D2 CS, D3 MISO.
constexpr std::int64_t SpiStep = 101'117;
const std::vector<std::uint8_t> FlashAnswer{0x00, 0xEF, 0x40, 0x18};

Recording SpiRecording(const std::vector<std::uint8_t>& mosi,
                       const std::vector<std::uint8_t>& miso = {}) {
  return RecordSequence(SpiSteps(mosi, miso), SpiStep, 500'000);
}

DecoderSetup SpiSetup() { return {"spi", {{"mosi", 2}, {"clk", 3}, {"cs", 4}, {"miso", 5}}, {}}; }

// (c) UART 8N1 at 1200 baud on D0.
Recording UartRecording(const std::vector<std::uint8_t>& bytes) {
  return RecordSequence(UartSteps(bytes), UartBit, 5 * UartBit);
}

DecoderSetup UartSetup() { return {"uart", {{"rx", 2}}, {{"baudrate", std::int64_t{1200}}}}; }

// (d) Step and direction on D0 and D1: five steps forward, two back, four on.
const std::vector<bool> Moves{true, true, true, true, true, false, false, true, true, true, true};

Recording StepperRecording() { return RecordSequence(StepperSteps(Moves), 250'013, 1'000'000); }

DecoderSetup StepperSetup() { return {"stepper_motor", {{"step", 2}, {"dir", 3}}, {}}; }

// stepper_motor names a step's position at the next step: the positions
// after each step but the last.
std::vector<std::string> StepperPositions() {
  std::vector<std::string> positions;
  int position = 0;
  for (std::size_t step = 0; step + 1 < Moves.size(); ++step) {
    position += Moves[step] ? 1 : -1;
    positions.push_back(std::to_string(position) + " steps");
  }
  return positions;
}

DecodeRequest OneStack(DecoderStack stack) {
  DecodeRequest request;
  request.stacks.push_back(std::move(stack));
  return request;
}

class Decoding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { library = CDecoderLibrary::Load(loadError); }
  void SetUp() override {
    ASSERT_NE(library, nullptr) << loadError << "\n(Debian package libsigrokdecode4)";
  }

  static DecodeResult Decode(const Recording& recording, const DecodeRequest& request) {
    CDecodeJob job(*library, std::make_shared<Recording>(recording), request);
    EXPECT_TRUE(job.WaitFor(std::chrono::minutes(2)));
    return job.TakeResult();
  }

  // The first text of each annotation of the class from the decoder at that
  // place of the request, in order.
  static std::vector<std::string> Texts(const DecodeResult& result, const DecodeRequest& request,
                                        std::size_t stack, std::size_t level,
                                        const std::string& classId) {
    const DecoderInfo& decoder = *library->Find(request.stacks[stack][level].id);
    std::vector<std::string> texts;
    for (const DecodedAnnotation& annotation : result.annotations)
      if (annotation.stack == stack && annotation.level == level &&
          decoder.annotationClasses[annotation.annotationClass].id == classId)
        texts.push_back(result.TextsOf(annotation).front());
    return texts;
  }

  static inline CDecoderLibrary* library = nullptr;
  static inline std::string loadError;
};

// The sample time that first shows a change made at time (1 MHz from 0).
std::int64_t MicrosecondAfter(std::int64_t time) { return (time + 999) / 1000 * 1000; }

struct KnownCase {
  const char* name;
  Recording recording;
  DecoderStack stack;
  std::size_t level;
  const char* classId;
  std::vector<std::string> expected;
};

std::vector<KnownCase> KnownCases() {
  std::vector<std::uint8_t> answer(Payload.size(), 0);
  std::reverse_copy(Payload.begin(), Payload.end(), answer.begin());
  return {
      {"parallel", ParallelRecording(), {ParallelSetup()}, 0, "items", HexTexts(Payload, "%02x")},
      {"spi", SpiRecording(Payload, answer), {SpiSetup()}, 0, "mosi-data", HexTexts(Payload)},
      {"spi answer", SpiRecording(Payload, answer), {SpiSetup()}, 0, "miso-data", HexTexts(answer)},
      {"uart", UartRecording(Payload), {UartSetup()}, 0, "rx-data", HexTexts(Payload)},
      {"stepper_motor", StepperRecording(), {StepperSetup()}, 0, "position", StepperPositions()},
      {"spiflash on spi",
       SpiRecording({0x9F, 0x00, 0x00, 0x00}, FlashAnswer),
       {SpiSetup(), {"spiflash", {}, {}}},
       1,
       "field",
       {"Command: Read identification (RDID)", "Manufacturer ID: 0xef", "Memory type: 0x40",
        "Device ID: 0x18"}},
  };
}

TEST_F(Decoding, KnownRecordingsGiveTheBytesSent) {
  for (const KnownCase& known : KnownCases()) {
    SCOPED_TRACE(known.name);
    const DecodeRequest request = OneStack(known.stack);
    const DecodeResult result = Decode(known.recording, request);
    EXPECT_EQ(result.error, "");
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.clock.rate, MinDecodeRate) << "steps 100 us and more apart";
    EXPECT_EQ(result.clock.mergedChanges, 0u);
    EXPECT_EQ(Texts(result, request, 0, known.level, known.classId), known.expected);
  }
}

TEST_F(Decoding, AnItemSpansTheSamplesOfItsStrobeAndTheNextOnTheRecordingsTimes) {
  const DecodeRequest request = OneStack({ParallelSetup()});
  const DecodeResult result = Decode(ParallelRecording(), request);
  // Each STROBE pulse's first write is due at its deadline and stamped in
  // the middle of the write.
  std::vector<std::int64_t> falls;
  for (std::size_t k = 0; k <= Payload.size(); ++k)
    falls.push_back(FirstStep + static_cast<std::int64_t>(k) * ParallelStep + StrobeDelay +
                    SimulatedWriteTime / 2);
  std::size_t item = 0;
  for (const DecodedAnnotation& annotation : result.annotations) {
    if (annotation.annotationClass != 0) continue;  // items
    ASSERT_LT(item + 1, falls.size());
    EXPECT_EQ(annotation.start, MicrosecondAfter(falls[item])) << "item " << item;
    EXPECT_EQ(annotation.end, MicrosecondAfter(falls[item + 1])) << "item " << item;
    EXPECT_EQ(annotation.row, 0);
    ++item;
  }
  EXPECT_EQ(item, Payload.size());
}

// sigrok-cli's annotations of a VCD, with --protocol-decoder-samplenum:
// "1834-8500 uart-1: 48", the first text of each.
struct CliAnnotation {
  std::int64_t start, end;
  std::string text;
  bool operator<(const CliAnnotation& other) const {
    return std::tie(start, end, text) < std::tie(other.start, other.end, other.text);
  }
};

std::vector<CliAnnotation> ParseCli(const std::string& output) {
  static const std::regex line(R"(^(\d+)-(\d+) [^:]+: (.*)$)");
  std::vector<CliAnnotation> annotations;
  std::istringstream lines(output);
  std::smatch match;
  for (std::string text; std::getline(lines, text);)
    if (std::regex_match(text, match, line))
      annotations.push_back({std::stoll(match[1]), std::stoll(match[2]), match[3]});
  std::sort(annotations.begin(), annotations.end());
  return annotations;
}

std::vector<CliAnnotation> InSamples(const DecodeResult& result) {
  std::vector<CliAnnotation> annotations;
  const SampleClock& clock = result.clock;
  for (const DecodedAnnotation& annotation : result.annotations)
    annotations.push_back({(annotation.start - clock.origin) / clock.period,
                           (annotation.end - clock.origin) / clock.period,
                           result.TextsOf(annotation).front()});
  std::sort(annotations.begin(), annotations.end());
  return annotations;
}

// sigrok-cli's -P for a stack: "spi:mosi=pin2_D0:...,spiflash".
std::string CliDecoders(const DecoderStack& stack) {
  std::string decoders;
  for (const DecoderSetup& setup : stack) {
    decoders += (decoders.empty() ? "" : ",") + setup.id;
    for (const auto& [channel, pin] : setup.pins)
      decoders += ":" + channel + "=" + PinSignalName(*PinNumbered(pin));
    for (const auto& [option, value] : setup.options)
      decoders += ":" + option + "=" + OptionText(value);
  }
  return decoders;
}

TEST_F(Decoding, SigrokCliGivesTheSameAnnotationsForTheSavedRecordings) {
  TempFolder folder;
  for (const KnownCase& known : KnownCases()) {
    SCOPED_TRACE(known.name);
    const DecodeResult result = Decode(known.recording, OneStack(known.stack));
    ASSERT_EQ(SaveVcd(QString::fromStdString(folder / "known.vcd"), known.recording), 0);
    // sigrok reads the VCD's 1 ns steps at 1 GHz; downsampled to the
    // engine's rate, both sides count the same samples from the same start.
    const std::string downsample = std::to_string(1'000'000'000 / result.clock.rate);
    // sigrok-cli aborts as its Python ends after parallel (the library's lost
    // references to True and False, see DecoderLibrary.cpp), its output all
    // written by then: the output counts, not how it ended.
    int exitCode = 0;
    const std::string output = StandardOutputOf(
        {"/usr/bin/sigrok-cli", "-I", "vcd:downsample=" + downsample, "-i", folder / "known.vcd",
         "-P", CliDecoders(known.stack), "--protocol-decoder-samplenum"},
        exitCode);
    const std::vector<CliAnnotation> cli = ParseCli(output);
    const std::vector<CliAnnotation> engine = InSamples(result);
    ASSERT_FALSE(cli.empty()) << "sigrok-cli (Debian package sigrok-cli) gave nothing:\n" << output;
    ASSERT_EQ(engine.size(), cli.size());
    for (std::size_t i = 0; i < cli.size(); ++i) {
      SCOPED_TRACE(cli[i].text);
      EXPECT_EQ(engine[i].text, cli[i].text);
      EXPECT_LE(std::abs(engine[i].start - cli[i].start), 1) << "within one sample";
      EXPECT_LE(std::abs(engine[i].end - cli[i].end), 1);
    }
  }
}

TEST_F(Decoding, TheListDescribesEachDecoderAndWhatStacksOnWhat) {
  const DecoderInfo* uart = library->Find("uart");
  const DecoderInfo* spi = library->Find("spi");
  const DecoderInfo* spiflash = library->Find("spiflash");
  ASSERT_TRUE(uart && spi && spiflash);
  EXPECT_EQ(library->Find("no_such_decoder"), nullptr);
  EXPECT_TRUE(
      std::is_sorted(library->Decoders().begin(), library->Decoders().end(),
                     [](const DecoderInfo& a, const DecoderInfo& b) { return a.id < b.id; }));

  EXPECT_EQ(uart->name, "UART");
  EXPECT_FALSE(uart->desc.empty());
  EXPECT_TRUE(uart->channels.empty());
  ASSERT_NE(uart->Channel("rx"), nullptr);
  EXPECT_EQ(uart->Channel("rx")->name, "RX");
  ASSERT_NE(uart->Option("baudrate"), nullptr);
  EXPECT_EQ(uart->Option("baudrate")->defaultValue, OptionValue(std::int64_t{115200}));
  const DecoderOption& stopBits = *uart->Option("stop_bits");
  EXPECT_EQ(stopBits.defaultValue, OptionValue(1.0));
  EXPECT_EQ(stopBits.values, (std::vector<OptionValue>{0.0, 0.5, 1.0, 1.5}));
  EXPECT_EQ(uart->Option("parity")->defaultValue, OptionValue(std::string("none")));

  ASSERT_EQ(spi->channels.size(), 1u);
  EXPECT_EQ(spi->channels[0].id, "clk");
  const int mosiData = 1;
  EXPECT_EQ(spi->annotationClasses[mosiData].id, "mosi-data");
  EXPECT_EQ(spi->annotationRows[spi->rowOfClass[mosiData]].id, "mosi-data");

  EXPECT_TRUE(spi->TakesSamples());
  EXPECT_FALSE(spiflash->TakesSamples());
  EXPECT_TRUE(spiflash->StacksOn(*spi));
  EXPECT_FALSE(spiflash->StacksOn(*uart));
}

TEST(DecoderInfo, AClassInNoRowGetsARowOfItsOwn) {
  DecoderInfo info;
  info.annotationClasses = {{"bit", "Bits"}, {"byte", "Bytes"}, {"warning", "Warnings"}};
  info.annotationRows = {{"data", "Data", {0, 1}}};
  info.CompleteRows();
  ASSERT_EQ(info.annotationRows.size(), 2u);
  EXPECT_EQ(info.annotationRows[1].id, "warning");
  EXPECT_EQ(info.annotationRows[1].desc, "Warnings");
  EXPECT_EQ(info.rowOfClass, (std::vector<int>{0, 0, 1}));
}

TEST_F(Decoding, RequestsTheLibraryCannotRunAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    DecodeRequest request;
    const char* reason;
  };
  const DecoderSetup spiflash{"spiflash", {}, {}};
  const Case cases[] = {
      {"nothing", DecodeRequest{}, "No decoder chosen"},
      {"unknown", OneStack({{"no_such", {{"rx", 2}}, {}}}), "No decoder \"no_such\""},
      {"upper alone", OneStack({spiflash}), "spiflash takes no samples"},
      {"wrong stack", OneStack({UartSetup(), spiflash}), "spiflash cannot go on top of uart"},
      {"required off", OneStack({{"spi", {{"mosi", 2}}, {}}}), "spi needs its channel clk"},
      {"no pin", OneStack({{"uart", {}, {}}}), "uart reads no pin"},
      {"bad pin", OneStack({{"uart", {{"rx", 18}}, {}}}), "is on pin 18, which is no signal pin"},
      {"bad channel", OneStack({{"uart", {{"rxd", 2}}, {}}}), "uart has no channel \"rxd\""},
      {"upper pins", OneStack({SpiSetup(), {"spiflash", {{"cs", 4}}, {}}}),
       "spiflash takes no pins"},
      {"bad option", OneStack({{"uart", {{"rx", 2}}, {{"baud", std::int64_t{9600}}}}}),
       "uart has no option \"baud\""},
      {"wrong type", OneStack({{"uart", {{"rx", 2}}, {{"baudrate", std::string("fast")}}}}),
       "uart's option baudrate takes a whole number"},
      {"not allowed", OneStack({{"uart", {{"rx", 2}}, {{"parity", std::string("maybe")}}}}),
       "takes one of none, odd, even, zero, one, ignore"},
      {"real not allowed", OneStack({{"uart", {{"rx", 2}}, {{"stop_bits", std::int64_t{3}}}}}),
       "takes one of 0.0, 0.5, 1.0, 1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(CheckRequest(c.request, *library).find(c.reason), std::string::npos)
        << CheckRequest(c.request, *library);
    const DecodeResult result = Decode(UartRecording({0x41}), c.request);
    EXPECT_EQ(result.error, CheckRequest(c.request, *library));
    EXPECT_TRUE(result.annotations.empty());
  }
  // A whole number stands for a real option's value.
  EXPECT_EQ(
      CheckRequest(OneStack({{"uart", {{"rx", 2}}, {{"stop_bits", std::int64_t{1}}}}}), *library),
      "");
}

TEST_F(Decoding, SeveralStacksRunTogetherAndAFailingDecoderStopsOnlyItsOwn) {
  // One SPI recording of a flash's RDID command with no MISO, read by three
  // stacks: spi alone; spi with spiflash on top, which fails on the answer
  // it lacks while spi goes on; and uart at 0 baud on the clock, which
  // divides by zero, so that its stack stops at once.
  DecodeRequest request = OneStack({{"spi", {{"mosi", 2}, {"clk", 3}, {"cs", 4}}, {}}});
  request.stacks.push_back(request.stacks[0]);
  request.stacks[1].push_back({"spiflash", {}, {}});
  request.stacks.push_back({{"uart", {{"rx", 3}}, {{"baudrate", std::int64_t{0}}}}});
  const DecodeResult result = Decode(SpiRecording({0x9F, 0x00, 0x00, 0x00}), request);

  const std::vector<std::string> sent{"9F", "00", "00", "00"};
  EXPECT_EQ(Texts(result, request, 0, 0, "mosi-data"), sent);
  EXPECT_EQ(Texts(result, request, 1, 0, "mosi-data"), sent);
  EXPECT_EQ(Texts(result, request, 1, 1, "field"),
            (std::vector<std::string>{"Command: Read identification (RDID)"}))
      << "and nothing of the answer";
  EXPECT_TRUE(Texts(result, request, 2, 0, "rx-data").empty());
  // Where a stack stopped, then each decoder's Python exception as the
  // library logged it.
  EXPECT_NE(result.error.find("uart: stopped at 0.000000 ms: its decoder ended with an error"),
            std::string::npos)
      << result.error;
  EXPECT_NE(result.error.find("spiflash-1 decode() failed"), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("Traceback"), std::string::npos) << result.error;
  EXPECT_FALSE(result.cancelled);
}

TEST_F(Decoding, TheAnnotationBoundKeepsTheFirstOnesAndSaysSo) {
  DecodeRequest request = OneStack({UartSetup()});
  request.annotationBound = 13;
  const DecodeResult result = Decode(UartRecording(Payload), request);
  EXPECT_EQ(result.annotations.size(), 13u);
  EXPECT_TRUE(result.annotationBoundReached);
  EXPECT_EQ(Texts(result, request, 0, 0, "rx-data"), (std::vector<std::string>{"3C"}))
      << "11 annotations a byte: start, 8 bits, data, stop";

  request.annotationBound = DefaultAnnotationBound;
  EXPECT_FALSE(Decode(UartRecording(Payload), request).annotationBoundReached);
}

}  // namespace
