#include "forms/WaveformView.h"

#include <QKeyEvent>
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
constexpr double kPanKeyShare = 0.125;
constexpr int kDragThreshold = 4;  // pixels a press may move and still be a click
constexpr double kSnap = 5;        // pixels from an annotation's edge a cursor snaps to it
constexpr int kMinimumRows = 4;    // the rows the view shows at least
constexpr int kWidestLabel = 180;  // pixels a lane's label may take
constexpr int kTickSpacing = 100;  // pixels between the axis labels, at least
constexpr int kMargin = 6;

const QColor kInputColour(0, 128, 64);
const QColor kOutputColour(30, 80, 200);
const QColor kTriggerColour(200, 120, 0);
const std::array<QColor, 4> kLaneColours = {QColor(40, 110, 180), QColor(170, 90, 20),
                                            QColor(60, 140, 60), QColor(150, 60, 150)};
const std::array<QColor, 2> kCursorColours = {QColor(210, 30, 30), QColor(150, 40, 190)};

const std::array<double, 4> kUnits = {1, 1e3, 1e6, 1e9};
const std::array<const char*, 4> kUnitNames = {"ns", "µs", "ms", "s"};

// The largest unit not above magnitude, so a length reads as "1.500 ms", not
// "1500000 ns".
std::size_t UnitFor(double magnitude) {
  std::size_t unit = 0;
  while (unit + 1 < kUnits.size() && magnitude >= kUnits[unit + 1]) ++unit;
  return unit;
}

// A 1, 2 or 5 times a power of ten, at least minimum nanoseconds and at least 1.
double TickStep(double minimum) {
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
  const std::size_t unit = UnitFor(step);
  const double stepInUnit = step / kUnits[unit];
  const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(stepInUnit) - 1e-9)));
  return QStringLiteral("%1 %2").arg(time / kUnits[unit], 0, 'f', decimals).arg(kUnitNames[unit]);
}

QString LabelOf(const Pin& pin) { return QStringLiteral("%1 %2").arg(pin.number).arg(pin.name); }

// The times of a recording's first entry and of its end: where its traces
// begin and end.
std::pair<std::int64_t, std::int64_t> Extent(const Recording& recording) {
  return {recording.changes.empty() ? 0 : recording.changes.front().time, recording.end};
}

// One trace's lines, built left to right in pixel columns: each level a
// horizontal line, a column with changes a vertical one, and a run of
// neighbouring columns with changes one filled block, so that a dense
// stretch costs one rectangle, not a line per column.
class CTraceStroke {
 public:
  CTraceStroke(const QRect& area, std::int64_t x, bool level)
      : left(area.left()), high(area.top() + 3), low(area.bottom() - 3), x(x), level(level) {}

  // Changes fall into column; an odd number of them flips the level.
  void ChangesIn(std::int64_t column, bool flips) {
    if (runEnd && column == *runEnd + 1) {
      runEnd = column;
    } else {
      CloseRun();
      AddLevel(column);
      runStart = runEnd = column;
    }
    if (flips) level = !level;
  }

  void FinishAt(std::int64_t end) {
    CloseRun();
    AddLevel(end);
  }

  void Draw(QPainter& painter, const QColor& colour) const {
    QPen pen(colour, 0);  // cosmetic: one pixel wide, the fastest to draw
    painter.setPen(pen);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    for (const QRectF& block : blocks) painter.fillRect(block, colour);
  }

 private:
  void AddLevel(std::int64_t end) {
    const double y = level ? high : low;
    lines.emplace_back(Left(x) + 0.5, y + 0.5, Left(end) + 0.5, y + 0.5);
  }

  void CloseRun() {
    if (!runEnd) return;
    if (*runEnd > *runStart)
      blocks.emplace_back(Left(*runStart), high, static_cast<double>(*runEnd - *runStart + 1),
                          low - high + 1);
    else
      lines.emplace_back(Left(*runEnd) + 0.5, high + 0.5, Left(*runEnd) + 0.5, low + 0.5);
    x = *runEnd;
    runStart.reset();
    runEnd.reset();
  }

  double Left(std::int64_t column) const { return left + static_cast<double>(column); }

