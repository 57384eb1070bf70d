/*
 * Draws a recording, or the last minute of a live port, as rows of traces and decoder lanes under
 * a time axis, and turns mouse, wheel and keys into zooming, panning, cursors and a new
 * arrangement. Zooming and panning change the axis and then call AxisChanged, which brings the
 * scroll bar into line and repaints; the bar's own moves come back through scrollContentsBy.
 * LayOutRows rebuilds the table of rows that painting, hit tests and the summary read, so it runs
 * after a change of arrangement, lanes or font. In live mode the axis follows the history, and
 * zoom, pan and the horizontal bar have no effect.
 */
#include "forms/WaveformView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "forms/AnnotationLanes.h"
#include "forms/TraceColumns.h"
#include "pins/Units.h"

namespace {

// The most steps the scroll bar takes: a recording wider than this many
// pixels at the zoom shown counts several pixels a step.
constexpr double kMostScrollSteps = 1 << 30;
constexpr double kZoomStep = 2;      // one + or - key
constexpr double kWheelNotch = 120;  // angle of one wheel notch
// The share of the view's width that an arrow key or a wheel notch pans: 100 pixels of 800.
constexpr double kPanKeyShare = 0.125;
constexpr int kDragThreshold = 4;  // pixels a press may move and still be a click
constexpr double kSnap = 5;        // pixels from an annotation's edge a cursor snaps to it
constexpr int kMinimumRows = 4;    // the rows the view shows at least
constexpr int kWidestLabel = 180;  // pixels a lane's label may take
constexpr int kTickSpacing = 100;  // pixels between the axis labels, at least
constexpr int kMargin = 6;
constexpr int kHeightStep = 4;           // pixels a notch of Ctrl+wheel adds to a row
constexpr double kHighFillShare = 0.18;  // of the trace's colour in a high level's fill
constexpr int kNarrowestFill = 4;        // columns a high level takes to be filled

const QColor kInputColour(0, 128, 64);
const QColor kOutputColour(30, 80, 200);
const QColor kTriggerColour(200, 120, 0);
const std::array<QColor, 4> kLaneColours = {QColor(40, 110, 180), QColor(170, 90, 20),
                                            QColor(60, 140, 60), QColor(150, 60, 150)};
const std::array<QColor, 2> kCursorColours = {QColor(210, 30, 30), QColor(150, 40, 190)};

// In nanoseconds, matched by index to kUnitNames. FrequencyText uses the same steps of a thousand
// for hertz.
const std::array<double, 4> kUnits = {1, 1e3, 1e6, 1e9};
const std::array<const char*, 4> kUnitNames = {"ns", "µs", "ms", "s"};

// The largest unit not above magnitude, so a length reads as "1.500 ms", not
// "1500000 ns".
std::size_t UnitFor(double magnitude) {
  // 1500000 passes 1e3 and 1e6 but not 1e9, so it gives unit 2, "ms". Anything below 1000, zero
  // included, stays at unit 0, so callers with negative values pass the magnitude.
  std::size_t unit = 0;
  while (unit + 1 < kUnits.size() && magnitude >= kUnits[unit + 1]) ++unit;
  return unit;
}

// A 1, 2 or 5 times a power of ten, at least minimum nanoseconds and at least 1.
double TickStep(double minimum) {
  // Starting at 1 keeps the ticks on whole nanoseconds however close the zoom. A minimum of 130
  // fails at 1 to 100 and gives 200.
  double step = 1;
  for (;;) {
    for (double factor : {1.0, 2.0, 5.0})
      if (step * factor >= minimum) return step * factor;
    step *= 10;
  }
}

// The label of a tick, in the unit of the ticks' step, with the decimals the
// step needs.
QString TickText(double time, double step) {
  // The step, not the time, picks the unit, so the labels along one axis share it: with ticks
  // 200000 ns apart, the one at 1400000 reads "1400 µs".
  const std::size_t unit = UnitFor(step);
  const double stepInUnit = step / kUnits[unit];
  const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(stepInUnit) - 1e-9)));
  return QStringLiteral("%1 %2").arg(time / kUnits[unit], 0, 'f', decimals).arg(kUnitNames[unit]);
}

QString LabelOf(const Pin& pin) { return QStringLiteral("%1 %2").arg(pin.number).arg(pin.name); }

// A light shade of the trace's colour, opaque so that it costs no blending.
QColor HighFill(const QColor& line, const QColor& base) {
  // Weighs one colour channel, 18 parts of the line's to 82 of the base's: on white, the input
  // colour (0, 128, 64) becomes (209, 232, 221).
  const auto mix = [](int a, int b) {
    return static_cast<int>(std::lround(a * kHighFillShare + b * (1 - kHighFillShare)));
  };
  return {mix(line.red(), base.red()), mix(line.green(), base.green()),
          mix(line.blue(), base.blue())};
}

// The times of a recording's first entry and of its end: where its traces
// begin and end.
std::pair<std::int64_t, std::int64_t> Extent(const Recording& recording) {
  // Without entries the extent starts at 0, the trigger's time.
  return {recording.changes.empty() ? 0 : recording.changes.front().time, recording.end};
}

// One trace's lines, built left to right in pixel columns: each level a
// horizontal line, a column with changes a vertical one, and a run of
// neighbouring columns with changes one filled block, so that a dense
// stretch costs one rectangle, not a line per column.
class CTraceStroke {
 public:
  // The two levels lie three pixels inside the row, so the traces of neighbouring rows do not
  // touch. x is the column where the trace begins, and level is its level there.
  CTraceStroke(const QRect& area, std::int64_t x, bool level)
      : left(area.left()), high(area.top() + 3), low(area.bottom() - 3), x(x), level(level) {}

