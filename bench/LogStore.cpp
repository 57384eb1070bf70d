// Adding a line to the log window's store when it is full: the cost must not
// grow with the size of the store. Kept apart from the painting benchmarks,
// whose heap and cache leftovers would otherwise blur a figure of a few
// nanoseconds.
#include <QApplication>
#include <cstdlib>

#include "bench/Ratios.h"
#include "forms/FormLog.h"

namespace {

constexpr const char* SampleLine = "2024-05-17 12:34:56.789  Port LPT1 opened, data 0x5A written";

void BM_AddLineToFullStore(benchmark::State& state) {
  TfrmLog form(nullptr);
  const int capacity = static_cast<int>(state.range(0));
  form.SetCapacity(capacity);
  for (int i = 0; i < capacity; ++i) form.AddLine(SampleLine);
  for (auto _ : state) form.AddLine(SampleLine);
}
BENCHMARK(BM_AddLineToFullStore)->Arg(100)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  return RunAndPrintRatios(argc, argv,
                           {{"AddLine(full store of 100000)/AddLine(full store of 100)",
                             "BM_AddLineToFullStore/100000", "BM_AddLineToFullStore/100"}});
}
