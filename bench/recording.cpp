// Saving a recording of 300007 changes as CSV (about 14 MB) through SaveCsv,
// which streams it a megabyte at a time into a temporary file that keeps the
// old one's attributes and takes its place, against making the whole text in
// memory and writing it to the file with one write(2) and an fsync. Also
// prints how far the process's peak memory grew during a save, over the
// file's size: a save must never hold the file whole.
//
// Opening a VCD of the recorder's bound, 4 Mi changes, through OpenVcd, which
// reads it a megabyte at a time, against reading the file's bytes whole with
// read(2); and the peak memory growth of an open over the recording's own
// 16 bytes a change, and over the file's size for the densest file of the
// bound (one pin, 1 ns apart: the most changes, so the most memory, per
// byte of a file).
//
// Refusing a file of 270 MB whose opening comment holds 3 x 10^7 keys,
// against reading its first megabyte: it is refused where the comment
// passes its bound of keys, within that megabyte; and its peak memory
// growth.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/Ratios.h"
#include "pins/Recorder.h"
#include "pins/RecordingFiles.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kChanges = 300007;

// BUSY and ACK taking turns to flip, 1.3 µs apart.
Recording Toggling() {
  Recording recording;
  recording.port = "parport1";
  PortRegisters registers{0x00, 0x04, 0x58};
  for (int change = 0; change < kChanges; ++change) {
    registers.status ^= change % 2 ? 0x40 : 0x80;
    recording.changes.push_back({change * std::int64_t{1300}, registers});
  }
  recording.end = kChanges * std::int64_t{1300};
  return recording;
}

const Recording& TheRecording() {
  static const Recording recording = Toggling();
  return recording;
}

const TempFolder& TheFolder() {
  static const TempFolder folder;
  return folder;
}

void BM_SaveCsv(benchmark::State& state) {
  const QString path = QString::fromStdString(TheFolder() / "saved.csv");
  for (auto _ : state) benchmark::DoNotOptimize(SaveCsv(path, TheRecording()));
}
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond);

void BM_WholeTextWrittenOnce(benchmark::State& state) {
  const std::string path = TheFolder() / "raw.csv";
  for (auto _ : state) {
    const std::string text = CsvText(TheRecording());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
    fsync(fd);
    close(fd);
  }
}
BENCHMARK(BM_WholeTextWrittenOnce)->Unit(benchmark::kMillisecond);

constexpr std::int64_t kBoundChanges = RecordingChangeBound;

// The recorder's bound of changes, one every step ns, each made by change on
// the registers before it, saved as VCD by the name.
template <typename Change>
std::string SavedBoundRecording(const char* name, std::int64_t step, Change change) {
  Recording recording;
  recording.port = "parport1";
  recording.changes.reserve(kBoundChanges);
  PortRegisters registers{0x00, 0x04, 0x58};
  for (std::int64_t index = 0; index < kBoundChanges; ++index) {
    change(index, registers);
    recording.changes.push_back({index * step, registers});
  }
  recording.end = kBoundChanges * step;
  recording.reads = kBoundChanges;
  const std::string saved = TheFolder() / name;
  SaveVcd(QString::fromStdString(saved), recording);
  return saved;
}

// BUSY and ACK taking turns.
const std::string& BoundVcd() {
  static const std::string path =
      SavedBoundRecording("bound.vcd", 1300, [](std::int64_t index, PortRegisters& registers) {
        registers.status ^= index % 2 ? 0x40 : 0x80;
      });
  return path;
}

void BM_OpenVcd(benchmark::State& state) {
  const QString path = QString::fromStdString(BoundVcd());
  for (auto _ : state) {
    Recording opened;
    benchmark::DoNotOptimize(OpenVcd(path, opened).Opened());
  }
}
BENCHMARK(BM_OpenVcd)->Unit(benchmark::kMillisecond);

// STROBE flipping every nanosecond.
const std::string& DensestVcd() {
  static const std::string path = SavedBoundRecording(
      "densest.vcd", 1, [](std::int64_t, PortRegisters& registers) { registers.control ^= 0x01; });
  return path;
}

constexpr int kCommentKeys = 30000000;

