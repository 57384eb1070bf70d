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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "decode/DecodeJob.h"
#include "decode/DecoderLibrary.h"
#include "decode/HeldBackOptions.h"
#include "decode/LibraryProbe.h"
#include "decode/RequestText.h"
#include "decode/SampleChunker.h"
#include "pins/RecordingFiles.h"
#include "samples/BitBanged.h"
#include "samples/SimulatedRuns.h"
#include "tests/support/BrokenDecoders.h"
#include "tests/support/DecoderLibraryTest.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestParallelPort.h"

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t FirstStep = 10'007;  // ns after the recording's start
constexpr std::int64_t UartBit = 833'333;   // 1200 baud

// The bytes the known recordings carry.
const std::vector<std::uint8_t> Payload{0x3C, 0xA5, 0x00, 0xFF, 0x5A, 0x81, 0x17};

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

DecodeRequest OneStack(DecoderStack stack) {
  DecodeRequest request;
  request.stacks.push_back(std::move(stack));
  return request;
}

DecodeRequest ManyStacks(std::size_t count) {
  DecodeRequest request;
  request.stacks.assign(count, {UartSetup()});
  return request;
}

using Decoding = DecoderLibraryTest;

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
      {"stepper_motor",
       StepperRecording(),
       {StepperSetup()},
       0,
       "position",
       StepperPositions(Moves)},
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
      {"too deep", OneStack(DecoderStack(MaxStackDecoders + 1, UartSetup())),
       "A stack holds at most 8 decoders; uart's has 9"},
      {"too many", ManyStacks(MaxStacks + 1), "At most 16 stacks of decoders run at once; 17"},
      {"a thousand", ManyStacks(1000), "At most 16 stacks of decoders run at once; 1000 were"},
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

// What a settings file says never starts a program: the options that name
// one or a file are, of Debian's decoders, every option of arm_itm and
// arm_etmv3, which run objdump on an ELF file as a decode starts.
TEST_F(Decoding, TheOptionsHeldBackAreThoseOfTheDecodersThatStartAProgram) {
  std::vector<std::string> named;
  for (const DecoderInfo& decoder : library->Decoders())
    for (const DecoderOption& option : decoder.options)
      if (NamesProgramOrFile(decoder, option)) named.push_back(decoder.id + " " + option.id);
  EXPECT_EQ(named, (std::vector<std::string>{"arm_etmv3 objdump", "arm_etmv3 objdump_opts",
                                             "arm_etmv3 elffile", "arm_etmv3 branch_enc",
                                             "arm_itm objdump", "arm_itm objdump_opts",
                                             "arm_itm elffile"}));
}

// The program the decoder would start: touch, making a file of the test's.
class ProgramOptions : public Decoding, public ::testing::WithParamInterface<const char*> {
 protected:
  // The [Pins] key Decoders of a settings file that asks for it.
  std::string Line() const {
    DecoderSetup program{GetParam(), {}, {}};
    program.options = {{"objdump", std::string("touch")},
                       {"objdump_opts", std::string("-m")},
                       {"elffile", folder / "started"}};
    return RequestText(OneStack({UartSetup(), program}));
  }
  bool Started() const { return std::filesystem::exists(folder / "started"); }

  TempFolder folder;
};

TEST_P(ProgramOptions, FromTheSettingsFileAreHeldBackStartNothingAndStartOnceTaken) {
  DecodeRequest request = RequestFromText(Line());
  const std::vector<std::string> heldBack = HoldBackProgramsAndFiles(request, *library);
  ASSERT_EQ(request.stacks.size(), 1u);
  DecoderSetup& setup = request.stacks[0][1];
  EXPECT_TRUE(setup.options.empty()) << "restored as the defaults";
  EXPECT_EQ(setup.heldBack.size(), 3u);
  EXPECT_EQ(heldBack, (std::vector<std::string>{
                          std::string(GetParam()) + "'s .elf path: " + folder / "started",
                          std::string(GetParam()) + "'s objdump path: touch",
                          std::string(GetParam()) + "'s objdump options: -m"}));
  EXPECT_EQ(request.stacks[0][0].options.size(), 1u) << "uart's own option is kept";
  EXPECT_EQ(RequestText(request), Line()) << "written back as it came";

  const Recording recording = UartRecording({0x41});
  EXPECT_EQ(Decode(recording, request).error, "");
  EXPECT_FALSE(Started());

  for (const char* option : {"objdump", "objdump_opts", "elffile"}) TakeHeldBack(setup, option);
  EXPECT_TRUE(setup.heldBack.empty());
  EXPECT_EQ(Decode(recording, request).error, "");
  EXPECT_TRUE(Started()) << "the user's own choice";
}

