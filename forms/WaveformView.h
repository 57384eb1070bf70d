// The Pins window's waveforms: one trace per pin over time, either a recording
// or, while none is shown, the last minute of the port's levels rolling by. Inputs come first (the
// status pins, then the data pins, which may be inputs too), then the data and control outputs,
// until the user arranges them: the context menu hides and shows pins, dragging a pin's name moves
// its trace, Ctrl+wheel makes the rows taller or shorter. A decoder's lanes lie under the last
// of the pins it reads. A high level is filled, so that it reads apart from the row's edges.
//
// The mouse wheel and the + and - keys zoom around the pointer, dragging, the
// arrow keys and the scroll bar pan, F fits the whole recording. A click sets
// cursor A, a Shift+click cursor B; the A and B keys set them at the pointer
// (or the middle of the view) and Escape clears them. The view shows both
// cursors' times, the time between them and its inverse.
//
// A paint costs what is visible, not what is stored: each pin's first visible
// change is found by binary search, and where several changes fall into one
// pixel column a single bar stands for them all.
#pragma once

#include <QAbstractScrollArea>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "decode/DecodedRecording.h"
#include "forms/TimeAxis.h"
#include "forms/TraceArrangement.h"
#include "pins/LiveHistory.h"
#include "pins/Recording.h"
#include "pins/RecordingTraces.h"

class QMenu;

