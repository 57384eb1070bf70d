// Reading and writing the settings record with an INI file at the size limit
// against the 146-byte file that a first Write makes. The record's keys sit at
// the far end of the big file, after a megabyte of empty lines, so every key
// is looked up through all of it. Also prints how far the process's peak
// memory grew over the big file's size.
#include <sys/resource.h>

#include <cstdio>

#include "bench/Ratios.h"
#include "platform/qt/Screen.h"
#include "settings/Settings.h"
#include "tests/support/SettingsRecords.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr std::size_t kSizeLimit = 1024 * 1024;

enum FileSize { kSmallFile, kFileAtLimit };

class Files {
 public:
  Files() {
    const std::string small = PathOf(kSmallFile);
    DefaultRecord().Write(small);
    const std::string record = ReadWholeFile(small);
    WriteWholeFile(PathOf(kFileAtLimit), std::string(kSizeLimit - record.size(), '\n') + record);
  }
  std::string PathOf(FileSize size) const {
    return folder / (size == kSmallFile ? "small.ini" : "at-limit.ini");
  }

 private:
  TempFolder folder;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void BM_ReadRecord(benchmark::State& state) {
  const std::string path = TheFiles().PathOf(static_cast<FileSize>(state.range(0)));
  SettingsRecord record;
  for (auto _ : state) benchmark::DoNotOptimize(record.Read(path));
}
BENCHMARK(BM_ReadRecord)->Arg(kSmallFile)->Arg(kFileAtLimit);

// Writes the values the file holds, so it stays at its size.
void BM_WriteRecord(benchmark::State& state) {
  const std::string path = TheFiles().PathOf(static_cast<FileSize>(state.range(0)));
  const SettingsRecord record = DefaultRecord();
  for (auto _ : state) benchmark::DoNotOptimize(record.Write(path));
}
BENCHMARK(BM_WriteRecord)->Arg(kSmallFile)->Arg(kFileAtLimit);

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  SetScreenSizeForTests(1920, 1080);
  TheFiles();
  const long peakBefore = PeakKiB();
  const int result = RunAndPrintRatios(
      argc, argv,
      {{"Read(file at the size limit)/Read(146-byte file)", "BM_ReadRecord/1", "BM_ReadRecord/0"},
       {"Write(file at the size limit)/Write(146-byte file)", "BM_WriteRecord/1",
        "BM_WriteRecord/0"}});
  std::printf("peak memory growth/file at the size limit ratio: %.2f\n",
              static_cast<double>(PeakKiB() - peakBefore) * 1024 / kSizeLimit);
  return result;
}