  double left, high, low;
  std::int64_t x;  // where the current level's line starts
  bool level;
  std::optional<std::int64_t> runStart, runEnd;  // the columns of the run with changes
  std::vector<QLineF> lines;
  std::vector<QRectF> blocks;
};

}  // namespace

TWaveformView::TWaveformView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  horizontalScrollBar()->setRange(0, 0);
  setAccessibleName(QStringLiteral("Waveforms"));
  BuildLiveTraces();
  ContentChanged();
}

QString TWaveformView::FrequencyText(double hertz) {
  static const std::array<const char*, 4> names = {"Hz", "kHz", "MHz", "GHz"};
  const std::size_t unit = UnitFor(hertz);
  return QStringLiteral("%1 %2").arg(hertz / kUnits[unit], 0, 'f', 3).arg(names[unit]);
}

QString TWaveformView::TimeText(double nanoseconds) {
  const std::size_t unit = UnitFor(std::abs(nanoseconds));
  return QStringLiteral("%1 %2")
      .arg(nanoseconds / kUnits[unit], 0, 'f', unit == 0 ? 0 : 3)
      .arg(kUnitNames[unit]);
}

// ---- What is shown ----

void TWaveformView::ShowRecording(SharedRecording shown) {
  recording = std::move(shown);
  if (annotations && annotations->recording != recording) ShowAnnotations(nullptr);
  cursors = {};
  const auto [first, last] = Extent(recording->recording);
  axis.SetSpan(static_cast<double>(first), static_cast<double>(last));
  axis.Fit();
  ContentChanged();
  emit CursorsChanged(CursorText());
  emit RecordingChanged();
}

