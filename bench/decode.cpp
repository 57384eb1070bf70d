// The decoder engine on a recording of a million changes (SPI bit-banged on
// D0 MOSI, D1 SCK, D2 CS, a step every 2.017 us, frames of 8 bytes) against
// Debian's sigrok-cli decoding the same recording saved as VCD with the same
// decoder at the same rate (1 MHz: the engine's choice, and sigrok-cli's 1 GHz
// VCD downsampled by 1000): wall time, in turn, median of the runs. Also
// sigrok-cli's own start-up on a recording of one byte, for the ratio of the
// decoding alone; the library's scan rate on a quiet line for uart, spi and
// parallel (what DefaultSampleBound rests on); Cancel's latency for one
// stack and for the most a request may hold; and the peak memory the
// engine's decode of the million changes adds.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decode/DecodeJob.h"
#include "decode/DecoderLibrary.h"
#include "pins/RecordingFiles.h"
#include "samples/BitBanged.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr std::size_t MillionChanges = 1'000'000;
constexpr std::int64_t SpiStep = 2'017;
constexpr std::size_t FrameBytes = 8;

CDecoderLibrary* library = nullptr;

// Frames of FrameBytes counting bytes, each step a change, until count changes.
std::shared_ptr<Recording> SpiTraffic(std::size_t count) {
  auto recording = std::make_shared<Recording>();
  recording->port = "parport0";
  std::uint8_t last = SpiCs;
  recording->changes.push_back({0, {last, 0x00, 0x80}});
  std::vector<std::uint8_t> frame(FrameBytes);
  for (std::uint8_t next = 0; recording->changes.size() < count;) {
    for (std::uint8_t& byte : frame) byte = next++;
    for (std::uint8_t step : SpiSteps(frame, {})) {
      if (step == last || recording->changes.size() == count) continue;
      const auto time = static_cast<std::int64_t>(recording->changes.size()) * SpiStep;
      recording->changes.push_back({time, {step, 0x00, 0x80}});
      last = step;
    }
  }
  recording->end = recording->changes.back().time + 100 * SpiStep;
  return recording;
}

DecodeRequest SpiRequest() {
  DecodeRequest request;
  request.stacks.push_back({{"spi", {{"mosi", 2}, {"clk", 3}, {"cs", 4}}, {}}});
  return request;
}

const char* const SpiCli = "spi:mosi=pin2_D0:clk=pin3_D1:cs=pin4_D2";

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

DecodeResult Decode(const std::shared_ptr<Recording>& recording, const DecodeRequest& request) {
  CDecodeJob job(*library, recording, request);
  job.WaitFor(std::chrono::hours(1));
  return job.TakeResult();
}

// sigrok-cli's run over a VCD at 1 MHz; gives its wall time and the number
// of annotation lines it printed.
double RunSigrokCli(const std::string& vcd, std::size_t& lines) {
  const auto start = std::chrono::steady_clock::now();
  int exitCode = 0;
  const std::string output =
      StandardOutputOf({"/usr/bin/sigrok-cli", "-I", "vcd:downsample=1000", "-i", vcd, "-P", SpiCli,
                        "--protocol-decoder-samplenum"},
                       exitCode);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  lines = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
  return seconds;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

struct Figures {
  std::vector<double> engine, sigrokCli, sigrokCliStartUp;
  double rate = 0;
  std::size_t engineAnnotations = 0, cliLines = 0;
} figures;

void BM_MillionChangesEngineThenSigrokCli(benchmark::State& state) {
  TempFolder folder;
  const std::shared_ptr<Recording> recording = SpiTraffic(MillionChanges);
  const std::string vcd = folder / "spi.vcd";
  if (SaveVcd(QString::fromStdString(vcd), *recording) != 0)
    return state.SkipWithError("cannot save the VCD");
  const DecodeRequest request = SpiRequest();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const DecodeResult result = Decode(recording, request);
    const double engine = Seconds(std::chrono::steady_clock::now() - start);
    figures.engine.push_back(engine);
    figures.rate = static_cast<double>(result.clock.rate);
    figures.engineAnnotations = result.annotations.size();
    figures.sigrokCli.push_back(RunSigrokCli(vcd, figures.cliLines));
    state.SetIterationTime(engine);
  }
  state.counters["engine_s"] = Median(figures.engine);
  state.counters["sigrok_cli_s"] = Median(figures.sigrokCli);
  state.counters["rate_Hz"] = figures.rate;
  state.counters["engine_annotations"] = static_cast<double>(figures.engineAnnotations);
  state.counters["sigrok_cli_lines"] = static_cast<double>(figures.cliLines);
}
BENCHMARK(BM_MillionChangesEngineThenSigrokCli)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kSecond);