INSTANTIATE_TEST_SUITE_P(Decoders, ProgramOptions, ::testing::Values("arm_itm", "arm_etmv3"));

TEST_F(Decoding, AValueOfTheSettingsFileThatIsTheDefaultOrNamesNoProgramIsTaken) {
  const struct {
    const char* line;
    std::size_t heldBack;
  } cases[] = {
      {"uart(rx=2) > arm_itm[objdump='arm-none-eabi-objdump',objdump_opts='-lSC']", 0},
      {"uart(rx=2) > arm_etmv3[branch_enc='original']", 1},
      {"uart(rx=2)[format='hex',parity='odd'] > arm_itm[elffile='a.elf']", 1},
      {"spi(clk=3,mosi=2)[wordsize=8] > spiflash[chip='winbond_w25q80dv']", 0},
      {"no_such(rx=2)[path='%2Fbin%2Fsh']", 0},
  };
  for (const auto& [line, heldBack] : cases) {
    SCOPED_TRACE(line);
    DecodeRequest request = RequestFromText(line);
    EXPECT_EQ(HoldBackProgramsAndFiles(request, *library).size(), heldBack);
    EXPECT_EQ(RequestText(request), line);
  }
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
  EXPECT_NE(result.error.find(
                "uart: stopped in the samples from 0.000000 ms: its decoder ended with an error"),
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

TEST_F(Decoding, CancelEndsAJobAfterItsChunkAndAJobWaitingForItsTurnAtOnce) {
  std::vector<std::uint8_t> bytes(4999);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const auto recording = std::make_shared<Recording>(UartRecording(bytes));  // 50 s
  const DecodeRequest request = OneStack({UartSetup()});
  CDecodeJob running(*library, recording, request);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (running.Progress() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(running.Progress(), 0) << "the first chunk was decoded: the job has the turn";

  CDecodeJob waiting(*library, recording, request);
  waiting.Cancel();
  ASSERT_TRUE(waiting.WaitFor(std::chrono::minutes(1)));
  const DecodeResult waited = waiting.TakeResult();
  EXPECT_TRUE(waited.cancelled);
  EXPECT_TRUE(waited.annotations.empty());
  EXPECT_EQ(waited.error, "");

  const double progress = running.Progress();
  EXPECT_LT(progress, 1.0) << "decoding the whole minute takes seconds";
  running.Cancel();
  ASSERT_TRUE(running.WaitFor(std::chrono::minutes(1)));
  EXPECT_EQ(running.Progress(), 1.0) << "done";
  const DecodeResult result = running.TakeResult();
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.error, "");
  const std::vector<std::string> decoded = Texts(result, request, 0, 0, "rx-data");
  EXPECT_FALSE(decoded.empty());
  EXPECT_LT(decoded.size(), bytes.size());
  const std::vector<std::string> sent = HexTexts(bytes);
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), sent.begin())) << "the bytes before it";
  EXPECT_TRUE(running.TakeResult().annotations.empty()) << "taken once";
}

// Cancel is looked at between stacks: a request at the bounds ends after
// the chunk each stack holds.
TEST_F(Decoding, CancelEndsARequestOfAsManyStacksAsAllowed) {
  std::vector<std::uint8_t> bytes(997);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{3});
  const DecodeRequest request = ManyStacks(MaxStacks);
  CDecodeJob job(*library, std::make_shared<Recording>(UartRecording(bytes)), request);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (job.Progress() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(job.Progress(), 0);
  ASSERT_TRUE(job.CancelWithin(std::chrono::seconds(10)));
  const DecodeResult result = job.TakeResult();
  EXPECT_EQ(result.error, "");
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(Texts(result, request, MaxStacks - 1, 0, "rx-data").size(), bytes.size());
}