class TWaveformView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // With no level changed, the live view rolls on a second at a time: a
  // repaint costs far more than a poll, and a second is a sixtieth of the view.
  static constexpr std::int64_t LiveStep = 1'000'000'000;

  explicit TWaveformView(QWidget* parent = nullptr);

  // Shows a recording with its traces, fitted into the view, in place of the
  // live history. Times are as in the recording: nanoseconds from the trigger.
  void ShowRecording(SharedRecording recording);
  // Shows the live history and follows it as it moves on (LiveMoved); the
  // recording is let go.
  void ShowLive(const CLiveHistory* history);
  // The recording shown, or null while the view shows the live history.
  const Recording* ShownRecording() const;
  const SharedRecording& ShownShared() const { return recording; }
  // The live history moved on: at once when a level changed, else a
  // LiveStep at a time, and not at all once it draws the same picture.
  void LiveMoved(bool levelsChanged);
  // Shows a decode's annotations in lanes under the traces while its
  // recording is shown; none takes them away.
  void ShowAnnotations(SharedDecode decode);
  const SharedDecode& ShownAnnotations() const { return annotations; }

  // The whole recording in view.
  void FitAll();
  const CTimeAxis& Axis() const { return axis; }

  // Cursor A (0) and B (1): a time as on the axis, or none.
  void SetCursor(int which, std::optional<std::int64_t> time);
  std::optional<std::int64_t> Cursor(int which) const { return cursors.at(which); }
  // The part of the recording a decode of part of it takes: between the
  // cursors when both are set, else in view; none where that holds none of
  // the recording, or none is shown.
  std::optional<TimeSpan> MarkedSpan() const;
  // "A 1.500 µs   B 250.000 µs   Δt 248.500 µs   1/Δt 4.024 kHz"
  QString CursorText() const;
  // What screen readers are told: the recording's span and each pin's
  // changes with their first and last times.
  QString SummaryText() const;

  // Where the trace of each pin is drawn in the viewport, by its place in
  // TracePins() (an empty rect for a hidden pin), and each lane of the
  // annotations shown; the rows scroll under the time axis when they do not
  // all fit.
  QRect TraceRect(std::size_t index) const;
  QRect LaneRect(std::size_t index) const;
  // The pins shown, in which order and how tall, as the user arranged them;
  // setting it sends no ArrangementChanged.
  void Arrange(const TraceArrangement& arranged);
  const TraceArrangement& Arrangement() const { return arrangement; }
  // Hides every pin but those the decode shown reads; nothing without one.
  void ShowOnlyDecodedPins();
  void ShowAllPins();
  // A trace's row in pixels: the arrangement's height, at least a line of text.
  int TraceHeight() const;
  // What each row's name reads, top to bottom: "11 BUSY", "UART: RX".
  QStringList RowLabels() const;
  // The context menu for the point in the viewport: hide the pin named
  // there, each pin with a check mark, only the pins decoded, all pins.
  // The caller owns it.
  QMenu* MakeTraceMenu(const QPoint& at);

  // "12 µs", "-1.500 ms", "250 ns": a time or a length in a fitting unit.
  static QString TimeText(double nanoseconds);
  // "4.000 kHz": a frequency in a fitting unit.
  static QString FrequencyText(double hertz);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A cursor was set, moved or cleared; text is CursorText().
  void CursorsChanged(const QString& text);
  // The time in view changed: zoomed, panned, fitted or rolled.
  void AxisMoved();
  // Another recording is shown, or the live history.
  void RecordingChanged();
  // The user hid, showed or moved a trace, or changed the rows' height.
  void ArrangementChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const Recording& Shown() const;
  const std::vector<PinTrace>& Traces() const;
  // What the axis labels call time 0: the trigger, or the newest poll.
  std::int64_t Origin() const;
  void BuildLiveTraces();
  void FollowLiveHistory();
  bool LiveViewMoves() const;
  void ContentChanged();
  // After the axis moved: the scroll bar and a repaint.
  void AxisChanged();

  // One row of the view: a pin's trace (by its place in Traces()) or a lane.
  struct Row {
    bool lane;
    std::size_t index;
    int top;  // from the first row's top
    int height;
  };

  // A line of text: the cursor line, the axis, a lane.
  int RowHeight() const;
  // The rows from the arrangement and the lanes: the shown traces in order,
  // each stack's lanes under the last of the pins its lowest decoder reads
  // and the lanes of a stack with none of its pins shown at the bottom.
  void LayOutRows();
  int RowsHeight() const;
  QRect RowRect(const Row& row) const;
  // The row at the viewport's y, if any.
  const Row* RowAt(int y) const;
  // The user changed the arrangement.
  void Rearrange(const TraceArrangement& arranged);
  // A pin's name dropped at the viewport's y: its trace takes that row.
  void DropTrace(int pin, int y);
  void UpdateRowScrolling();
  // The time for a cursor set at x: an annotation's edge within a few pixels,
  // else the time there.
  std::int64_t CursorTimeAt(double x) const;
  // The widest pin label and its margins; measured once per font, since a
  // paint asks for it for every trace and every tick.
  int LabelWidth() const;
  int TracesTop() const;
  // The x of the traces area, or none for a point left of it.
  std::optional<double> TraceX(const QPoint& point) const;
  // Where keys zoom and place cursors: the pointer, else the middle.
  double FocusX() const;
  void Zoom(double factor);
  void PanBy(double pixels);

  void PaintLabels(QPainter& painter) const;
  void PaintLabel(QPainter& painter, const Row& row, const QString& label,
                  const QColor& colour) const;
  QString RowLabel(const Row& row) const;
  void PaintLanes(QPainter& painter) const;
  void PaintAxis(QPainter& painter) const;
  void PaintTrace(QPainter& painter, const PinTrace& trace, const QRect& area) const;
  void PaintMarker(QPainter& painter, std::int64_t time, const QColor& colour,
                   const QString& tag) const;

  SharedRecording recording;
  SharedDecode annotations;
  const CLiveHistory* live = nullptr;
  std::int64_t liveShownEnd = 0;  // the time the view has rolled to
  std::vector<PinTrace> liveTraces;
  CTimeAxis axis;
  std::array<std::optional<std::int64_t>, 2> cursors;
  std::optional<QPoint> pointer;    // over the view
  std::optional<QPoint> dragStart;  // where the left button went down
  std::optional<int> draggedPin;    // whose name the left button went down on
  bool dragged = false;
  bool movingScrollBar = false;  // the axis sets the scroll bar: no feedback
  double scrollUnit = 1;         // pixels a step of the scroll bar
  mutable std::optional<int> labelWidth;
  TraceArrangement arrangement;
  std::vector<Row> rows;
  // The row of each trace and of each lane, if shown.
  std::vector<std::optional<std::size_t>> rowOfTrace, rowOfLane;
};
