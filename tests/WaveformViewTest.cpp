// The waveform view as a user drives it on the offscreen platform: keys, the
// wheel, dragging and the scroll bar move the visible window; clicks and keys
// place the cursors; what the view paints; the screen readers' summary; the
// live history's bounds; the traces hidden, moved and made taller, and the
// lanes under the pins their decoders read.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "forms/WaveformView.h"
#include "tests/support/DecoderLibraryTest.h"
#include "tests/support/HandDecode.h"
#include "tests/support/KnownRecording.h"
#include "tests/support/TracePlace.h"

namespace {

constexpr std::size_t kBusyTrace = 1;  // the second trace: pin 11

class WaveformViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(view.sizeHint());
    view.show();
    view.ShowRecording(Traced(KnownRecording()));
  }

  QWidget* Viewport() { return view.viewport(); }
  // The viewport point at x pixels into the traces, on the BUSY trace.
  QPoint AtTraceX(double x) const {
    const QRect trace = view.TraceRect(kBusyTrace);
    return {trace.left() + static_cast<int>(x), trace.center().y()};
  }

  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, Viewport()->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(Viewport(), &event);
  }
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
  }
  void Wheel(QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, Viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &event);
  }

  double Width() const { return view.Axis().Width(); }
  double Scale() const { return view.Axis().NsPerPixel(); }
  double TimeAt(double x) const { return view.Axis().TimeAt(x); }

  TWaveformView view;
};

TEST_F(WaveformViewTest, ShowingARecordingFitsItWhole) {
  EXPECT_NEAR(view.Axis().XOf(-5000), 0.5, 1e-9);
  EXPECT_NEAR(view.Axis().XOf(1000000), Width() - 0.5, 1e-9);
  ASSERT_NE(view.ShownRecording(), nullptr);
  EXPECT_EQ(view.ShownRecording()->changes.size(), 5u);
}