  // Changes fall into column; an odd number of them flips the level.
  void ChangesIn(std::int64_t column, bool flips) {
    // Columns must come in rising order. A column next to the run lengthens it; any other closes
    // the run first, since that moves x to the run's end, where the level line then starts.
    // Columns 5, 6 and 9 give a block over 5 and 6, then a level from 6 to 9. The level flips last
    // because the line just added shows the one before the change.
    if (runEnd && column == *runEnd + 1) {
      runEnd = column;
    } else {
      CloseRun();
      AddLevel(column);
      runStart = runEnd = column;
    }
    if (flips) level = !level;
  }

  // Has to be called once after the last ChangesIn and before Draw: the last run and the level
  // after it are still pending until then.
  void FinishAt(std::int64_t end) {
    CloseRun();
    AddLevel(end);
  }

  void Draw(QPainter& painter, const QColor& colour, const QColor& fill) const {
    // The fills go first, so that the lines and blocks drawn after them stay visible on top.
    if (!fills.empty()) {  // whole pixels in one colour, in one call
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRects(fills.data(), static_cast<int>(fills.size()));
      painter.setBrush(Qt::NoBrush);
    }
    QPen pen(colour, 0);  // cosmetic: one pixel wide, the fastest to draw
    painter.setPen(pen);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    for (const QRectF& block : blocks) painter.fillRect(block, colour);
  }

 private:
  // Adds the current level from x to end. The halves aim the line at the middle of a pixel. The
  // fill takes in both end columns: from 10 to 14 it is 5 wide, and it starts a pixel below the
  // high line.
  void AddLevel(std::int64_t end) {
    const double y = level ? high : low;
    lines.emplace_back(Left(x) + 0.5, y + 0.5, Left(end) + 0.5, y + 0.5);
    // A level a few columns wide reads by its edges; a fill there would
    // cost a paint of many narrow levels dearly and show little.
    if (level && end - x >= kNarrowestFill)
      fills.emplace_back(static_cast<int>(left + x), static_cast<int>(high) + 1,
                         static_cast<int>(end - x + 1), static_cast<int>(low - high));
  }

  void CloseRun() {
    if (!runEnd) return;
    // A run of several columns becomes one block with both ends in it, so 5 to 8 is 4 wide; a
    // single column becomes a vertical line.
    if (*runEnd > *runStart)
      blocks.emplace_back(Left(*runStart), high, static_cast<double>(*runEnd - *runStart + 1),
                          low - high + 1);
    else
      lines.emplace_back(Left(*runEnd) + 0.5, high + 0.5, Left(*runEnd) + 0.5, low + 0.5);
    // The next level's line starts where the run ended, which joins it to the last change.
    x = *runEnd;
    runStart.reset();
    runEnd.reset();
  }

  double Left(std::int64_t column) const { return left + static_cast<double>(column); }

  double left, high, low;
  std::int64_t x;  // where the current level's line starts
  // The level after the changes taken so far, which the next AddLevel draws.
  bool level;
  // Both are set or both are empty, and both end columns belong to the run.
  std::optional<std::int64_t> runStart, runEnd;  // the columns of the run with changes
  std::vector<QLineF> lines;
  std::vector<QRectF> blocks;
  std::vector<QRect> fills;  // under the high levels
};

}  // namespace

TWaveformView::TWaveformView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button held also report the pointer, which zooming and the cursor keys use as
  // their place.
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  horizontalScrollBar()->setRange(0, 0);
  setAccessibleName(QStringLiteral("Waveforms"));
  // The traces come before the rows and the summary: a row refers to its trace by index, and
  // SummaryText looks that trace up.
  BuildLiveTraces();
  LayOutRows();
  ContentChanged();
}

// 9600 gives "9.600 kHz".
QString TWaveformView::FrequencyText(double hertz) {
  static const std::array<const char*, 4> names = {"Hz", "kHz", "MHz", "GHz"};
  const std::size_t unit = UnitFor(hertz);
  return QStringLiteral("%1 %2").arg(hertz / kUnits[unit], 0, 'f', 3).arg(names[unit]);
}

// The unit goes by magnitude, so times before the trigger read well too: -1500 gives "-1.500 µs".
// Plain nanoseconds get no decimals.
QString TWaveformView::TimeText(double nanoseconds) {
  const std::size_t unit = UnitFor(std::abs(nanoseconds));
  return QStringLiteral("%1 %2")
      .arg(nanoseconds / kUnits[unit], 0, 'f', unit == 0 ? 0 : 3)
      .arg(kUnitNames[unit]);
}

// ---- What is shown ----

void TWaveformView::ShowRecording(SharedRecording shown) {
  // Must not be null, since its entries are read below.
  recording = std::move(shown);
  // A decode of this same recording keeps its lanes; one made from another would put annotations
  // at times that mean nothing here.
  if (annotations && annotations->recording != recording) ShowAnnotations(nullptr);
  // Cursor times belong to the recording they were set in.
  cursors = {};
  const auto [first, last] = Extent(recording->recording);
  axis.SetSpan(static_cast<double>(first), static_cast<double>(last));
  axis.Fit();
  ContentChanged();
  emit CursorsChanged(CursorText());
  emit RecordingChanged();
}