void BM_SigrokCliStartUp(benchmark::State& state) {
  TempFolder folder;
  const std::string vcd = folder / "byte.vcd";
  if (SaveVcd(QString::fromStdString(vcd), *SpiTraffic(20)) != 0)
    return state.SkipWithError("cannot save the VCD");
  std::size_t lines = 0;
  for (auto _ : state) {
    const double seconds = RunSigrokCli(vcd, lines);
    figures.sigrokCliStartUp.push_back(seconds);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_SigrokCliStartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// 20 s of a quiet line at 1 MHz, three changes: what the library's scan for
// the decoder's wait conditions costs a sample.
void QuietLine(benchmark::State& state, DecoderSetup setup) {
  auto recording = std::make_shared<Recording>();
  const std::int64_t second = 1'000'000'000;
  recording->changes = {{0, {0xFF, 0x00, 0x80}},
                        {second, {0xFE, 0x00, 0x80}},
                        {3 * second, {0xFF, 0x00, 0x80}},
                        {17 * second, {0xFD, 0x00, 0x80}}};
  recording->end = 20 * second;
  DecodeRequest request;
  request.stacks.push_back({std::move(setup)});
  std::uint64_t samples = 0;
  for (auto _ : state) samples += Decode(recording, request).clock.samples;
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(QuietLine, uart, DecoderSetup{"uart", {{"rx", 2}}, {}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(QuietLine, spi, DecoderSetup{"spi", {{"mosi", 2}, {"clk", 3}, {"cs", 4}}, {}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(QuietLine, parallel, DecoderSetup{"parallel", {{"clk", 1}, {"d0", 2}}, {}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// From Cancel to the job's end, once the decode of the million changes is
// under way: one stack, and as many as a request may hold, each taking its
// chunk in turn.
std::map<std::size_t, std::vector<double>> cancelSeconds;

void CancelLatency(benchmark::State& state, std::size_t stacks) {
  const std::shared_ptr<Recording> recording = SpiTraffic(MillionChanges);
  DecodeRequest request;
  request.stacks.assign(stacks, SpiRequest().stacks.front());
  for (auto _ : state) {
    CDecodeJob job(*library, recording, request);
    while (job.Progress() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    job.Cancel();
    if (!job.WaitFor(std::chrono::minutes(1))) return state.SkipWithError("Cancel not taken");
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    cancelSeconds[stacks].push_back(seconds);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK_CAPTURE(CancelLatency, one_stack, std::size_t{1})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CancelLatency, most_stacks, MaxStacks)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// The growth of the process's peak resident memory over one decode of the
// million changes, the recording already in memory and the library loaded.
void PrintPeakMemoryOfADecode() {
  const std::shared_ptr<Recording> recording = SpiTraffic(MillionChanges);
  Decode(SpiTraffic(20), SpiRequest());           // the library's first session costs once
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = StatusKiB("VmRSS:");
  const DecodeResult result = Decode(recording, SpiRequest());
  const long peak = StatusKiB("VmHWM:");
  std::printf(
      "peak memory of a decode of 1 M changes: %.1f MiB over %.1f MiB before "
      "(the recording: %.1f MiB; %zu annotations, %zu distinct texts)\n",
      static_cast<double>(peak - before) / 1024, static_cast<double>(before) / 1024,
      static_cast<double>(recording->changes.size() * sizeof(RecordedChange)) / 1048576,
      result.annotations.size(), result.texts.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  library = CDecoderLibrary::Load(error);
  if (!library) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // First, while the heap holds nothing the benchmarks freed, which a decode
  // would take again without the process growing.
  PrintPeakMemoryOfADecode();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (cancelSeconds.size() == 2)
    std::printf("Cancel of %zu stacks against one stack, medians %.1f / %.1f ms, ratio: %.2f\n",
                MaxStacks, Median(cancelSeconds[MaxStacks]) * 1e3, Median(cancelSeconds[1]) * 1e3,
                Median(cancelSeconds[MaxStacks]) / Median(cancelSeconds[1]));
  if (!figures.engine.empty() && !figures.sigrokCli.empty()) {
    const double engine = Median(figures.engine), cli = Median(figures.sigrokCli);
    std::printf("decode of 1 M changes at %.0f Hz, engine/sigrok-cli ratio: %.2f (target <= 1.0)\n",
                figures.rate, engine / cli);
    if (!figures.sigrokCliStartUp.empty())
      std::printf("the same without sigrok-cli's start-up (%.3f s), ratio: %.2f\n",
                  Median(figures.sigrokCliStartUp),
                  engine / (cli - Median(figures.sigrokCliStartUp)));
  }
}
