// Saving a recording of 300007 changes as CSV (about 14 MB) through SaveCsv,
// which streams it a megabyte at a time into a temporary file that keeps the
// old one's attributes and takes its place, against making the whole text in
// memory and writing it to the file with one write(2) and an fsync. Also
// prints how far the process's peak memory grew during a save, over the
// file's size: a save must never hold the file whole.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "bench/Ratios.h"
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

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  TheRecording();
  // Before anything holds a whole text: the peak then is the save's own.
  const long peakBefore = PeakKiB();
  const std::string path = TheFolder() / "first.csv";
  if (SaveCsv(QString::fromStdString(path), TheRecording()) != 0) return 1;
  const double growth = static_cast<double>(PeakKiB() - peakBefore) * 1024;
  const int result = RunAndPrintRatios(
      argc, argv, {{"SaveCsv/whole text written once", "BM_SaveCsv", "BM_WholeTextWrittenOnce"}});
  std::printf("peak memory growth during a save/CSV size ratio: %.2f\n",
              growth / static_cast<double>(ReadWholeFile(path).size()));
  return result;
}
