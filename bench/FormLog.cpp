// The log window's repaint cost against the size of its store: a timer
// refresh followed by painting the rows in view.
#include "forms/FormLog.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include "bench/Offscreen.h"
#include "bench/Ratios.h"

namespace {

constexpr const char* SampleLine = "2024-05-17 12:34:56.789  Port LPT1 opened, data 0x5A written";
// Fewer rows than the smaller store holds: both sides paint the same rows and
// both show a scroll bar, so only the size of the store differs.
constexpr int RowsInView = 8;

void FillStore(TfrmLog& form, int count) {
  form.SetCapacity(count);
  for (int i = 0; i < count; ++i) form.AddLine(SampleLine);
}

// The rows take their height from the list's font when the window is shown,
// so the window is sized after that.
void ShowWithRowsInView(TfrmLog& form, int rows) {
  form.show();
  const int rowHeight = form.ListView->verticalHeader()->defaultSectionSize();
  form.resize(form.width(), rows * rowHeight + form.pnlBottom->height());
  form.tmrUpdateTimer(nullptr);
  QCoreApplication::processEvents();
}

// One timer tick with a changed store, then the window's repaint with Qt's
// deferred work, and the view rendered once more into an image of its own
// (reused, so no large allocation blurs the figures).
void RefreshAndPaint(TfrmLog& form, QImage& canvas) {
  form.tmrUpdateTimer(nullptr);
  QCoreApplication::processEvents();
  form.ListView->render(&canvas);
  benchmark::DoNotOptimize(canvas.constBits());
}

QImage CanvasFor(const QWidget& widget) {
  return QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
}

// Adds a line, refreshes and paints, over and over. With a full store each
// new line shifts every row's text and the row count stays; with a store
// still filling, each tick hands the view one row more.
void RefreshWhileAdding(benchmark::State& state, bool storeFull) {
  TfrmLog form(nullptr);
  FillStore(form, static_cast<int>(state.range(0)));
  if (!storeFull) form.SetCapacity(1 << 30);
  ShowWithRowsInView(form, RowsInView);
  QImage canvas = CanvasFor(*form.ListView);
  for (auto _ : state) {
    form.AddLine(SampleLine);
    RefreshAndPaint(form, canvas);
  }
}

void BM_RefreshFullStore(benchmark::State& state) { RefreshWhileAdding(state, true); }
BENCHMARK(BM_RefreshFullStore)->Arg(10)->Arg(100000)->MeasureProcessCPUTime();

void BM_RefreshGrowingStore(benchmark::State& state) { RefreshWhileAdding(state, false); }
BENCHMARK(BM_RefreshGrowingStore)->Arg(10)->Arg(100000)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  UseQuietOffscreenPlatform();
  QApplication application(argc, argv);
  return RunAndPrintRatios(argc, argv,
                           {{"AddLine(full store of 100000)/AddLine(full store of 100)",
                             "BM_AddLineToFullStore/100000", "BM_AddLineToFullStore/100"},
                            {"Refresh+paint(100000 lines)/Refresh+paint(10 lines)",
                             "BM_RefreshFullStore/100000", "BM_RefreshFullStore/10"},
                            {"Refresh+paint(growing from 100000)/Refresh+paint(growing from 10)",
                             "BM_RefreshGrowingStore/100000", "BM_RefreshGrowingStore/10"}});
}