TEST_F(WaveformViewTest, KeysZoomAroundTheMiddleAndPanByAnEighth) {
  const double middle = Width() / 2;
  const double scale = Scale();
  const double timeInMiddle = TimeAt(middle);
  QTest::keyClick(&view, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(Scale(), scale / 2);
  EXPECT_NEAR(TimeAt(middle), timeInMiddle, 1e-6);
  QTest::keyClick(&view, Qt::Key_Plus);
  QTest::keyClick(&view, Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(Scale(), scale / 2);
  EXPECT_NEAR(TimeAt(middle), timeInMiddle, 1e-6);

  const double start = view.Axis().Start();
  QTest::keyClick(&view, Qt::Key_Right);
  EXPECT_NEAR(view.Axis().Start(), start + Width() / 8 * Scale(), 1e-6);
  QTest::keyClick(&view, Qt::Key_Left);
  QTest::keyClick(&view, Qt::Key_Left);
  EXPECT_NEAR(view.Axis().Start(), start - Width() / 8 * Scale(), 1e-6);
  QTest::keyClick(&view, Qt::Key_Home);  // the middle of the view at the first entry
  EXPECT_NEAR(TimeAt(middle), -5000, 1e-6);
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_NEAR(TimeAt(middle), 1000000, 1e-6);

  QTest::keyClick(&view, Qt::Key_F);
  EXPECT_NEAR(view.Axis().XOf(-5000), 0.5, 1e-9);
  EXPECT_NEAR(view.Axis().XOf(1000000), Width() - 0.5, 1e-9);
}

TEST_F(WaveformViewTest, WheelAndKeysZoomAroundThePointer) {
  const double x = 200;
  const double timeThere = TimeAt(x);
  const double scale = Scale();
  Wheel(AtTraceX(x), QPoint(0, 240));  // two notches in: twice as close
  EXPECT_NEAR(Scale(), scale / 2, 1e-9);
  EXPECT_NEAR(TimeAt(x), timeThere, 1e-6);
  Wheel(AtTraceX(x), QPoint(0, -120));
  EXPECT_NEAR(Scale(), scale / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(TimeAt(x), timeThere, 1e-6);

  Mouse(QEvent::MouseMove, AtTraceX(x), Qt::NoButton);
  QTest::keyClick(&view, Qt::Key_Plus);
  EXPECT_NEAR(TimeAt(x), timeThere, 1e-6);

  const double start = view.Axis().Start();
  Wheel(AtTraceX(x), QPoint(0, -120), Qt::ShiftModifier);  // a notch later
  EXPECT_NEAR(view.Axis().Start(), start + Width() / 8 * Scale(), 1e-6);
  EXPECT_NEAR(Scale(), scale / std::sqrt(8.0), 1e-9);
}

TEST_F(WaveformViewTest, DraggingPansWithoutSettingACursor) {
  QTest::keyClick(&view, Qt::Key_Plus);
  const double start = view.Axis().Start();
  Mouse(QEvent::MouseButtonPress, AtTraceX(300), Qt::LeftButton);
  Mouse(QEvent::MouseMove, AtTraceX(250), Qt::LeftButton);
  Mouse(QEvent::MouseMove, AtTraceX(200), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, AtTraceX(200), Qt::NoButton);
  EXPECT_NEAR(view.Axis().Start(), start + 100 * Scale(), 1e-6);  // the content follows the pointer
  EXPECT_FALSE(view.Cursor(0));
  EXPECT_FALSE(view.Cursor(1));
}

TEST_F(WaveformViewTest, ScrollBarPansOverTheWholeRecording) {
  QTest::keyClick(&view, Qt::Key_Plus);
  QTest::keyClick(&view, Qt::Key_Plus);
  QScrollBar* bar = view.horizontalScrollBar();
  EXPECT_NEAR(bar->pageStep(), bar->maximum() / 4, 1);  // a quarter in view
  bar->setValue(bar->minimum());
  EXPECT_DOUBLE_EQ(view.Axis().Start(), view.Axis().MinStart());
  bar->setValue(bar->maximum());
  EXPECT_NEAR(view.Axis().Start(), view.Axis().MaxStart(), Scale());
  QTest::keyClick(&view, Qt::Key_Home);  // and the bar follows the keys
  EXPECT_EQ(bar->value(), bar->minimum());

  // As close as the view zooms, a step of the bar still moves it by an
  // eighth of what it shows.
  for (int zoom = 0; zoom < 40; ++zoom) QTest::keyClick(&view, Qt::Key_Plus);
  ASSERT_DOUBLE_EQ(Scale(), CTimeAxis::MinNsPerPixel);
  const double start = view.Axis().Start();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_NEAR((view.Axis().Start() - start) / Scale(), Width() / 8, 1);
}

TEST_F(WaveformViewTest, ClicksAndKeysPlaceTheCursorsAndShowTheirDistance) {
  QSignalSpy changed(&view, &TWaveformView::CursorsChanged);
  Click(AtTraceX(100));
  Click(AtTraceX(700), Qt::ShiftModifier);
  EXPECT_EQ(view.Cursor(0), std::llround(TimeAt(100)));
  EXPECT_EQ(view.Cursor(1), std::llround(TimeAt(700)));
  EXPECT_EQ(changed.count(), 2);

  Mouse(QEvent::MouseMove, AtTraceX(300), Qt::NoButton);
  QTest::keyClick(&view, Qt::Key_B);
  EXPECT_EQ(view.Cursor(1), std::llround(TimeAt(300)));

  view.SetCursor(0, 1500);
  view.SetCursor(1, 251500);
  EXPECT_EQ(view.CursorText().toStdString(),
            "A 1.500 µs   B 251.500 µs   Δt 250.000 µs   1/Δt 4.000 kHz");
  EXPECT_EQ(changed.last().at(0).toString(), view.CursorText());
  view.SetCursor(1, 1500);
  EXPECT_EQ(view.CursorText().toStdString(), "A 1.500 µs   B 1.500 µs   Δt 0 ns   1/Δt -");
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_FALSE(view.Cursor(0));
  EXPECT_FALSE(view.Cursor(1));
}

TEST_F(WaveformViewTest, ScreenReadersGetEachPinsChangesAndTimes) {
  const char* expected =
      "Recording of parport1: 5 entries from -5.000 µs to 1.000 ms, times from the trigger.\n"
      "Pin 10 ACK: no changes.\n"
      "Pin 11 BUSY: 2 changes, first at 0 ns, last at 250.000 µs.\n"
      "Pin 12 PAPER-OUT: no changes.\n"
      "Pin 13 SELECT: no changes.\n"
      "Pin 15 ERROR: no changes.\n"
      "Pin 2 D0: 1 change, at 1.500 µs.\n"
      "Pin 3 D1: no changes.\n"
      "Pin 4 D2: no changes.\n"
      "Pin 5 D3: no changes.\n"
      "Pin 6 D4: no changes.\n"
      "Pin 7 D5: no changes.\n"
      "Pin 8 D6: no changes.\n"
      "Pin 9 D7: 1 change, at 1.500 µs.\n"
      "Pin 1 STROBE: 1 change, at 250.000 µs.\n"
      "Pin 14 AUTOFEED: no changes.\n"
      "Pin 16 INIT: no changes.\n"
      "Pin 17 SELECT-IN: no changes.";
  EXPECT_EQ(view.SummaryText().toStdString(), expected);
  // What the AT-SPI bridge hands a screen reader.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->text(QAccessible::Description), view.SummaryText());
  EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Waveforms");
  EXPECT_TRUE(accessible->state().focusable);
}

TEST_F(WaveformViewTest, TabReachesTheView) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit;
  auto* waveforms = new TWaveformView;
  layout->addWidget(field);
  layout->addWidget(waveforms);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), waveforms);
}

