// Takes the README's pictures of the Pins window from the program as it is,
// on the kernel's ppdev driver inside the test machine, so that they show
// what the window does today:
//   PINLATCH_VM_KEEP=docs tests/vm/run-in-vm build/vm_readme_pictures
// It drives the real window as a user does and saves what it paints:
//   pins-window.png     parport0 open, D0 and D7 set, the live waveforms
//   pins-recording.png  a recording of parport1 triggered on BUSY changing,
//                       BUSY flipped every 2 ms through I/O port 0xe9, D3 set
//                       while it waited, the cursors on two edges
//   pins-timed.png      the Sequence tab sending 01 02 04 08 a second apart
//   pins-decode.png     a sequence sent during a recording of parport0,
//                       decoded by parallel on D0..D7, zoomed in on the bytes
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "decode/DecodedRecording.h"
#include "forms/DecodeTab.h"
#include "forms/FormPins.h"
#include "log/Log.h"
#include "pins/MonotonicClock.h"
#include "tests/support/TempFolder.h"
#include "tests/vm/HelperProcess.h"

namespace {

constexpr QSize kPicture{1180, 760};  // a laptop's screen, less a window's frame
constexpr std::int64_t kMs = 1'000'000;
constexpr off_t kLpt2Status = 0xe9;
constexpr unsigned char kReady = 0xd8, kBusy = 0x58;

void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

bool Until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

void Fail(const char* what) {
  std::fprintf(stderr, "readme_pictures: %s\n", what);
  std::exit(1);
}

void Save(TfrmPins& pins, const std::string& folder, const char* name) {
  QTest::qWait(300);  // the last repaint
  if (!pins.grab().save(QString::fromStdString(folder + "/" + name))) Fail(name);
  std::printf("readme_pictures: %s\n", name);
}

void Open(TfrmPins& pins, const char* port) {
  pins.cmbPort->setCurrentIndex(pins.cmbPort->findText(port));
  Click(pins.btnOpen);
  if (!pins.Session().IsOpen()) Fail(port);
}

void TypeHex(TfrmPins& pins, const char* byte) {
  pins.edtHex->clear();
  QTest::keyClicks(pins.edtHex, byte);
  QTest::keyClick(pins.edtHex, Qt::Key_Return);
}

// Flips BUSY on parport1 every 2 ms, 30 times, from start.
void PlayBusy(std::int64_t start) {
  const int ports = open("/dev/port", O_WRONLY | O_CLOEXEC);
  for (int flip = 0; flip < 30; ++flip) {
    SleepUntil(start + flip * 2 * kMs);
    (void)!pwrite(ports, flip % 2 ? &kReady : &kBusy, 1, kLpt2Status);
  }
  (void)!pwrite(ports, &kReady, 1, kLpt2Status);
  close(ports);
}

void LiveWindow(const std::string& folder, const std::string& ini) {
  TfrmPins pins(nullptr);
  pins.iniPath = ini;
  pins.resize(kPicture);
  pins.show();
  Open(pins, "parport0");
  // A few seconds of the live minute: D0 blinking, then D0 and D7 set.
  for (int blink = 0; blink < 6; ++blink) {
    TypeHex(pins, blink % 2 ? "00" : "01");
    QTest::qWait(700);
  }
  TypeHex(pins, "81");
  QTest::qWait(1500);
  Save(pins, folder, "pins-window.png");
  TypeHex(pins, "00");
}

void RecordingPicture(const std::string& folder, const std::string& ini) {
  TfrmPins pins(nullptr);
  pins.iniPath = ini;
  pins.resize(kPicture);
  pins.show();
  Open(pins, "parport1");
  pins.tabRecord->spnLength->setValue(0.150);
  pins.tabRecord->cmbTrigger->setCurrentIndex(3);  // pin changes
  pins.tabRecord->cmbTriggerPin->setCurrentIndex(
      pins.tabRecord->cmbTriggerPin->findText("pin 11 BUSY"));
  pins.tabRecord->spnPreTrigger->setValue(0.100);
  Click(pins.tabRecord->btnRecord);
  if (!Until([&] { return pins.tabRecord->lblRecordState->text().startsWith("Waiting"); }))
    Fail("no wait for the trigger");
  Click(pins.chbD3);
  QTest::qWait(40);
  HelperProcess player([] { PlayBusy(MonotonicNow() + 10 * kMs); });
  player.Wait();
  if (!Until([&] { return pins.wavPins->ShownRecording(); })) Fail("no recording");
  const Recording& shown = *pins.wavPins->ShownRecording();
  for (std::size_t i = 1, set = 0; i < shown.changes.size() && set < 2; ++i)
    if ((shown.changes[i].registers.status ^ shown.changes[i - 1].registers.status) & 0x80)
      pins.wavPins->SetCursor(static_cast<int>(set++), shown.changes[i].time);
  Save(pins, folder, "pins-recording.png");
  Click(pins.chbD3);
}

void Sequence(const std::string& folder, const std::string& ini) {
  TfrmPins pins(nullptr);
  pins.iniPath = ini;
  pins.resize(kPicture);
  pins.show();
  Open(pins, "parport0");
  pins.pgcTools->setCurrentWidget(pins.tabSequence);
  pins.tabSequence->edtSequence->setText("01 02 04 08");
  pins.tabSequence->spnStep->setValue(1000);
  pins.tabSequence->spnRepeats->setValue(0);
  Click(pins.tabSequence->btnStartSequence);
  // A second a step leaves the picture time to be taken within step 3.
  if (!Until(
          [&] { return pins.tabSequence->lblSequenceState->text().startsWith("Sending step 3"); }))
    Fail("no third step");
  Save(pins, folder, "pins-timed.png");
  Click(pins.tabSequence->btnStopSequence);
}

// The view zoomed in until the lane's annotations fill about half of it,
// centred on them, with the cursors on the first and the last and the lanes
// scrolled into view.
void ZoomOnto(TWaveformView& view, const AnnotationLane& lane) {
  const std::int64_t first = lane.starts.front(), last = lane.starts.back();
  const auto pixels = [&view](double span) { return span / view.Axis().NsPerPixel(); };
  // Each + doubles the scale, and the closest zoom ends the steps.
  for (int zoom = 0;
       zoom < 40 && pixels(static_cast<double>(last - first)) < 0.45 * view.Axis().Width(); ++zoom)
    QTest::keyClick(&view, Qt::Key_Plus);
  const double middle = static_cast<double>(first + last) / 2;
  view.horizontalScrollBar()->setValue(
      static_cast<int>(pixels(middle - view.Axis().MinStart()) - 0.5 * view.Axis().Width()));
  view.SetCursor(0, first);
  view.SetCursor(1, last);
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
}

void Decoded(const std::string& folder, const std::string& ini) {
  WritePrivateProfileStringA("Pins", "Decoders",
                             "parallel(d0=2,d1=3,d2=4,d3=5,d4=6,d5=7,d6=8,d7=9)", ini.c_str());
  TfrmPins pins(nullptr);
  pins.iniPath = ini;
  pins.resize(kPicture);
  pins.show();
  Open(pins, "parport0");
  pins.tabRecord->spnLength->setValue(0.300);
  pins.tabRecord->cmbTrigger->setCurrentIndex(0);
  pins.tabSequence->edtSequence->setText("3C A5 5A C3 0F F0 00");
  pins.tabSequence->spnStep->setValue(20);
  pins.tabSequence->spnRepeats->setValue(1);
  Click(pins.tabRecord->btnRecord);
  Click(pins.tabSequence->btnStartSequence);
  if (!Until([&] { return pins.wavPins->ShownRecording(); })) Fail("no recording");
  pins.pgcTools->setCurrentWidget(pins.tabDecode);
  if (!Until([&] { return pins.tabDecode->btnDecode->isEnabled(); })) Fail("no decoders");
  Click(pins.tabDecode->btnDecode);
  if (!Until([&] { return pins.wavPins->ShownAnnotations() != nullptr; })) Fail("no decode");
  TDecodeTab& decode = *pins.tabDecode;
  decode.cmbDecoder->setCurrentIndex(decode.cmbDecoder->findData(QStringLiteral("parallel")));
  decode.treDecoders->setCurrentItem(decode.treDecoders->topLevelItem(0));
  pins.splTools->setSizes({1, kPicture.height()});  // the tools as small as they go
  ZoomOnto(*pins.wavPins, pins.wavPins->ShownAnnotations()->lanes.front());
  Save(pins, folder, "pins-decode.png");
}

}  // namespace

int main(int argc, char** argv) {
  // The folder run-in-vm copies back to the host, unless one is named.
  const char* keep = argc == 2 ? argv[1] : std::getenv("PINLATCH_VM_KEEP");
  if (keep == nullptr || argc > 2) Fail("usage: vm_readme_pictures [FOLDER]");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  CSingleton<CLog>::Instance();
  const TempFolder scratch;
  const std::string ini = scratch / "pinlatch.ini";
  const std::string folder = keep;
  LiveWindow(folder, ini);
  RecordingPicture(folder, ini);
  Sequence(folder, ini);
  Decoded(folder, ini);
  CSingleton<CLog>::ReleaseInstance();
  return 0;
}