// An owner that may not wait lets a job go: it ends on its own and tells
// nobody, even when it ends at once.
TEST_F(Decoding, AJobLetGoEndsWithoutTellingItsOwner) {
  ASSERT_TRUE(library->TakeTurn(std::atomic<bool>{false}));  // the job waits for it
  std::atomic<int> told{0};
  auto job = std::make_unique<CDecodeJob>(*library, std::make_shared<Recording>(UartRecording({1})),
                                          OneStack({UartSetup()}), [&told] { ++told; });
  CDecodeJob* const letGo = job.release();
  letGo->Forsake();
  library->EndTurn();
  EXPECT_TRUE(letGo->WaitFor(std::chrono::seconds(10)));
  EXPECT_EQ(told, 0);
}

// libsigrokdecode 0.5.3 gives back a reference to Python's True or False
// that it never took at each has_channel(), which parallel asks nine times a
// decode; with one data line on a pin, False loses about six a decode.
// Without the reserve DecoderLibrary gives them, Python aborts the process
// within about 250 of these.
constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();  // 2^63-1 ns
constexpr std::int64_t Millisecond = 1'000'000;

// The recording moved by offset, inside a recording from first through end:
// its first levels from first on.
Recording Inside(Recording recording, std::int64_t offset, std::int64_t first, std::int64_t end) {
  for (RecordedChange& change : recording.changes) change.time += offset;
  recording.changes.insert(recording.changes.begin(), {first, recording.changes.front().registers});
  recording.end = end;
  return recording;
}