// Whether any pixel of column x between rows top and bottom differs from the
// view's background.
// A line or a bar of a trace drawn in the column: a dark pixel, not the
// background nor the light fill under a high level.
bool Inked(const QImage& image, int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y)
    if (image.pixelColor(x, y).lightness() < 160) return true;
  return false;
}

// The column filled from top to bottom: every pixel light, none background.
bool Filled(const QImage& image, int x, int top, int bottom) {
  const QColor background = QApplication::palette().color(QPalette::Base);
  for (int y = top; y <= bottom; ++y) {
    const QColor pixel = image.pixelColor(x, y);
    if (pixel == background || pixel.lightness() < 160) return false;
  }
  return true;
}

TEST_F(WaveformViewTest, TraceDrawsEachLevelAndOneBarPerCrowdedColumn) {
  // 20001 BUSY flips in the first 20 µs after the trigger, then quiet, in a
  // view of a width that is no round number.
  Recording busy = KnownRecording();
  busy.changes.resize(1);
  for (int i = 1; i <= 20001; ++i)
    busy.changes.push_back({i, {0x00, 0x04, static_cast<std::uint8_t>(i % 2 ? 0xD8 : 0x58)}});
  busy.end = 100003;
  view.resize(view.width() + 137, view.height());
  view.ShowRecording(Traced(busy));
  const QImage image = Viewport()->grab().toImage();
  const QRect trace = view.TraceRect(kBusyTrace);
  const auto column = [&](double time) {
    return trace.left() + static_cast<int>(std::floor(view.Axis().XOf(time))) + 1;
  };
  const int high = trace.top() + 3;
  const int low = trace.bottom() - 3;
  // High before the trigger, a bar through every column of the burst, low
  // after it (an odd number of flips): each level a line at its height alone.
  const struct {
    double time;
    int line, other;
  } levels[] = {{-4000.0, high, low}, {60000.0, low, high}};
  for (const auto& [time, line, other] : levels) {
    SCOPED_TRACE(time);
    EXPECT_TRUE(Inked(image, column(time), line - 1, line + 1));
    EXPECT_FALSE(Inked(image, column(time), other - 1, other + 1));
    EXPECT_FALSE(Inked(image, column(time), high + 3, low - 3));
  }
  // Under the high level a light fill down to the low line; none under the low.
  EXPECT_TRUE(Filled(image, column(-4000.0), high + 1, low));
  EXPECT_FALSE(Inked(image, column(60000.0), high, low - 1));
  EXPECT_FALSE(Filled(image, column(60000.0), high + 1, low - 1));
  for (double time = 1000; time < 19000; time += view.Axis().NsPerPixel()) {
    SCOPED_TRACE(time);
    EXPECT_TRUE(Inked(image, column(time), high + 3, low - 3));
  }
}

// A poll of the port reaching the view: the history takes it, and the view
// hears whether a level changed.
void Poll(CLiveHistory& history, TWaveformView& view, std::int64_t time,
          const PortRegisters& registers) {
  view.LiveMoved(history.Add(time, registers));
}