void TWaveformView::ShowLive(const CLiveHistory* history) {
  live = history;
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

const Recording& TWaveformView::Shown() const {
  static const Recording none;
  if (recording) return recording->recording;
  return live ? live->Levels() : none;
}

const std::vector<PinTrace>& TWaveformView::Traces() const {
  return recording ? recording->traces : liveTraces;
}

std::int64_t TWaveformView::Origin() const { return recording ? 0 : liveShownEnd; }

void TWaveformView::LiveMoved(bool levelsChanged) {
  if (recording || !live) return;
  if (levelsChanged) {
    BuildLiveTraces();
    FollowLiveHistory();
    // Not at every step: screen readers hear of each change of the description.
    setAccessibleDescription(SummaryText());
  } else if (live->Levels().end - liveShownEnd >= LiveStep && LiveViewMoves()) {
    FollowLiveHistory();
  }
}

void TWaveformView::ShowAnnotations(SharedDecode decode) {
  annotations = std::move(decode);
  labelWidth.reset();
  UpdateRowScrolling();
  viewport()->update();
}

// Rolling moves an edge, or where the history starts; a port that has kept
// its levels for a minute draws the same picture at every step.
bool TWaveformView::LiveViewMoves() const {
  const Recording& levels = live->Levels();
  return levels.changes.size() > 1 ||
         (!levels.changes.empty() && levels.changes.front().time > levels.end - CLiveHistory::Span);
}

void TWaveformView::FollowLiveHistory() {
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
  setAccessibleDescription(SummaryText());
  AxisChanged();
}

// ---- Cursors and texts ----

void TWaveformView::SetCursor(int which, std::optional<std::int64_t> time) {
  cursors.at(which) = time;
  viewport()->update();
  emit CursorsChanged(CursorText());
}

std::optional<TimeSpan> TWaveformView::MarkedSpan() const {
  if (!recording) return std::nullopt;
  TimeSpan marked{units::CeilTime(axis.Start()), units::FloorTime(axis.End())};
  if (cursors[0] && cursors[1])
    std::tie(marked.first, marked.last) = std::minmax(*cursors[0], *cursors[1]);
  const auto [first, last] = Extent(recording->recording);
  marked = {std::max(marked.first, first), std::min(marked.last, last)};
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
    const double delta = static_cast<double>(units::SpanBetween(first, last));
    parts << QStringLiteral("Δt %1").arg(TimeText(delta));
    parts << QStringLiteral("1/Δt %1").arg(delta > 0 ? FrequencyText(1e9 / delta) : "-");
  }
  return parts.join(QStringLiteral("   "));
}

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
  const std::int64_t origin = Origin();
  for (const PinTrace& trace : Traces()) {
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
  movingScrollBar = true;
  if (recording) {
    // In pixels at the zoom shown, so that a step moves the view by a share
    // of what it shows, however close the zoom.
    const double pixels = (axis.MaxStart() - axis.MinStart()) / axis.NsPerPixel();
    scrollUnit = std::max(1.0, std::ceil(pixels / kMostScrollSteps));
    bar->setRange(0, static_cast<int>(std::lround(pixels / scrollUnit)));
    bar->setPageStep(std::max(static_cast<int>(axis.Width() / scrollUnit), 1));
    bar->setSingleStep(std::max(bar->pageStep() / 8, 1));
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
  const double wanted =
      axis.MinStart() + horizontalScrollBar()->value() * scrollUnit * axis.NsPerPixel();
  axis.PanBy((wanted - axis.Start()) / axis.NsPerPixel());
  viewport()->update();
  emit AxisMoved();
}

// ---- Layout ----

int TWaveformView::RowHeight() const { return fontMetrics().height() + 6; }

int TWaveformView::LabelWidth() const {
  if (!labelWidth) {
    int widest = 0;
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
  if (event->type() == QEvent::FontChange) labelWidth.reset();
  QAbstractScrollArea::changeEvent(event);
}

// Above the traces: the cursor line and the time axis.
int TWaveformView::TracesTop() const { return 2 * RowHeight(); }

std::size_t TWaveformView::Rows() const {
  return TracePins().size() + (annotations ? annotations->lanes.size() : 0);
}

QRect TWaveformView::RowRect(std::size_t row) const {
  return {LabelWidth(),
          TracesTop() + static_cast<int>(row) * RowHeight() - verticalScrollBar()->value(),
          axis.Width(), RowHeight()};
}

QRect TWaveformView::TraceRect(std::size_t index) const { return RowRect(index); }

QRect TWaveformView::LaneRect(std::size_t index) const {
  return RowRect(TracePins().size() + index);
}

// The rows below the axis scroll when they do not all fit.
void TWaveformView::UpdateRowScrolling() {
  QScrollBar* bar = verticalScrollBar();
  const int visible = std::max(viewport()->height() - TracesTop(), 0);
  const int rows = static_cast<int>(Rows()) * RowHeight();
  bar->setRange(0, std::max(rows - visible, 0));
  bar->setPageStep(std::max(visible, 1));
  bar->setSingleStep(RowHeight());
}

std::optional<double> TWaveformView::TraceX(const QPoint& point) const {
  const int x = point.x() - LabelWidth();
  if (x < 0) return std::nullopt;
  return x;
}

double TWaveformView::FocusX() const {
  if (pointer)
    if (const std::optional<double> x = TraceX(*pointer)) return *x;
  return axis.Width() / 2.0;
}

QSize TWaveformView::sizeHint() const {
  const int height = TracesTop() + static_cast<int>(Rows()) * RowHeight();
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
  axis.SetWidth(viewport()->width() - LabelWidth());
  if (recording) {
    AxisChanged();
  } else {
    FollowLiveHistory();
  }
}

// ---- Input ----

void TWaveformView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  pointer = event->position().toPoint();
  if (delta.x() != 0 || event->modifiers() & Qt::ShiftModifier) {
    const int notches = delta.x() != 0 ? delta.x() : delta.y();
    PanBy(-notches / kWheelNotch * kPanKeyShare * axis.Width());
  } else {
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
  pointer = dragStart;
  dragged = false;
}

void TWaveformView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (dragStart && (event->buttons() & Qt::LeftButton)) {
    dragged = dragged || (at - *dragStart).manhattanLength() > kDragThreshold;
    if (dragged && pointer) PanBy(pointer->x() - at.x());
  }
  pointer = at;
}

void TWaveformView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragStart)
    return QAbstractScrollArea::mouseReleaseEvent(event);
  const std::optional<double> x = TraceX(event->position().toPoint());
  if (!dragged && x && recording) {
    const int which = event->modifiers() & Qt::ShiftModifier ? 1 : 0;
    SetCursor(which, CursorTimeAt(*x));
  }
  dragStart.reset();
}

