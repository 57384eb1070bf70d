// The waveform view's cost against the size of the recording it shows: a
// repaint of the same second with a thousand changes and with a million, and
// pan and zoom steps, each with its repaint, on both; and a repaint of the
// same second with the lanes of a decode of a thousand annotations and of a
// million.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <string>

#include "bench/Offscreen.h"
#include "bench/Ratios.h"
#include "decode/DecoderLibrary.h"
#include "forms/WaveformView.h"
#include "tests/support/HandDecode.h"

namespace {

constexpr std::int64_t kSecond = 1000000000;

// Names the decoders' rows; loaded once, as the program loads it.
CDecoderLibrary* library = nullptr;

// count changes spread evenly over one second; every change moves the data
// pins as a counter does and some status pins with them.
Recording EvenRecording(std::int64_t count) {
  Recording recording;
  recording.port = "parport1";
  recording.changes.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const auto counter = static_cast<std::uint8_t>(i);
    const auto status = static_cast<std::uint8_t>((counter << 3) & 0xF8);
    recording.changes.push_back({i * kSecond / count, {counter, 0x04, status}});
  }
  recording.end = kSecond;
  return recording;
}

// About count annotations over the second as uart gives them: the bits in
// one lane, each beginning where the one before ends, and in the next lane
// the bytes, each over its eight bits.
SharedDecode UartAnnotations(SharedRecording recording, std::int64_t count) {
  constexpr std::uint16_t RxData = 1, RxBits = 0;
  CHandDecode decode;
  const std::int64_t bytes = count / 9;
  for (std::int64_t byte = 0; byte < bytes; ++byte) {
    const std::int64_t start = byte * kSecond / bytes,
                       length = (byte + 1) * kSecond / bytes - start;
    for (int bit = 0; bit < 8; ++bit)
      decode.Add(start + bit * length / 8, start + (bit + 1) * length / 8,
                 {(byte >> bit) & 1 ? "1" : "0"}, RxBits);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte & 0xFF));
    decode.Add(start, start + length, {std::string("0x") + hex, hex}, RxData);
  }
  DecodeRequest request;
  request.stacks = {{{"uart", {{"rx", 2}}, {}}}};
  return Arranged(std::move(recording), std::move(request), std::move(decode.result), *library);
}

struct ShownView {
  explicit ShownView(std::int64_t changes, std::int64_t annotations = 0) {
    view.resize(view.sizeHint());
    view.show();
    view.ShowRecording(Traced(EvenRecording(changes)));
    if (annotations) {
      view.ShowAnnotations(UartAnnotations(view.ShownShared(), annotations));
      // Every trace and lane in view.
      view.resize(view.sizeHint());
    }
    QCoreApplication::processEvents();
    canvas = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  }

  void Paint() {
    view.viewport()->render(&canvas);
    benchmark::DoNotOptimize(canvas.constBits());
  }

  TWaveformView view;
  QImage canvas;
};

void BM_Repaint(benchmark::State& state) {
  ShownView shown(state.range(0));
  for (auto _ : state) shown.Paint();
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(1000000)->MeasureProcessCPUTime();

// A thousand changes under the annotations, which make the difference.
void BM_RepaintAnnotated(benchmark::State& state) {
  if (!library) return state.SkipWithError("sigrok's decoder library is not installed");
  ShownView shown(1000, state.range(0));
  for (auto _ : state) shown.Paint();
}
BENCHMARK(BM_RepaintAnnotated)->Arg(1000)->Arg(1000000)->MeasureProcessCPUTime();

// Steps back and forth, each followed by a repaint, on a view zoomed in to an
// eighth of the second.
void StepAndPaint(benchmark::State& state, Qt::Key forth, Qt::Key back) {
  ShownView shown(state.range(0));
  for (int zoom = 0; zoom < 3; ++zoom) QTest::keyClick(&shown.view, Qt::Key_Plus);
  bool forward = true;
  for (auto _ : state) {
    QTest::keyClick(&shown.view, forward ? forth : back);
    forward = !forward;
    shown.Paint();
  }
}

void BM_PanStep(benchmark::State& state) { StepAndPaint(state, Qt::Key_Right, Qt::Key_Left); }
BENCHMARK(BM_PanStep)->Arg(1000)->Arg(1000000)->MeasureProcessCPUTime();

void BM_ZoomStep(benchmark::State& state) { StepAndPaint(state, Qt::Key_Plus, Qt::Key_Minus); }
BENCHMARK(BM_ZoomStep)->Arg(1000)->Arg(1000000)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  UseQuietOffscreenPlatform();
  QApplication application(argc, argv);
  std::string error;
  library = CDecoderLibrary::Load(error);
  if (!library) std::fprintf(stderr, "%s\n", error.c_str());
  return RunAndPrintRatios(
      argc, argv,
      {{"Repaint(1000000 changes)/Repaint(1000 changes)", "BM_Repaint/1000000", "BM_Repaint/1000"},
       {"Repaint(1000000 annotations)/Repaint(1000 annotations)", "BM_RepaintAnnotated/1000000",
        "BM_RepaintAnnotated/1000"},
       {"Pan step(1000000 changes)/Pan step(1000 changes)", "BM_PanStep/1000000",
        "BM_PanStep/1000"},
       {"Zoom step(1000000 changes)/Zoom step(1000 changes)", "BM_ZoomStep/1000000",
        "BM_ZoomStep/1000"}});
}