// Pinlatch's opening lines, then distinct keys of 5 letters or digits with
// one-digit values, 9 bytes a line: 270 MB.
const std::string& ManyKeysVcd() {
  static const std::string path = [] {
    const std::string saved = TheFolder() / "keys.vcd";
    std::FILE* file = std::fopen(saved.c_str(), "w");
    std::fputs(
        "$comment\n  Pinlatch recording, format 1\n"
        "  times in ns from the first entry; the trigger, the end and the figures:\n",
        file);
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char line[] = "k00000 0\n";
    for (int key = 0; key < kCommentKeys; ++key) {
      for (int place = 5, rest = key; place >= 1; --place, rest /= 36)
        line[place] = kDigits[rest % 36];
      std::fputs(line, file);
    }
    std::fclose(file);
    return saved;
  }();
  return path;
}

void BM_OpenManyKeys(benchmark::State& state) {
  const QString path = QString::fromStdString(ManyKeysVcd());
  for (auto _ : state) {
    Recording opened;
    benchmark::DoNotOptimize(OpenVcd(path, opened).refusal);
  }
}
BENCHMARK(BM_OpenManyKeys)->Unit(benchmark::kMicrosecond);

void BM_ReadFirstMegabyte(benchmark::State& state) {
  std::string bytes(1 << 20, '\0');
  for (auto _ : state) {
    const int fd = open(ManyKeysVcd().c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(read(fd, bytes.data(), bytes.size()));
    close(fd);
  }
}
BENCHMARK(BM_ReadFirstMegabyte)->Unit(benchmark::kMicrosecond);

void BM_ReadFileWhole(benchmark::State& state) {
  for (auto _ : state) {
    const int fd = open(BoundVcd().c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    benchmark::DoNotOptimize(pread(fd, bytes.data(), bytes.size(), 0));
    close(fd);
  }
}
BENCHMARK(BM_ReadFileWhole)->Unit(benchmark::kMillisecond);

// The peak resident memory since the last ResetPeak, and the memory now, in
// bytes (/proc/self/status's VmHWM and VmRSS).
double StatusBytes(const char* key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = 0;
  while (status && std::fgets(line, sizeof line, status))
    if (std::sscanf(line, (std::string(key) + ": %ld kB").c_str(), &kib) == 1) break;
  if (status) std::fclose(status);
  return static_cast<double>(kib) * 1024;
}

void ResetPeak() {
  const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  (void)!write(fd, "5", 1);
  close(fd);
}

// How far the peak rose over the memory before while work ran.
template <typename Work>
double PeakGrowth(Work work) {
  ResetPeak();
  const double before = StatusBytes("VmRSS");
  work();
  return StatusBytes("VmHWM") - before;
}

}  // namespace

int main(int argc, char** argv) {
  TheRecording();
  const std::string path = TheFolder() / "first.csv";
  const double saveGrowth =
      PeakGrowth([&path] { SaveCsv(QString::fromStdString(path), TheRecording()); });
  BoundVcd();
  const double openGrowth = PeakGrowth([] {
    Recording opened;
    OpenVcd(QString::fromStdString(BoundVcd()), opened);
  });
  const auto openGrowthOver = [](const std::string& file) {
    const double growth = PeakGrowth([&file] {
      Recording opened;
      OpenVcd(QString::fromStdString(file), opened);
    });
    return growth / static_cast<double>(std::filesystem::file_size(file));
  };
  const double densestGrowth = openGrowthOver(DensestVcd());
  const double manyKeysGrowth = openGrowthOver(ManyKeysVcd());
  const int result = RunAndPrintRatios(
      argc, argv,
      {{"SaveCsv/whole text written once", "BM_SaveCsv", "BM_WholeTextWrittenOnce"},
       {"OpenVcd of 4 Mi changes/its file read whole", "BM_OpenVcd", "BM_ReadFileWhole"},
       {"OpenVcd refusing 3e7 keys/its first megabyte read", "BM_OpenManyKeys",
        "BM_ReadFirstMegabyte"}});
  std::printf("peak memory growth during a save/CSV size ratio: %.2f\n",
              saveGrowth / static_cast<double>(ReadWholeFile(path).size()));
  std::printf("peak memory growth during an open/16 bytes a change ratio: %.2f\n",
              openGrowth / static_cast<double>(16 * kBoundChanges));
  std::printf(
      "peak memory growth during an open/file size ratio, densest file of 4 Mi changes: "
      "%.2f\n",
      densestGrowth);
  std::printf("peak memory growth during an open/file size ratio, comment of 3e7 keys: %.4f\n",
              manyKeysGrowth);
  return result;
}