void TWaveformView::ShowLive(const CLiveHistory* history) {
  // Held as a plain pointer and not owned, so the history must outlive its use here. Null is
  // allowed and shows empty traces.
  live = history;
  // Comes before the traces are built: Shown() prefers a recording, so the live traces would
  // otherwise be made from the old one.
  recording.reset();
  ShowAnnotations(nullptr);
  cursors = {};
  BuildLiveTraces();
  FollowLiveHistory();
  ContentChanged();
  emit CursorsChanged(CursorText());
  emit RecordingChanged();
}

const Recording* TWaveformView::ShownRecording() const {
  return recording ? &recording->recording : nullptr;
}

// What the view draws from: the recording if there is one, else the live levels, else an empty
// recording, so callers need no check for null.
const Recording& TWaveformView::Shown() const {
  static const Recording none;
  if (recording) return recording->recording;
  return live ? live->Levels() : none;
}

// Indexed like TracePins(): LayOutRows stores a pin's place in that list as its row's index, and
// the painters and texts look the trace up here with it.
const std::vector<PinTrace>& TWaveformView::Traces() const {
  return recording ? recording->traces : liveTraces;
}

// The time that texts and ticks count from. Recording times already count from the trigger; live
// ones are told from the end shown, so they come out negative.
std::int64_t TWaveformView::Origin() const { return recording ? 0 : liveShownEnd; }

// Called as the live history grows. New levels are shown at once; otherwise the view rolls on
// after at least LiveStep, and then just if the picture would differ. While a recording is shown,
// the history goes on without the view.
void TWaveformView::LiveMoved(bool levelsChanged) {
  if (recording || !live) return;
  if (levelsChanged) {
    BuildLiveTraces();
    // Before the description below, whose times count from the end that this call sets.
    FollowLiveHistory();
    // Not at every step: screen readers hear of each change of the description.
    setAccessibleDescription(SummaryText());
  } else if (live->Levels().end - liveShownEnd >= LiveStep && LiveViewMoves()) {
    FollowLiveHistory();
  }
}

void TWaveformView::ShowAnnotations(SharedDecode decode) {
  annotations = std::move(decode);
  // Lane labels help set the width of the label column, so it is measured again when next asked
  // for.
  labelWidth.reset();
  LayOutRows();
}

// Rolling moves an edge, or where the history starts; a port that has kept
// its levels for a minute draws the same picture at every step.
bool TWaveformView::LiveViewMoves() const {
  const Recording& levels = live->Levels();
  // A single entry older than the span fills the whole width with one level, and rolling would not
  // change that. Reads live unchecked: LiveMoved has made sure of it.
  return levels.changes.size() > 1 ||
         (!levels.changes.empty() && levels.changes.front().time > levels.end - CLiveHistory::Span);
}

void TWaveformView::FollowLiveHistory() {
  // The history may run ahead of this between redraws. Axis, ticks and texts all use the kept
  // value, so they agree with each other.
  liveShownEnd = live ? live->Levels().end : 0;
  axis.SetSpan(static_cast<double>(liveShownEnd - CLiveHistory::Span),
               static_cast<double>(liveShownEnd));
  axis.Fit();
  AxisChanged();
}

// The live history is small (a minute of polls at most): its traces are
// made here, at once.
void TWaveformView::BuildLiveTraces() { TracesOf(Shown(), liveTraces); }

void TWaveformView::ContentChanged() {
  // The summary walks the rows and their traces, so both must be up to date before this is called.
  setAccessibleDescription(SummaryText());
  AxisChanged();
}

// ---- Cursors and texts ----

void TWaveformView::SetCursor(int which, std::optional<std::int64_t> time) {
  // An empty time takes the cursor away. A which other than 0 or 1 throws.
  cursors.at(which) = time;
  viewport()->update();
  emit CursorsChanged(CursorText());
}

// The stretch the user has marked: between the two cursors, in whichever order they were set, or
// else what is in view. It is cut to the recording; the live view has none.
std::optional<TimeSpan> TWaveformView::MarkedSpan() const {
  if (!recording) return std::nullopt;
  // Rounded inwards, so that the whole nanoseconds at both ends lie within the view.
  TimeSpan marked{units::CeilTime(axis.Start()), units::FloorTime(axis.End())};
  if (cursors[0] && cursors[1])
    std::tie(marked.first, marked.last) = std::minmax(*cursors[0], *cursors[1]);
  const auto [first, last] = Extent(recording->recording);
  marked = {std::max(marked.first, first), std::min(marked.last, last)};
  // With a recording from 0 to 1000 and cursors at 1200 and 1500, the cut gives 1200 to 1000, so
  // nothing is marked.
  if (marked.first > marked.last) return std::nullopt;
  return marked;
}

QString TWaveformView::CursorText() const {
  if (!recording)
    return Shown().changes.empty() ? QStringLiteral("Live: open a port to see its pins")
                                   : QStringLiteral("Live: the last minute of the port's pins");
  if (!cursors[0] && !cursors[1])
    return QStringLiteral("Click for cursor A, Shift+click for cursor B");
  QStringList parts;
  for (int which : {0, 1})
    if (cursors[which])
      parts << QStringLiteral("%1 %2").arg(QChar('A' + which)).arg(TimeText(*cursors[which]));
  if (cursors[0] && cursors[1]) {
    const auto [first, last] = std::minmax(*cursors[0], *cursors[1]);
    // Cursors 2000 ns apart read "Δt 2.000 µs" and "1/Δt 500.000 kHz". Cursors at one time have no
    // frequency, and a dash stands for it.
    const double delta = static_cast<double>(units::SpanBetween(first, last));
    parts << QStringLiteral("Δt %1").arg(TimeText(delta));
    parts << QStringLiteral("1/Δt %1").arg(delta > 0 ? FrequencyText(1e9 / delta) : "-");
  }
  return parts.join(QStringLiteral("   "));
}

