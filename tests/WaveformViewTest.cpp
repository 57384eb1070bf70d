// The waveform view as a user drives it on the offscreen platform: keys, the
// wheel, dragging and the scroll bar move the visible window; clicks and keys
// place the cursors; what the view paints; the screen readers' summary; the
// live history's bounds.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "forms/WaveformView.h"
#include "tests/support/KnownRecording.h"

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
bool Inked(const QImage& image, int x, int top, int bottom) {
  const QColor background = QApplication::palette().color(QPalette::Base);
  for (int y = top; y <= bottom; ++y)
    if (image.pixelColor(x, y) != background) return true;
  return false;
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

}  // namespace