TEST_F(Decoding, ARecordingBeyondTheSampleBoundIsRefusedAndAWindowOfItDecoded) {
  // The bytes take about 63 ms after their recording's start.
  const Recording uart = UartRecording(Payload);
  const Recording fromZero = Inside(uart, 0, 0, Latest);
  const Recording atTheTop = Inside(uart, Latest - 100 * Millisecond, -Latest, Latest);
  const Recording atTheBottom = Inside(uart, -Latest + 3 * Millisecond, -Latest, Latest);
  const std::string beyond = " needs more than 200000000 samples even at 1 Hz";
  const struct {
    const char* what;
    const Recording& recording;
    std::optional<TimeSpan> window;
    std::chrono::seconds limit;
    std::string error;
  } cases[] = {
      {"2^63-1 ns whole", fromZero, std::nullopt, std::chrono::seconds(10),
       "The recording" + beyond},
      {"2^63-1 ns, the bytes", fromZero, TimeSpan{-17, 70 * Millisecond}, std::chrono::seconds(60),
       ""},
      {"2^64-2 ns whole", atTheTop, std::nullopt, std::chrono::seconds(10),
       "The recording" + beyond},
      {"2^64-2 ns, the bytes at the latest end", atTheTop,
       TimeSpan{Latest - 101 * Millisecond + 3, Latest}, std::chrono::seconds(60), ""},
      {"2^64-2 ns, the bytes at the earliest end", atTheBottom,
       TimeSpan{-Latest, -Latest + 77 * Millisecond}, std::chrono::seconds(60), ""},
      {"2^64-2 ns, half of it", atTheTop, TimeSpan{-Latest, 0}, std::chrono::seconds(10),
       "The window" + beyond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DecodeRequest request = OneStack({UartSetup()});
    request.window = c.window;
    const DecodeResult result = Decode(c.recording, request, c.limit);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(Texts(result, request, 0, 0, "rx-data"),
              c.error.empty() ? HexTexts(Payload) : std::vector<std::string>{});
    if (!c.error.empty()) continue;
    EXPECT_EQ(result.clock.rate, MinDecodeRate);
    for (const DecodedAnnotation& annotation : result.annotations) {
      EXPECT_GE(annotation.start, c.window->first);
      EXPECT_LE(annotation.start, annotation.end);
    }
  }
}

TEST_F(Decoding, ManyParallelDecodesInOneProcessLeavePythonRunning) {
  const Recording recording = ParallelRecording();
  const DecodeRequest request = OneStack({{"parallel", {{"clk", 1}, {"d0", 2}}, {}}});
  for (int decode = 0; decode < 401; ++decode)
    ASSERT_EQ(Texts(Decode(recording, request), request, 0, 0, "items").size(), Payload.size());
}

TEST(DecoderLibrary, AMissingLibrarySaysHowToInstallItAndNothingElseChanges) {
  const std::string path = "/nonexistent/libsigrokdecode.so.4";
  std::string error;
  EXPECT_EQ(CDecoderLibrary::Load(error, path), nullptr);
  EXPECT_EQ(error.substr(0, error.find('\n')), CDecoderLibrary::InstallHint);
  EXPECT_NE(error.find(path + ": cannot open shared object file"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(CDecoderLibrary::Load(error, path), nullptr) << "asked again, it fails again";
  EXPECT_FALSE(error.empty());
}

// The program's first load of the library, in a fresh process (a death
// test's) where nothing loaded it yet, with files in a folder of its own.
class DecoderLibraryFirstLoadDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // Refused with reason, twice (asked again, the same), and the process
  // goes on.
  void ExpectRefused(const std::string& path, const std::string& probe, const std::string& reason) {
    EXPECT_EXIT(
        {
          const std::string expected = CDecoderLibrary::InstallHint + ("\n" + reason);
          bool refused = true;
          for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            refused &= CDecoderLibrary::Load(error, path, probe) == nullptr && error == expected;
            std::fprintf(stderr, "%s\n", error.c_str());
          }
          std::error_code ignored;
          std::filesystem::remove_all(folder.Path(), ignored);  // ended without destructors
          std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << "loading " << path << " with " << probe;
  }

  const TempFolder folder;
};

// A file that would end the process that loads it is tried by the probe in
// a process of its own; a probe that is not there is a reason, never a load
// without it.
TEST_F(DecoderLibraryFirstLoadDeathTest, AFileThatCannotLoadIsRefusedWithTheReason) {
  const std::string cutShort = CutShortLibrary(folder);
  const std::string notElf = folder / "libsigrokdecode.so.4.txt";
  std::string text;
  for (int line = 0; line < 23; ++line) text += "a text, not a library\n";  // past ELF's header
  WriteWholeFile(notElf, text);
  const std::string probe = DecoderProbePath();
  const std::string noProbe = folder / "pinlatch-decoder-probe";
  const struct {
    std::string path, probe, reason;
  } cases[] = {
      {cutShort, probe, cutShort + ": loading it ended the probe with signal 7 (Bus error)"},
      {notElf, probe, notElf + ": invalid ELF header"},
      {CDecoderLibrary::DefaultPath, noProbe,
       std::string(CDecoderLibrary::DefaultPath) + ": the probe " + noProbe + " is missing"},
  };
  for (const auto& each : cases) ExpectRefused(each.path, each.probe, each.reason);
}

// Without its standard library Python's own start (Py_InitializeEx) ends
// the process. The probe finds it first; and where the probe found nothing
// wrong (true stands for it: the standard library may go away between the
// two), the program's own start of Python finds it, and srd_init is never
// called.
TEST_F(DecoderLibraryFirstLoadDeathTest, APythonThatCannotStartIsRefusedWithTheReason) {
  const ScopedPythonHomeNowhere pythonHomeNowhere;
  for (const std::string& probe : {DecoderProbePath(), std::string("/bin/true")})
    ExpectRefused(CDecoderLibrary::DefaultPath, probe, PythonDidNotStart);
}

// A probe that hangs is killed at its time limit.
TEST(DecoderLibrary, AProbePastItsTimeLimitIsStoppedAndSaysSo) {
  const TempFolder folder;
  const std::string probe = folder / "probe";
  WriteWholeFile(probe, "#!/bin/sh\nexec sleep 60\n");
  std::filesystem::permissions(probe, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const auto limit = std::chrono::milliseconds(307);
  // On a thread of its own, left behind should the probe never stop.
  std::packaged_task<std::string()> probing(
      [probe, limit] { return ProbeLibrary(SystemDecoderLibrary, probe, limit); });
  std::future<std::string> probed = probing.get_future();
  std::thread(std::move(probing)).detach();
  ASSERT_EQ(probed.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the probe was not stopped at its limit";
  EXPECT_EQ(probed.get(),
            SystemDecoderLibrary + ": the probe did not finish loading it within 307 ms");
}

// Python's signal module, which some decoders import, takes SIGINT for
// itself while it is at its default, so Ctrl+C would no longer end the
// program. Run in a process of its own, where the library was not loaded.
TEST(DecoderLibraryDeathTest, LoadingLeavesCtrlCEndingTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_DFL);
        std::string error;
        const bool loaded = CDecoderLibrary::Load(error) != nullptr;
        struct sigaction interrupt {};
        sigaction(SIGINT, nullptr, &interrupt);
        std::_Exit(!loaded ? 3 : interrupt.sa_handler != SIG_DFL ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A recording of D0 (pin 2) and BUSY (pin 11) with the given changes of D0
// after the first entry at 0; BUSY flips every nanosecond meanwhile where asked.
Recording D0Changes(const std::vector<std::int64_t>& times, std::int64_t end,
                    bool busyNoise = false) {
  Recording recording;
  PortRegisters registers{0x00, 0x04, 0x80};
  recording.changes.push_back({0, registers});
  for (std::int64_t time : times) {
    if (busyNoise)
      for (std::int64_t noise = recording.changes.back().time + 1; noise < time; ++noise) {
        registers.status ^= 0x80;
        recording.changes.push_back({noise, registers});
      }
    registers.data ^= 0x01;
    recording.changes.push_back({time, registers});
  }
  recording.end = end;
  return recording;
}

std::vector<std::int64_t> Evenly(std::int64_t first, std::int64_t gap, int count) {
  std::vector<std::int64_t> times;
  for (int i = 0; i < count; ++i) times.push_back(first + i * gap);
  return times;
}

TEST(SampleClock, IsFineEnoughForTheReadPinsChangesAndBoundedByTheSampleCount) {
  constexpr std::int64_t Minute = 60'000'000'000;
  std::vector<std::int64_t> burstThenMinute = Evenly(1000, 1, 10);
  burstThenMinute.push_back(Minute - 3);
  struct Case {
    const char* what;
    Recording recording;
    std::uint64_t rate, samples, merged;
    bool bounded;
  };
  const Case cases[] = {
      {"1 ns apart", D0Changes(Evenly(17, 1, 9), 1'000), 1'000'000'000, 1'001, 0, false},
      {"1 us apart", D0Changes(Evenly(1'000, 1'000, 9), 20'000), 1'000'000, 21, 0, false},
      {"333 ns apart", D0Changes(Evenly(4'321, 333, 5), 9'999), 5'000'000, 50, 0, false},
      {"1234 ns apart", D0Changes(Evenly(777, 1'234, 5), 9'999), 1'000'000, 10, 0, false},
      {"7 ns apart", D0Changes(Evenly(5, 7, 3), 99), 200'000'000, 20, 0, false},
      {"a minute, a few changes",
       D0Changes({1'500'000'001, 20'000'000'000, 59'999'999'999}, Minute), 1'000'000, 60'000'001, 0,
       false},
      {"other pins' changes do not count", D0Changes(Evenly(2'000, 3'000, 4), 20'000, true),
       1'000'000, 21, 0, false},
      // 1 GHz wanted; 2e8 samples over a minute allow 3.3 MHz: 2 MHz. The
      // burst at 1000..1009 ns falls into samples 2 (1000) and 3 (the rest).
      {"bounded", D0Changes(burstThenMinute, Minute), 2'000'000, 120'000'001, 8, true},
  };
  const CSampleLayout d0({2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SampleClock clock = ChooseSampleClock(c.recording, d0, DefaultSampleBound);
    EXPECT_EQ(clock.rate, c.rate);
    EXPECT_EQ(clock.period, static_cast<std::int64_t>(1'000'000'000 / c.rate));
    EXPECT_EQ(clock.samples, c.samples);
    EXPECT_EQ(clock.mergedChanges, c.merged);
    EXPECT_EQ(clock.Bounded(), c.bounded);
    EXPECT_EQ(clock.origin, 0);
  }
  EXPECT_EQ(ChooseSampleClock(Recording{}, d0, DefaultSampleBound).samples, 0u);
}

// The recording with its first entry at first in place of 0.
Recording From(std::int64_t first, Recording recording) {
  recording.changes.front().time = first;
  return recording;
}

TEST(SampleClock, HoldsAtTheEndsOfTheTimesAndIsBeyondTheBoundWhereEven1HzIs) {
  constexpr std::int64_t LongestWithinBound = 200'000'000'000'000'000 - 1;  // 2e8 samples at 1 Hz
  struct Case {
    const char* what;
    Recording recording;
    std::optional<TimeSpan> window;
    std::uint64_t rate;
    std::int64_t origin, last;
    std::uint64_t samples;
    bool beyond;
  };
  const Recording wholeRange = From(-Latest, D0Changes(Evenly(Latest - 5'000'017, 333, 5), Latest));
  const Case cases[] = {
      {"2^63-1 ns", D0Changes({1'000, Latest - 1'000}, Latest), std::nullopt, 1, 0, Latest,
       9'223'372'037, true},
      {"2^64-2 ns", wholeRange, std::nullopt, 1, -Latest, Latest, 18'446'744'074, true},
      {"two changes 2^64-2002 ns apart",
       From(-Latest, D0Changes({-Latest + 1'000, Latest - 1'000}, Latest)), std::nullopt, 1,
       -Latest, Latest, 18'446'744'074, true},
      {"within the bound at 1 Hz", D0Changes({999}, LongestWithinBound), std::nullopt, 1, 0,
       LongestWithinBound, 200'000'000, false},
      {"a nanosecond past it", D0Changes({999}, LongestWithinBound + 1), std::nullopt, 1, 0,
       LongestWithinBound + 1, 200'000'001, true},
      // Changes 333 ns apart in the window ask for 5 MHz.
      {"a window at the latest end", wholeRange, TimeSpan{Latest - 9'999'999, Latest}, 5'000'000,
       Latest - 9'999'999, Latest, 50'000, false},
      {"a window reaching past the recording's ends", D0Changes(Evenly(1'000, 1'000, 9), 20'011),
       TimeSpan{-Latest, Latest}, 1'000'000, 0, 20'011, 21, false},
      {"a window at the earliest end",
       From(-Latest, D0Changes(Evenly(-Latest + 1'000, 1'000, 9), 20'000)),
       TimeSpan{-Latest, -Latest + 20'000}, 1'000'000, -Latest, -Latest + 20'000, 21, false},
      {"a window of half of it", wholeRange, TimeSpan{-Latest, 0}, 1, -Latest, 0, 9'223'372'037,
       true},
      {"a window past the end", D0Changes({1'000}, 20'000), TimeSpan{20'001, Latest}, MinDecodeRate,
       0, 0, 0, false},
  };
  const CSampleLayout d0({2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SampleClock clock = ChooseSampleClock(c.recording, d0, DefaultSampleBound, c.window);
    EXPECT_EQ(clock.rate, c.rate);
    EXPECT_EQ(clock.origin, c.origin);
    EXPECT_EQ(clock.last, c.last);
    EXPECT_EQ(clock.samples, c.samples);
    EXPECT_EQ(clock.beyondBound, c.beyond);
    if (c.samples > 0) {
      EXPECT_EQ(FitsSampleBound({c.origin, c.last}, DefaultSampleBound), !c.beyond);
    }
  }
}

TEST(SampleClock, SampleNumbersAndTimesConvertAtTheEndsOfTheTimes) {
  const auto clock = [](std::int64_t origin, std::int64_t period) {
    SampleClock made;
    made.origin = origin;
    made.period = period;
    return made;
  };
  const struct {
    SampleClock clock;
    std::uint64_t sample;
    std::int64_t time;
  } times[] = {
      {clock(-Latest, 1), 0, -Latest},
      {clock(-Latest, 1), std::numeric_limits<std::uint64_t>::max() - 1, Latest},
      {clock(-Latest, 1), std::numeric_limits<std::uint64_t>::max(), Latest},  // past the end
      {clock(Latest - 9'999'999, 200), 49'999, Latest - 199},
      {clock(Latest - 9'999'999, 200), 50'000, Latest},  // 1 ns past the latest time
      {clock(0, 1'000'000'000), 9'223'372'037, Latest},
      {clock(-3, 1'000'000'000), std::numeric_limits<std::uint64_t>::max() / 7, Latest},
  };
  for (const auto& [sampled, sample, time] : times) {
    SCOPED_TRACE(testing::Message() << "sample " << sample << " from " << sampled.origin);
    EXPECT_EQ(sampled.TimeOf(sample), time);
  }
  const struct {
    SampleClock clock;
    std::int64_t time;
    std::uint64_t sample;
  } samples[] = {
      {clock(-Latest, 1), Latest, std::numeric_limits<std::uint64_t>::max() - 1},
      {clock(-Latest, 1'000'000'000), Latest, 18'446'744'074},
      {clock(Latest - 9'999'999, 200), Latest, 50'000},
      {clock(Latest - 9'999'999, 200), Latest - 199, 49'999},
      {clock(Latest - 9'999'999, 200), Latest - 200, 49'999},
      {clock(Latest - 9'999'999, 200), -Latest, 0},
      {clock(0, 1'000), 1, 1},
  };
  for (const auto& [sampled, time, sample] : samples) {
    SCOPED_TRACE(testing::Message() << "time " << time << " from " << sampled.origin);
    EXPECT_EQ(sampled.FirstSampleShowing(time), sample);
  }
}

TEST(SampleChunker, AWindowBeginsWithTheLevelsOfTheLastChangeBeforeItAndEndsAtItsEnd) {
  Recording recording;
  recording.changes = {{-Latest, {0x00, 0x00, 0x00}},
                       {-5, {0x01, 0x00, 0x00}},
                       {1'000, {0x00, 0x00, 0x00}},
                       {2'500, {0x01, 0x00, 0x00}},
                       {Latest - 1, {0x00, 0x00, 0x00}}};
  recording.end = Latest;
  const CSampleLayout d0({2});
  const struct {
    const char* what;
    TimeSpan window;
    std::vector<std::uint8_t> samples;
  } cases[] = {
      // Samples at -1999, -999, 1, 1001, 2001, 3001 and 4001 ns.
      {"around the trigger", {-1'999, 4'321}, {0, 0, 1, 0, 0, 1, 1}},
      // At Latest-2000, Latest-1000 and Latest.
      {"at the latest end", {Latest - 2'000, Latest}, {1, 1, 0}},
      {"at the earliest end", {-Latest, -Latest + 2'000}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SampleClock clock = ChooseSampleClock(recording, d0, DefaultSampleBound, c.window);
    ASSERT_EQ(clock.rate, MinDecodeRate);
    for (const std::size_t perChunk : {100, 2, 1}) {
      CSampleChunker chunker(recording, d0, clock);
      std::vector<std::uint8_t> samples, buffer(perChunk);
      while (const std::size_t count = chunker.Next(buffer.data(), perChunk, perChunk))
        samples.insert(samples.end(), buffer.begin(), buffer.begin() + count);
      EXPECT_EQ(samples, c.samples) << perChunk << " a chunk";
    }
  }
}

TEST(SampleChunker, ChunksOfAnySizeGiveTheSameSamplesAndAChangeShowsFromTheSampleAtOrAfterIt) {
  // All 17 pins, three bytes a sample; changes at non-round times, from a
  // first entry before the trigger.
  Recording recording;
  recording.changes = {{-2'500, {0x00, 0x00, 0x00}}, {-1'500, {0x01, 0x00, 0x00}},
                       {1'999, {0x01, 0x01, 0x00}},  {2'000, {0x00, 0x01, 0x80}},
                       {2'001, {0x01, 0x01, 0x80}},  {4'250, {0x01, 0x09, 0x80}},
                       {5'000, {0x01, 0x00, 0x40}}};
  recording.end = 7'321;
  std::vector<int> pins(17);
  std::iota(pins.begin(), pins.end(), 1);
  const CSampleLayout layout(pins);
  ASSERT_EQ(layout.UnitSize(), 3u);
  SampleClock clock;  // 1 MHz from -2500 ns: samples at -2500, -1500, -500, 500...
  clock.origin = -2'500;
  clock.samples = 10;
  // The entry each sample shows: the last at or before its time; 1999, 2000
  // and 2001 fall into the sample at 2500, where the last one wins.
  std::vector<std::uint32_t> expected;
  for (std::size_t entry : {0, 1, 1, 1, 1, 4, 4, 5, 6, 6})
    expected.push_back(layout.Levels(recording.changes[entry].registers));
  for (const auto& [samplesPerChunk, changesPerChunk] :
       std::vector<std::pair<std::size_t, std::size_t>>{{100, 100}, {3, 100}, {100, 1}, {1, 1}}) {
    SCOPED_TRACE(testing::Message()
                 << samplesPerChunk << " samples, " << changesPerChunk << " changes");
    CSampleChunker chunker(recording, layout, clock);
    std::vector<std::uint32_t> samples;
    std::vector<std::uint8_t> buffer(samplesPerChunk * 3);
    while (const std::size_t count = chunker.Next(buffer.data(), samplesPerChunk, changesPerChunk))
      for (std::size_t i = 0; i < count; ++i)
        samples.push_back(buffer[3 * i] | buffer[3 * i + 1] << 8 | buffer[3 * i + 2] << 16);
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(chunker.Position(), clock.samples);
  }
}

}  // namespace