// The view in words, for screen readers. It follows the rows, so hidden pins are left out and the
// traces come in the order shown.
QString TWaveformView::SummaryText() const {
  const Recording& shown = Shown();
  QStringList lines;
  if (recording) {
    const auto [first, last] = Extent(shown);
    lines << QStringLiteral("Recording of %1: %2 entries from %3 to %4, times from the trigger.")
                 .arg(QString::fromStdString(shown.port))
                 .arg(shown.changes.size())
                 .arg(TimeText(first), TimeText(last));
  } else {
    lines << QStringLiteral("Live levels of the last minute, times from now.");
  }
  // In live mode an edge five seconds before the end shown reads "-5.000 s".
  const std::int64_t origin = Origin();
  for (const Row& row : rows) {
    if (row.lane) continue;
    const PinTrace& trace = Traces()[row.index];
    const QString pin = QStringLiteral("Pin ") + LabelOf(*trace.pin) + QStringLiteral(": ");
    const std::size_t count = trace.edges.size();
    if (count == 0)
      lines << pin + QStringLiteral("no changes.");
    else if (count == 1)
      lines << pin + QStringLiteral("1 change, at %1.").arg(TimeText(trace.edges.front() - origin));
    else
      lines << pin + QStringLiteral("%1 changes, first at %2, last at %3.")
                         .arg(count)
                         .arg(TimeText(trace.edges.front() - origin),
                              TimeText(trace.edges.back() - origin));
  }
  return lines.join(QLatin1Char('\n'));
}

// ---- Zoom, pan and the scroll bar ----

void TWaveformView::FitAll() {
  if (!recording) return;
  axis.Fit();
  AxisChanged();
}

void TWaveformView::Zoom(double factor) {
  if (!recording) return;
  // The time under the pointer stays put, or the one in the middle when the pointer is not over
  // the traces.
  axis.ZoomAround(FocusX(), factor);
  AxisChanged();
}

void TWaveformView::PanBy(double pixels) {
  if (!recording) return;
  axis.PanBy(pixels);
  AxisChanged();
}

void TWaveformView::AxisChanged() {
  QScrollBar* bar = horizontalScrollBar();
  // Setting the bar's range and value can call scrollContentsBy, which would pan the axis to the
  // bar's rounded position. The flag makes it leave the axis alone meanwhile.
  movingScrollBar = true;
  if (recording) {
    // In pixels at the zoom shown, so that a step moves the view by a share
    // of what it shows, however close the zoom.
    const double pixels = (axis.MaxStart() - axis.MinStart()) / axis.NsPerPixel();
    // Keeps the bar's range within an int: at three times 2^30 pixels a step stands for 3 pixels
    // and the range is 2^30.
    scrollUnit = std::max(1.0, std::ceil(pixels / kMostScrollSteps));
    bar->setRange(0, static_cast<int>(std::lround(pixels / scrollUnit)));
    bar->setPageStep(std::max(static_cast<int>(axis.Width() / scrollUnit), 1));
    bar->setSingleStep(std::max(bar->pageStep() / 8, 1));
    // The bar holds a rounded position; the exact start stays in the axis.
    bar->setValue(static_cast<int>(
        std::lround((axis.Start() - axis.MinStart()) / axis.NsPerPixel() / scrollUnit)));
  } else {
    bar->setRange(0, 0);
  }
  movingScrollBar = false;
  viewport()->update();
  emit AxisMoved();
}

void TWaveformView::scrollContentsBy(int dx, int dy) {
  if (dy) viewport()->update();  // the rows moved under the axis
  if (!dx || movingScrollBar || !recording) return;
  // Taken from the bar's value, not from dx, as a step may stand for several pixels and the axis
  // may lie between two steps.
  const double wanted =
      axis.MinStart() + horizontalScrollBar()->value() * scrollUnit * axis.NsPerPixel();
  // PanBy takes pixels, so the distance in time is divided by the scale. The bar is already in
  // place, so AxisChanged is not needed.
  axis.PanBy((wanted - axis.Start()) / axis.NsPerPixel());
  viewport()->update();
  emit AxisMoved();
}

// ---- Layout ----

int TWaveformView::RowHeight() const { return fontMetrics().height() + 6; }

int TWaveformView::LabelWidth() const {
  // Measured once and kept until the font or the annotations change, since painting and hit tests
  // ask for it often.
  if (!labelWidth) {
    int widest = 0;
    // Hidden pins are measured too, so hiding one does not shift the traces sideways.
    for (const Pin* pin : TracePins())
      widest = std::max(widest, fontMetrics().horizontalAdvance(LabelOf(*pin)));
    if (annotations)
      for (const AnnotationLane& lane : annotations->lanes)
        widest =
            std::max(widest, std::min(kWidestLabel, fontMetrics().horizontalAdvance(
                                                        QString::fromStdString(lane.Label()))));
    labelWidth = widest + 2 * kMargin;
  }
  return *labelWidth;
}

void TWaveformView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    labelWidth.reset();
    LayOutRows();
  }
}

// Above the traces: the cursor line and the time axis.
int TWaveformView::TracesTop() const { return 2 * RowHeight(); }

