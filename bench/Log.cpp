// The log core against doing its work by hand: formatting a line to the sink,
// and appending a line to the log file.
#include "log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/Ratios.h"

namespace {

// Stands in for the log window: looks at the line without keeping it.
struct Receiver {
  void Take(const char* line) { benchmark::DoNotOptimize(line[0]); }
};

// A fresh, empty file in a folder of its own, removed again afterwards.
class ScratchFile {
 public:
  ScratchFile() {
    char pattern[] = "/tmp/pinlatch-bench-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/bench.log";
  }
  ~ScratchFile() {
    std::remove(path.c_str());
    std::remove(folder.c_str());
  }
  std::string path;

 private:
  std::string folder;
};

void BM_LogToSink(benchmark::State& state) {
  Receiver receiver;
  CLog* log = CLog::Instance();
  log->LineSink = TClosure<const char*>::Bind<&Receiver::Take>(&receiver);
  for (auto _ : state) log->Log("Port %s opened, data 0x%02X written", "LPT1", 0x5A);
  CLog::ReleaseInstance();
}
BENCHMARK(BM_LogToSink);

// The same line, stamped and formatted by hand into a buffer of one's own.
void BM_SnprintfWithStamp(benchmark::State& state) {
  Receiver receiver;
  static char line[1024];
  for (auto _ : state) {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    std::snprintf(line, sizeof line,
                  "%04d-%02d-%02d %02d:%02d:%02d.%03d  Port %s opened, data 0x%02X written",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000), "LPT1",
                  0x5A);
    receiver.Take(line);
  }
}
BENCHMARK(BM_SnprintfWithStamp);

void BM_LogToFile(benchmark::State& state) {
  ScratchFile file;
  CLog* log = CLog::Instance();
  log->SetLogFile(file.path);
  for (auto _ : state) log->Log("Port %s opened, data 0x%02X written", "LPT1", 0x5A);
  CLog::ReleaseInstance();
}
BENCHMARK(BM_LogToFile);

// A ready line appended by hand: open, write, close.
void BM_RawFileAppend(benchmark::State& state) {
  ScratchFile file;
  const char* line = "2024-05-17 12:34:56.789  Port LPT1 opened, data 0x5A written\r\n";
  for (auto _ : state) {
    std::FILE* stream = std::fopen(file.path.c_str(), "a");
    std::fputs(line, stream);
    std::fclose(stream);
  }
}
BENCHMARK(BM_RawFileAppend);

}  // namespace

int main(int argc, char** argv) {
  return RunAndPrintRatios(argc, argv,
                           {{"Log(sink)/snprintf", "BM_LogToSink", "BM_SnprintfWithStamp"},
                            {"Log(file)/fopen+fputs+fclose", "BM_LogToFile", "BM_RawFileAppend"}});
}