std::int64_t TWaveformView::CursorTimeAt(double x) const {
  if (annotations)
    if (const std::optional<std::int64_t> edge =
            NearestAnnotationEdge(axis, *annotations, x, kSnap))
      return *edge;
  return units::NearestTime(axis.TimeAt(x));
}

void TWaveformView::leaveEvent(QEvent* event) {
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
  painter.setClipRect(0, TracesTop(), viewport()->width(), viewport()->height());
  PaintLabels(painter);
  painter.setClipRect(LabelWidth(), TracesTop(), axis.Width(), viewport()->height());
  const std::vector<PinTrace>& traces = Traces();
  for (std::size_t i = 0; i < traces.size(); ++i)
    if (TraceRect(i).bottom() >= TracesTop()) PaintTrace(painter, traces[i], TraceRect(i));
  PaintLanes(painter);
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
  const double step = TickStep(kTickSpacing * axis.NsPerPixel());
  const double origin = static_cast<double>(Origin());
  painter.setPen(palette().color(QPalette::Text));
  // Ticks counted, not added up: far from 0 a step may be below a double's
  // resolution of the time.
  const double firstTick = std::ceil((axis.Start() - origin) / step);
  const int ticks = axis.Width() / kTickSpacing + 1;
  for (int k = 0; k <= ticks; ++k) {
    const double tick = (firstTick + k) * step;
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
  const std::vector<PinTrace>& traces = Traces();
  for (std::size_t i = 0; i < traces.size(); ++i) {
    const Pin& pin = *traces[i].pin;
    PaintLabel(painter, i, LabelOf(pin),
               pin.IsInput(shown.dataPinsAreInputs) ? kInputColour : kOutputColour);
  }
  if (!annotations) return;
  for (std::size_t i = 0; i < annotations->lanes.size(); ++i)
    PaintLabel(painter, traces.size() + i, QString::fromStdString(annotations->lanes[i].Label()),
               kLaneColours[i % kLaneColours.size()]);
}

void TWaveformView::PaintLabel(QPainter& painter, std::size_t row, const QString& label,
                               const QColor& colour) const {
  const int top = RowRect(row).top();
  painter.setPen(colour);
  const QString shown = fontMetrics().elidedText(label, Qt::ElideRight, LabelWidth() - 2 * kMargin);
  painter.drawText(kMargin, top, LabelWidth() - kMargin, RowHeight(),
                   Qt::AlignLeft | Qt::AlignVCenter, shown);
  painter.setPen(palette().color(QPalette::Midlight));
  painter.drawLine(0, top + RowHeight() - 1, viewport()->width(), top + RowHeight() - 1);
}

void TWaveformView::PaintLanes(QPainter& painter) const {
  if (!annotations) return;
  for (std::size_t i = 0; i < annotations->lanes.size(); ++i) {
    const QRect area = LaneRect(i);
    if (area.bottom() < TracesTop() || area.top() > viewport()->height()) continue;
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
  const std::int64_t from = std::max<std::int64_t>(axis.Column(first), 0);
  const std::int64_t to = std::min<std::int64_t>(axis.Column(last), axis.Width());
  if (from >= to) return;
  const TraceColumns walk = WalkColumns(axis, trace.edges);
  CTraceStroke stroke(area, from, trace.firstLevel != (walk.before % 2 == 1));
  for (const EdgesInColumn& column : walk.columns)
    stroke.ChangesIn(column.column, column.count % 2);
  stroke.FinishAt(to);
  stroke.Draw(painter, trace.pin->IsInput(shown.dataPinsAreInputs) ? kInputColour : kOutputColour);
}

void TWaveformView::PaintMarker(QPainter& painter, std::int64_t time, const QColor& colour,
                                const QString& tag) const {
  const std::int64_t x = axis.Column(time);
  if (x < 0 || x >= axis.Width()) return;
  const int left = LabelWidth() + static_cast<int>(x);
  painter.setPen(QPen(colour, 1, Qt::DashLine));
  painter.drawLine(left, TracesTop(), left, viewport()->height());
  painter.setPen(colour);
  painter.drawText(left + 2, TracesTop() + fontMetrics().ascent(), tag);
}