// A height of 0, the default, gives a line of text, and so does one chosen under a smaller font
// that no longer fits.
int TWaveformView::TraceHeight() const { return std::max(arrangement.height, RowHeight()); }

// Places the shown traces in the user's order, with the lanes of a decoder stack right below the
// lowest shown trace it reads. Lanes whose stack has no shown pin go to the bottom, so hiding pins
// does not hide their decode.
void TWaveformView::LayOutRows() {
  const std::vector<const Pin*>& pins = TracePins();
  const std::size_t lanes = annotations ? annotations->lanes.size() : 0;
  rows.clear();
  rowOfTrace.assign(pins.size(), std::nullopt);
  rowOfLane.assign(lanes, std::nullopt);
  // The last shown trace of each stack's pins, in the order shown.
  std::vector<std::optional<std::size_t>> under(annotations ? annotations->request.stacks.size()
                                                            : 0);
  std::vector<std::size_t> shownTraces;
  for (int number : arrangement.order) {
    const auto pin = std::find_if(pins.begin(), pins.end(),
                                  [number](const Pin* each) { return each->number == number; });
    // Pins in the order that are hidden or have no trace get no row, and their entry in rowOfTrace
    // stays empty.
    if (pin == pins.end() || !arrangement.Shown(number)) continue;
    for (std::size_t stack = 0; stack < under.size(); ++stack) {
      const DecoderStack& decoders = annotations->request.stacks[stack];
      if (decoders.empty()) continue;
      // The first decoder of a stack is the one whose pins count. Before the push_back below, the
      // size is this trace's own place, and a later trace overwrites an earlier one: with 10, 2,
      // 11, 3 shown and a stack on 2 and 3, under ends as 3.
      for (const auto& [channel, mapped] : decoders.front().pins)
        if (mapped == number) under[stack] = shownTraces.size();
    }
    shownTraces.push_back(static_cast<std::size_t>(pin - pins.begin()));
  }
  int top = 0;
  const auto add = [&](bool lane, std::size_t index, int height) {
    (lane ? rowOfLane : rowOfTrace)[index] = rows.size();
    // The row's index was taken just above, before this push makes it valid. Tops count from the
    // first row, without the axis or scrolling.
    rows.push_back({lane, index, top, height});
    top += height;
  };
  const auto addLanesUnder = [&](std::optional<std::size_t> trace) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      // An empty trace matches the stacks that have no shown pin, which is how the last call
      // gathers the remaining lanes.
      const std::size_t stack = annotations->lanes[lane].stack;
      if ((stack < under.size() ? under[stack] : std::nullopt) == trace)
        add(true, lane, RowHeight());
    }
  };
  for (std::size_t place = 0; place < shownTraces.size(); ++place) {
    add(false, shownTraces[place], TraceHeight());
    addLanesUnder(place);
  }
  addLanesUnder(std::nullopt);
  // After the rows are complete, as the range of the vertical bar comes from their height.
  UpdateRowScrolling();
  updateGeometry();
  viewport()->update();
}

int TWaveformView::RowsHeight() const {
  return rows.empty() ? 0 : rows.back().top + rows.back().height;
}

// The row in viewport coordinates, starting right of the labels and moved up by the vertical
// scrolling.
QRect TWaveformView::RowRect(const Row& row) const {
  return {LabelWidth(), TracesTop() + row.top - verticalScrollBar()->value(), axis.Width(),
          row.height};
}

const TWaveformView::Row* TWaveformView::RowAt(int y) const {
  const int offset = y - TracesTop() + verticalScrollBar()->value();
  // Finds the first row that starts past the offset, so the one before it holds the offset. With
  // tops at 0, 20 and 40, an offset of 25 finds 40 and gives the row at 20.
  const auto after = std::upper_bound(rows.begin(), rows.end(), offset,
                                      [](int at, const Row& row) { return at < row.top; });
  if (after == rows.begin() || offset >= RowsHeight()) return nullptr;
  return &*std::prev(after);
}

QRect TWaveformView::TraceRect(std::size_t index) const {
  // A hidden trace has no row and gets a null rectangle.
  const std::optional<std::size_t> row = rowOfTrace.at(index);
  return row ? RowRect(rows[*row]) : QRect();
}

QRect TWaveformView::LaneRect(std::size_t index) const {
  const std::optional<std::size_t> row = rowOfLane.at(index);
  return row ? RowRect(rows[*row]) : QRect();
}

QString TWaveformView::RowLabel(const Row& row) const {
  return row.lane ? QString::fromStdString(annotations->lanes[row.index].Label())
                  : LabelOf(*Traces()[row.index].pin);
}

QStringList TWaveformView::RowLabels() const {
  QStringList labels;
  for (const Row& row : rows) labels << RowLabel(row);
  return labels;
}

// ---- Arranging the traces ----

void TWaveformView::Arrange(const TraceArrangement& arranged) {
  arrangement = arranged;
  // Before the summary, which walks the rows laid out here. No signal is sent, unlike from
  // Rearrange.
  LayOutRows();
  setAccessibleDescription(SummaryText());
}

void TWaveformView::Rearrange(const TraceArrangement& arranged) {
  Arrange(arranged);
  // Tells listeners of a change made in the view itself; the menu, a dropped label and Ctrl+wheel
  // come through here.
  emit ArrangementChanged();
}

void TWaveformView::ShowOnlyDecodedPins() {
  if (!annotations) return;
  // The change is made on a copy and then handed over whole, so rows and description follow it.
  TraceArrangement arranged = arrangement;
  arranged.ShowOnly(MappedPins(annotations->request));
  Rearrange(arranged);
}