TEST(WaveformLive, RollsTheLastMinuteOfPollsWithinItsBound) {
  CLiveHistory history;
  TWaveformView view;
  view.resize(view.sizeHint());
  view.show();
  view.ShowLive(&history);
  EXPECT_EQ(view.CursorText().toStdString(), "Live: open a port to see its pins");
  constexpr std::int64_t kPoll = 20000000;  // 20 ms
  constexpr std::int64_t kSecond = 1000000000;
  std::int64_t now = 5 * kSecond;
  for (int poll = 0; poll < 4500; ++poll, now += kPoll) {  // 90 s, BUSY flips every second
    const bool busy = (poll / 50) % 2 == 1;
    Poll(history, view, now, {0x00, 0x04, static_cast<std::uint8_t>(busy ? 0xD8 : 0x58)});
  }
  now -= kPoll;
  const Recording& levels = history.Levels();
  EXPECT_EQ(levels.end, now);
  ASSERT_FALSE(levels.changes.empty());
  // Only the entry that gives the levels a minute ago is older than a minute.
  EXPECT_LT(levels.changes[0].time, now - CLiveHistory::Span + 1);
  EXPECT_GE(levels.changes[1].time, now - CLiveHistory::Span);
  EXPECT_EQ(levels.changes.size(), 61u);
  // The view rolls a second at a time between changes: its last column at
  // most that behind, and the minute across its width.
  const double right = view.Axis().TimeAt(view.Axis().Width() - 0.5);
  EXPECT_LE(right, static_cast<double>(now));
  EXPECT_GT(right, static_cast<double>(now - kSecond));
  EXPECT_NEAR(view.Axis().XOf(right - CLiveHistory::Span), 0.5, 1e-6);
  EXPECT_NE(view.SummaryText().indexOf("Pin 11 BUSY: 60 changes"), -1)
      << view.SummaryText().toStdString();
  EXPECT_EQ(view.CursorText().toStdString(), "Live: the last minute of the port's pins");

  // Polls that each differ, faster than the history expects, stop at its bound.
  for (int poll = 0; poll < 4200; ++poll, now += 1000000)
    Poll(history, view, now, {static_cast<std::uint8_t>(poll), 0x04, 0x58});
  EXPECT_EQ(history.Levels().changes.size(), CLiveHistory::Capacity);

  // A recording shown stays still while the polls go on; Live follows them again.
  view.ShowRecording(Traced(KnownRecording()));
  Poll(history, view, now, {0x00, 0x04, 0x58});
  EXPECT_NEAR(view.Axis().XOf(1000000), view.Axis().Width() - 0.5, 1e-9);
  view.ShowLive(&history);
  EXPECT_EQ(view.ShownRecording(), nullptr);
  EXPECT_EQ(view.Axis().Column(now), view.Axis().Width() - 1);
  history.Clear();
  view.LiveMoved(true);
  EXPECT_EQ(view.CursorText().toStdString(), "Live: open a port to see its pins");
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A repaint costs far more than a poll (tens of milliseconds under an
// emulator): polls that change nothing must not repaint fifty times a second.
TEST(WaveformLive, RepaintsOncePerSecondOfQuietPollsAndAtOnceOnAChange) {
  CLiveHistory history;
  TWaveformView view;
  view.resize(view.sizeHint());
  view.show();
  view.ShowLive(&history);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  constexpr std::int64_t kPoll = 20000000;  // 20 ms
  std::int64_t now = 1000000000;
  Poll(history, view, now, {0x00, 0x04, 0x58});
  QCoreApplication::processEvents();
  PaintCounter counter(view.viewport());
  struct Case {
    const char* what;
    int polls;
    std::uint8_t status;
    int paints;
  };
  const Case cases[] = {
      {"49 quiet polls, under a second", 49, 0x58, 0},
      {"the 50th, a second on", 1, 0x58, 1},
      {"a change", 1, 0xD8, 1},
      {"five quiet seconds", 250, 0xD8, 5},
      {"the rest of the minute since the change", 2750, 0xD8, 55},
      // The levels before the change leave the history: one repaint, then
      // the same picture at every step.
      {"a quiet minute more", 3000, 0xD8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counter.paints = 0;
    for (int poll = 0; poll < c.polls; ++poll) {
      now += kPoll;
      Poll(history, view, now, {0x00, 0x04, c.status});
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, c.paints);
  }
  Poll(history, view, now += kPoll, {0x00, 0x04, 0x58});
  EXPECT_EQ(view.Axis().Column(now), view.Axis().Width() - 1) << "a change rolls to it at once";
}

}  // namespace

namespace {

// The view with its traces exactly width pixels wide.
void SetTraceWidth(TWaveformView& view, int width) {
  view.resize(view.width() + width - view.Axis().Width(), view.height());
  ASSERT_EQ(view.Axis().Width(), width);
}

// Rounding once made a paint walk the same edge for ever at some widths; at
// every width each paint must end, and the last edge show in its column.
TEST(WaveformPaint, EndsAtEveryWidthForTheLiveViewAndARecordingEndingOnAnEdge) {
  CLiveHistory history;
  TWaveformView view;
  view.resize(view.sizeHint());
  view.show();
  Recording endsOnEdge;
  endsOnEdge.port = "parport0";
  endsOnEdge.changes = {
      {-7505259267, {0x00, 0x04, 0x58}}, {0, {0x00, 0x04, 0xD8}}, {2601030206, {0x00, 0x04, 0x58}}};
  endsOnEdge.end = 2601030206;
  const QRect busy = view.TraceRect(kBusyTrace);
  std::int64_t now = 7'345'678'901;
  for (int width = 300; width <= 2000; ++width) {
    SCOPED_TRACE(width);
    SetTraceWidth(view, width);
    view.ShowLive(&history);
    Poll(history, view, now, {0x00, 0x04, 0x58});
    now += 19'999'937;
    Poll(history, view, now, {0x00, 0x04, 0xD8});  // a change at the view's right edge
    view.viewport()->repaint();
    view.ShowRecording(Traced(endsOnEdge));
    const QImage fitted = view.viewport()->grab().toImage();
    const int lastColumn = busy.left() + static_cast<int>(view.Axis().Column(endsOnEdge.end));
    EXPECT_EQ(lastColumn, busy.left() + width - 1) << "the last edge in the last column";
    EXPECT_TRUE(Inked(fitted, lastColumn, busy.top() + 6, busy.bottom() - 6));
    QTest::keyClick(&view, Qt::Key_Plus);
    QTest::keyClick(&view, Qt::Key_End);
    view.viewport()->repaint();
    now += 20'000'003;
  }
  // Times near the end of the clock's range, where a double no longer holds
  // every nanosecond: zoomed in as far as the view goes.
  Recording late = endsOnEdge;
  late.changes = {{INT64_MAX - 7000, {0x00, 0x04, 0x58}}, {INT64_MAX - 4001, {0x00, 0x04, 0xD8}}};
  late.end = INT64_MAX - 3;
  view.ShowRecording(Traced(late));
  for (int zoom = 0; zoom < 40; ++zoom) {
    QTest::keyClick(&view, Qt::Key_Plus);
    view.viewport()->repaint();
  }
}

// ---- Arranging the traces ----

std::string Label(int pin) { return std::to_string(pin) + ' ' + PinNumbered(pin)->name; }

// The known recording decoded by hand: uart reading D0 (pin 2), two lanes,
// and spi reading STROBE (pin 1) as its clock and D1 (pin 3), one lane.
class WaveformArrangementTest : public DecoderLibraryTest {
 public:
  void SetUp() override {
    DecoderLibraryTest::SetUp();
    view.resize(view.sizeHint().width() + 131, 1200);
    view.show();
    view.ShowRecording(Traced(KnownRecording()));
    DecodeRequest request;
    request.stacks = {{{"uart", {{"rx", 2}}, {}}}, {{"spi", {{"clk", 1}, {"mosi", 3}}, {}}}};
    CHandDecode decode;
    decode.Add(100, 900, {"3C"}, 0).Add(100, 200, {"Start bit"}, 1).Add(300, 700, {"0x12"}, 0, 1);
    view.ShowAnnotations(Arranged(view.ShownShared(), request, std::move(decode.result), *library));
    ASSERT_EQ(view.ShownAnnotations()->lanes.size(), 3u);
  }

  std::string Lane(std::size_t index) const {
    return view.ShownAnnotations()->lanes[index].Label();
  }
  // The lanes of the stack, in their order.
  std::vector<std::string> LanesOf(std::uint16_t stack) const {
    std::vector<std::string> labels;
    for (const AnnotationLane& lane : view.ShownAnnotations()->lanes)
      if (lane.stack == stack) labels.push_back(lane.Label());
    return labels;
  }

  // The rows as drawn: each row's label, and its rect just under the one
  // above it.
  std::vector<std::string> DrawnRows() const {
    std::vector<std::string> labels;
    int below = -1;
    for (const QString& label : view.RowLabels()) {
      const std::string text = label.toStdString();
      QRect rect;
      for (std::size_t lane = 0; lane < view.ShownAnnotations()->lanes.size(); ++lane)
        if (Lane(lane) == text) rect = view.LaneRect(lane);
      for (const Pin* pin : TracePins())
        if (Label(pin->number) == text) rect = view.TraceRect(TraceOf(pin->number));
      EXPECT_FALSE(rect.isNull()) << text;
      if (below >= 0) {
        EXPECT_EQ(rect.top(), below) << text;
      }
      below = rect.bottom() + 1;
      labels.push_back(text);
    }
    return labels;
  }

  std::vector<std::string> Pins(std::initializer_list<int> pins) const {
    std::vector<std::string> labels;
    for (int pin : pins) labels.push_back(Label(pin));
    return labels;
  }

  // The menu's action named text, for a right click at the point.
  void ChooseFromMenu(QPoint at, const QString& text) {
    std::unique_ptr<QMenu> menu(view.MakeTraceMenu(at));
    for (QAction* action : menu->actions())
      if (action->text() == text) {
        ASSERT_TRUE(action->isEnabled()) << text.toStdString();
        action->trigger();
        return;
      }
    ADD_FAILURE() << "no " << text.toStdString() << " in the menu";
  }
  QPoint NameOf(int pin) const {
    const QRect trace = view.TraceRect(TraceOf(pin));
    return {trace.left() / 2, trace.center().y()};
  }
  void DragName(int pin, int onto) {
    QWidget* viewport = view.viewport();
    const QPoint from = NameOf(pin), to = NameOf(onto);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
  }

  TWaveformView view;
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(WaveformArrangementTest, HidingMovingAndOnlyTheDecodedPinsShowAsRowsWithLanesUnderThem) {
  using Steps = std::function<void(WaveformArrangementTest&)>;
  const std::vector<std::string> uart = LanesOf(0), spi = LanesOf(1);
  const struct {
    const char* name;
    Steps steps;
    std::vector<std::string> rows;
    int changes;  // ArrangementChanged sent
  } cases[] = {
      {"as the pins come", [](auto&) {},
       Pins({10, 11, 12, 13, 15, 2}) + uart + Pins({3, 4, 5, 6, 7, 8, 9, 1}) + spi +
           Pins({14, 16, 17}),
       0},
      {"hidden from its name's menu",
       [](auto& test) { test.ChooseFromMenu(test.NameOf(12), "Hide 12 PAPER-OUT"); },
       Pins({10, 11, 13, 15, 2}) + uart + Pins({3, 4, 5, 6, 7, 8, 9, 1}) + spi + Pins({14, 16, 17}),
       1},
      {"a decoded pin unchecked: its lanes at the bottom",
       [](auto& test) {
         test.ChooseFromMenu({400, 5}, "2 D0");
       },
       Pins({10, 11, 12, 13, 15, 3, 4, 5, 6, 7, 8, 9, 1}) + spi + Pins({14, 16, 17}) + uart, 1},
      {"dragged up onto another's name", [](auto& test) { test.DragName(1, 11); },
       Pins({10, 1, 11, 12, 13, 15, 2}) + uart + Pins({3}) + spi +
           Pins({4, 5, 6, 7, 8, 9, 14, 16, 17}),
       1},
      {"dragged down below another", [](auto& test) { test.DragName(10, 15); },
       Pins({11, 12, 13, 15, 10, 2}) + uart + Pins({3, 4, 5, 6, 7, 8, 9, 1}) + spi +
           Pins({14, 16, 17}),
       1},
      {"dragged to the bottom", [](auto& test) { test.DragName(2, 17); },
       Pins({10, 11, 12, 13, 15, 3, 4, 5, 6, 7, 8, 9, 1}) + spi + Pins({14, 16, 17, 2}) + uart, 1},
      {"only the pins decoded",
       [](auto& test) {
         test.ChooseFromMenu({5, 5}, "Only the pins decoded");
       },
       Pins({2}) + uart + Pins({3, 1}) + spi, 1},
      {"then all pins again",
       [](auto& test) {
         test.ChooseFromMenu({5, 5}, "Only the pins decoded");
         test.ChooseFromMenu({5, 5}, "Show all pins");
       },
       Pins({10, 11, 12, 13, 15, 2}) + uart + Pins({3, 4, 5, 6, 7, 8, 9, 1}) + spi +
           Pins({14, 16, 17}),
       2},
  };
  for (const auto& [name, steps, rows, changes] : cases) {
    SCOPED_TRACE(name);
    view.Arrange({});
    QSignalSpy changed(&view, &TWaveformView::ArrangementChanged);
    steps(*this);
    EXPECT_EQ(DrawnRows(), rows);
    EXPECT_EQ(changed.count(), changes);
  }
}

TEST_F(WaveformArrangementTest, AHiddenPinTakesNoRowAndIsLeftOutOfTheSummary) {
  view.Arrange(TraceArrangement::FromText("", "11", 0));
  EXPECT_TRUE(view.TraceRect(TraceOf(11)).isNull());
  EXPECT_EQ(view.TraceRect(TraceOf(12)).top(), view.TraceRect(TraceOf(10)).bottom() + 1);
  EXPECT_FALSE(view.SummaryText().contains(QStringLiteral("Pin 11 BUSY")));
  EXPECT_TRUE(view.SummaryText().contains(QStringLiteral("Pin 12 ")));
}

TEST_F(WaveformArrangementTest, CtrlWheelMakesTheTracesTallerWithinTheirBounds) {
  const int line = view.TraceRect(0).height();
  const QPoint at = view.TraceRect(0).center();
  const auto wheel = [&](int notches) {
    QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
  };
  const double scale = view.Axis().NsPerPixel();
  wheel(3);
  EXPECT_EQ(view.TraceRect(0).height(), line + 12);
  EXPECT_EQ(view.Arrangement().height, line + 12);
  EXPECT_EQ(view.TraceRect(1).top(), view.TraceRect(0).bottom() + 1);
  EXPECT_EQ(view.LaneRect(0).height(), line) << "lanes stay a line of text";
  EXPECT_EQ(view.Axis().NsPerPixel(), scale) << "Ctrl+wheel does not zoom";
  wheel(-1);
  EXPECT_EQ(view.TraceRect(0).height(), line + 8);
  wheel(100);
  EXPECT_EQ(view.TraceRect(0).height(), TraceArrangement::MaxHeight);
  wheel(-100);
  EXPECT_EQ(view.TraceRect(0).height(), line);
  // Taller rows draw their levels at their own top and bottom.
  wheel(5);
  const QImage image = view.viewport()->grab().toImage();
  const QRect busy = view.TraceRect(kBusyTrace);
  const int x = busy.left() + static_cast<int>(std::floor(view.Axis().XOf(-4000.0))) + 1;
  EXPECT_TRUE(Inked(image, x, busy.top() + 2, busy.top() + 4));
  EXPECT_TRUE(Filled(image, x, busy.top() + 4, busy.bottom() - 3));
}

TEST(TraceArrangementText, ADamagedKeyGivesItsDefault) {
  const std::vector<int> defaults = TraceArrangement::DefaultOrder();
  std::vector<int> twoFirst = defaults;
  twoFirst.erase(std::find(twoFirst.begin(), twoFirst.end(), 2));
  twoFirst.insert(twoFirst.begin(), 2);
  const struct {
    const char* order;
    const char* hidden;
    int height;
    std::vector<int> wantOrder, wantHidden;
    int wantHeight;
  } cases[] = {
      {"", "", 0, defaults, {}, 0},         {"2", "15,1", 37, twoFirst, {1, 15}, 37},
      {"2,x", "1,1", -1, defaults, {}, 0},  {"2,2", "18", 121, defaults, {}, 0},
      {"2,", ",1", 120, defaults, {}, 120}, {"99999999999", "0", 0, defaults, {}, 0},
      {" 2", "1 ", 0, defaults, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " / " + c.hidden);
    const TraceArrangement read = TraceArrangement::FromText(c.order, c.hidden, c.height);
    EXPECT_EQ(read.order, c.wantOrder);
    EXPECT_EQ(read.hidden, c.wantHidden);
    EXPECT_EQ(read.height, c.wantHeight);
  }
}

}  // namespace