void TWaveformView::ShowAllPins() {
  TraceArrangement arranged = arrangement;
  arranged.hidden.clear();
  Rearrange(arranged);
}

void TWaveformView::DropTrace(int pin, int y) {
  const Row* target = RowAt(y);
  // A drop on a lane or outside the rows leaves the order as it is.
  if (!target || target->lane) return;
  const int on = Traces()[target->index].pin->number;
  const std::vector<int>& order = arrangement.order;
  const auto from = std::find(order.begin(), order.end(), pin);
  const auto to = std::find(order.begin(), order.end(), on);
  // Move puts a trace above another, so a downward drop names the one after the target. With 10,
  // 11, 2, 3, dropping 10 on 2 gives 11, 2, 10, 3, and dropping 3 on 11 gives 10, 3, 11, 2. When
  // the target is last, 0 names no pin and sends the trace to the bottom.
  TraceArrangement arranged = arrangement;
  // Dropped lower down, the trace goes below the one it was dropped on.
  arranged.Move(pin, from < to && to + 1 != order.end() ? *(to + 1) : from < to ? 0 : on);
  // A trace dropped on itself leaves the order equal, and no signal is sent.
  if (arranged.order != order) Rearrange(arranged);
}

QMenu* TWaveformView::MakeTraceMenu(const QPoint& at) {
  auto* menu = new QMenu(this);
  // Over the label column the menu also offers to hide the trace pointed at.
  const Row* row = at.x() < LabelWidth() ? RowAt(at.y()) : nullptr;
  if (row && !row->lane) {
    const Pin& pin = *Traces()[row->index].pin;
    menu->addAction(QStringLiteral("Hide ") + LabelOf(pin), this, [this, number = pin.number] {
      TraceArrangement arranged = arrangement;
      arranged.SetShown(number, false);
      Rearrange(arranged);
    });
    menu->addSeparator();
  }
  for (const Pin* pin : TracePins()) {
    QAction* shown = menu->addAction(LabelOf(*pin));
    shown->setCheckable(true);
    // Set before the connection below, or filling in the menu would itself count as a change by
    // the user.
    shown->setChecked(arrangement.Shown(pin->number));
    connect(shown, &QAction::toggled, this, [this, number = pin->number](bool checked) {
      TraceArrangement arranged = arrangement;
      arranged.SetShown(number, checked);
      Rearrange(arranged);
    });
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("Only the pins decoded"), this,
                  &TWaveformView::ShowOnlyDecodedPins)
      ->setEnabled(annotations != nullptr);
  menu->addAction(QStringLiteral("Show all pins"), this, &TWaveformView::ShowAllPins)
      ->setEnabled(!arrangement.hidden.empty());
  return menu;
}

void TWaveformView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeTraceMenu(viewport()->mapFrom(this, event->pos()));
  // popup returns at once while the menu stays open, so the menu deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

// The rows below the axis scroll when they do not all fit.
void TWaveformView::UpdateRowScrolling() {
  QScrollBar* bar = verticalScrollBar();
  // The two lines above the traces do not scroll. With 300 pixels of rows and 200 left for them,
  // the bar runs from 0 to 100.
  const int visible = std::max(viewport()->height() - TracesTop(), 0);
  bar->setRange(0, std::max(RowsHeight() - visible, 0));
  bar->setPageStep(std::max(visible, 1));
  bar->setSingleStep(RowHeight());
}

// The distance from the left edge of the traces, or none over the labels.
std::optional<double> TWaveformView::TraceX(const QPoint& point) const {
  const int x = point.x() - LabelWidth();
  if (x < 0) return std::nullopt;
  return x;
}

// Where zooming and the cursor keys act: at the pointer, or in the middle when it has left the
// view or is over the labels.
double TWaveformView::FocusX() const {
  if (pointer)
    if (const std::optional<double> x = TraceX(*pointer)) return *x;
  return axis.Width() / 2.0;
}

QSize TWaveformView::sizeHint() const {
  const int height = TracesTop() + RowsHeight();
  return {LabelWidth() + 600,
          height + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth()};
}

// A few rows: the rest scroll.
QSize TWaveformView::minimumSizeHint() const {
  return {LabelWidth() + 100, TracesTop() + kMinimumRows * RowHeight() +
                                  horizontalScrollBar()->sizeHint().height() + 2 * frameWidth()};
}

void TWaveformView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateRowScrolling();
  // Before the axis is fitted or the bar is set, as both work from the width.
  axis.SetWidth(viewport()->width() - LabelWidth());
  if (recording) {
    AxisChanged();
  } else {
    // The live view is fitted anew to the width, while a recording keeps the zoom the user chose.
    FollowLiveHistory();
  }
}

// ---- Input ----

void TWaveformView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Noted before zooming, so that the view zooms around the place under the wheel.
  pointer = event->position().toPoint();
  if (event->modifiers() & Qt::ControlModifier) {
    TraceArrangement arranged = arrangement;
    // Counts whole notches: a turn of 120 adds 4 pixels to the rows, and less than that adds none.
    const int notches = delta.y() / static_cast<int>(kWheelNotch);
    arranged.height =
        std::clamp(TraceHeight() + notches * kHeightStep, RowHeight(), TraceArrangement::MaxHeight);
    if (arranged.height != TraceHeight()) Rearrange(arranged);
  } else if (delta.x() != 0 || event->modifiers() & Qt::ShiftModifier) {
    const int notches = delta.x() != 0 ? delta.x() : delta.y();
    // notches is still an angle here, and dividing by kWheelNotch makes 120 one notch. In a view
    // 800 pixels wide, a notch up pans 100 pixels towards earlier times.
    PanBy(-notches / kWheelNotch * kPanKeyShare * axis.Width());
  } else {
    // One notch gives 2 to the power of a half, about 1.41; turning back by as much undoes it,
    // unless a zoom limit was met.
    Zoom(std::pow(kZoomStep, delta.y() / (2 * kWheelNotch)));  // two notches double the zoom
  }
  event->accept();
}

void TWaveformView::keyPressEvent(QKeyEvent* event) {
  const double panStep = kPanKeyShare * axis.Width();
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      Zoom(kZoomStep);
      break;
    case Qt::Key_Minus:
      Zoom(1 / kZoomStep);
      break;
    case Qt::Key_Left:
      PanBy(-panStep);
      break;
    case Qt::Key_Right:
      PanBy(panStep);
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      verticalScrollBar()->triggerAction(event->key() == Qt::Key_Up
                                             ? QAbstractSlider::SliderSingleStepSub
                                             : QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_Home:
      // Home brings the span's first time to the middle of the view, and End its last, as those
      // are the limits of panning.
      PanBy((axis.MinStart() - axis.Start()) / axis.NsPerPixel());
      break;
    case Qt::Key_End:
      PanBy((axis.MaxStart() - axis.Start()) / axis.NsPerPixel());
      break;
    case Qt::Key_F:
      FitAll();
      break;
    case Qt::Key_A:
    case Qt::Key_B:
      if (recording) SetCursor(event->key() == Qt::Key_A ? 0 : 1, CursorTimeAt(FocusX()));
      break;
    case Qt::Key_Escape:
      cursors = {};
      // Both cursors are already cleared; this call is for its repaint and signal.
      SetCursor(0, std::nullopt);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TWaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  dragStart = event->position().toPoint();
  // Dragging pans by the distance from pointer, so it has to start at the press.
  pointer = dragStart;
  dragged = false;
  draggedPin.reset();
  // A press on a trace's label picks up that trace; a press anywhere else may become a pan.
  if (dragStart->x() < LabelWidth())
    if (const Row* row = RowAt(dragStart->y()); row && !row->lane)
      draggedPin = Traces()[row->index].pin->number;
}

void TWaveformView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (dragStart && (event->buttons() & Qt::LeftButton)) {
    // Once past the threshold it stays a drag, so coming back to the start does not turn it into a
    // click.
    dragged = dragged || (at - *dragStart).manhattanLength() > kDragThreshold;
    if (draggedPin)
      viewport()->setCursor(dragged ? Qt::ClosedHandCursor : Qt::ArrowCursor);
    else if (dragged && pointer)
      PanBy(pointer->x() - at.x());
  }
  // Updated after the pan, which goes by the step since the last move. Moving 10 pixels right pans
  // by -10, so the traces stay under the mouse.
  pointer = at;
}

void TWaveformView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragStart)
    return QAbstractScrollArea::mouseReleaseEvent(event);
  const std::optional<double> x = TraceX(event->position().toPoint());
  if (draggedPin) {
    viewport()->unsetCursor();
    // A label pressed and let go without a drag changes nothing.
    if (dragged) DropTrace(*draggedPin, event->position().toPoint().y());
    draggedPin.reset();
  } else if (!dragged && x && recording) {
    // Just a click on the traces sets a cursor, so the end of a pan leaves both where they were.
    const int which = event->modifiers() & Qt::ShiftModifier ? 1 : 0;
    SetCursor(which, CursorTimeAt(*x));
  }
  dragStart.reset();
}

// An annotation's edge within five pixels wins over the exact place, so a cursor can mark a
// decoded item precisely at any zoom; otherwise it is the nearest whole nanosecond.
std::int64_t TWaveformView::CursorTimeAt(double x) const {
  if (annotations)
    if (const std::optional<std::int64_t> edge =
            NearestAnnotationEdge(axis, *annotations, x, kSnap))
      return *edge;
  return units::NearestTime(axis.TimeAt(x));
}

void TWaveformView::leaveEvent(QEvent* event) {
  // Zooming by key then goes around the middle of the view.
  pointer.reset();
  QAbstractScrollArea::leaveEvent(event);
}

// ---- Painting ----

void TWaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(kMargin, 0, viewport()->width() - 2 * kMargin, RowHeight()),
                   Qt::AlignVCenter | Qt::AlignLeft, CursorText());
  PaintAxis(painter);
  // Rows scrolled up under the axis must not paint over it.
  painter.setClipRect(0, TracesTop(), viewport()->width(), viewport()->height());
  PaintLabels(painter);
  // Narrowed after the labels, because PaintLabels draws the lines between rows across the whole
  // width. From here on nothing may run into the label column.
  painter.setClipRect(LabelWidth(), TracesTop(), axis.Width(), viewport()->height());
  const std::vector<PinTrace>& traces = Traces();
  for (const Row& row : rows) {
    const QRect area = RowRect(row);
    if (row.lane || area.bottom() < TracesTop() || area.top() > viewport()->height()) continue;
    PaintTrace(painter, traces[row.index], area);
  }
  PaintLanes(painter);
  // Drawn last, so the markers lie over traces and lanes. Time 0 is the trigger in a recording but
  // has no meaning for live levels.
  if (recording) PaintMarker(painter, 0, kTriggerColour, QStringLiteral("T"));
  for (int which : {0, 1})
    if (cursors[which])
      PaintMarker(painter, *cursors[which], kCursorColours[which], QString(QChar('A' + which)));
}

void TWaveformView::PaintAxis(QPainter& painter) const {
  const int top = RowHeight();
  const int bottom = TracesTop() - 1;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(LabelWidth(), bottom, viewport()->width(), bottom);
  // Ticks lie at least 100 pixels apart, which leaves room for their labels. At 30 ns per pixel
  // the minimum is 3000, so the step is 5000 and the ticks are about 167 pixels apart.
  const double step = TickStep(kTickSpacing * axis.NsPerPixel());
  const double origin = static_cast<double>(Origin());
  painter.setPen(palette().color(QPalette::Text));
  // Ticks counted, not added up: far from 0 a step may be below a double's
  // resolution of the time.
  const double firstTick = std::ceil((axis.Start() - origin) / step);
  // With steps of 100 pixels or more, this many cover the width; the check below drops those that
  // fall outside it.
  const int ticks = axis.Width() / kTickSpacing + 1;
  for (int k = 0; k <= ticks; ++k) {
    const double tick = (firstTick + k) * step;
    // Ticks count from the origin, so it is added back to find the place, while the label shows
    // the time without it.
    const double x = std::floor(axis.XOf(tick + origin));
    if (x < 0 || x >= axis.Width()) continue;
    const int left = LabelWidth() + static_cast<int>(x);
    painter.drawLine(left, bottom - 4, left, bottom);
    painter.drawText(left + 3, top, kTickSpacing, RowHeight() - 4, Qt::AlignLeft | Qt::AlignVCenter,
                     TickText(tick, step));
  }
}

void TWaveformView::PaintLabels(QPainter& painter) const {
  const Recording& shown = Shown();
  for (const Row& row : rows) {
    const QRect area = RowRect(row);
    if (area.bottom() < TracesTop() || area.top() > viewport()->height()) continue;
    // Lanes take their colour by index, as PaintLanes does, so a label matches its lane. A pin's
    // colour shows its direction, which for some pins depends on the recording.
    const QColor colour = row.lane ? kLaneColours[row.index % kLaneColours.size()]
                          : Traces()[row.index].pin->IsInput(shown.dataPinsAreInputs)
                              ? kInputColour
                              : kOutputColour;
    PaintLabel(painter, row, RowLabel(row), colour);
  }
}

void TWaveformView::PaintLabel(QPainter& painter, const Row& row, const QString& label,
                               const QColor& colour) const {
  const QRect area = RowRect(row);
  painter.setPen(colour);
  // A label wider than the column ends in dots instead of running into the traces.
  const QString shown = fontMetrics().elidedText(label, Qt::ElideRight, LabelWidth() - 2 * kMargin);
  painter.drawText(kMargin, area.top(), LabelWidth() - kMargin, area.height(),
                   Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter.setPen(palette().color(QPalette::Midlight));
  painter.drawLine(0, area.bottom(), viewport()->width(), area.bottom());
}

void TWaveformView::PaintLanes(QPainter& painter) const {
  if (!annotations) return;
  for (std::size_t i = 0; i < annotations->lanes.size(); ++i) {
    const QRect area = LaneRect(i);
    // Lanes scrolled out of sight are skipped.
    if (area.isNull() || area.bottom() < TracesTop() || area.top() > viewport()->height()) continue;
    PaintLane(painter, axis, annotations->lanes[i], annotations->result, area,
              kLaneColours[i % kLaneColours.size()]);
  }
}

// The trace from its first entry to its end, as far as they are in view,
// with the pin's changes in view gathered column by column.
void TWaveformView::PaintTrace(QPainter& painter, const PinTrace& trace, const QRect& area) const {
  const Recording& shown = Shown();
  if (shown.changes.empty()) return;
  const auto [first, last] = Extent(shown);
  // A trace that starts left of the view is drawn from column 0, and one that ends to the right of
  // it is drawn up to the width.
  const std::int64_t from = std::max<std::int64_t>(axis.Column(first), 0);
  const std::int64_t to = std::min<std::int64_t>(axis.Column(last), axis.Width());
  // The recording lies wholly outside the view, or within a single column.
  if (from >= to) return;
  const TraceColumns walk = WalkColumns(axis, trace.edges);
  // An odd number of edges left of the view flips the first level: a pin that starts high and has
  // 3 edges before the view enters it low.
  CTraceStroke stroke(area, from, trace.firstLevel != (walk.before % 2 == 1));
  for (const EdgesInColumn& column : walk.columns)
    stroke.ChangesIn(column.column, column.count % 2);
  stroke.FinishAt(to);
  const QColor& colour = trace.pin->IsInput(shown.dataPinsAreInputs) ? kInputColour : kOutputColour;
  stroke.Draw(painter, colour, HighFill(colour, palette().color(QPalette::Base)));
}

void TWaveformView::PaintMarker(QPainter& painter, std::int64_t time, const QColor& colour,
                                const QString& tag) const {
  const std::int64_t x = axis.Column(time);
  // Column gives -1 or the width for a time out of view, and no marker is drawn then.
  if (x < 0 || x >= axis.Width()) return;
  const int left = LabelWidth() + static_cast<int>(x);
  painter.setPen(QPen(colour, 1, Qt::DashLine));
  painter.drawLine(left, TracesTop(), left, viewport()->height());
  painter.setPen(colour);
  painter.drawText(left + 2, TracesTop() + fontMetrics().ascent(), tag);
}
