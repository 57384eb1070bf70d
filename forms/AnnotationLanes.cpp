#include "forms/AnnotationLanes.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "forms/Gallop.h"
#include "pins/Units.h"

namespace {

// The first annotation after first (which starts in column or before it)
// whose start's column is past column.
std::size_t FirstStartPast(const CTimeAxis& axis, const AnnotationLane& lane, std::size_t first,
                           std::int64_t column) {
  const auto starts = lane.starts.begin();
  const auto past = Gallop(starts + static_cast<std::ptrdiff_t>(first) + 1, lane.starts.end(),
                           [&](std::int64_t start) { return axis.Column(start) <= column; });
  return static_cast<std::size_t>(past - starts);
}

// The box that annotation i begins: its columns, and the first annotation
// past those under it.
struct LaneBox {
  std::int64_t first, last;
  std::size_t past;
};

// The box reaches from i's start to its end; a box of one column has no room
// for a text, so it reaches as far as those beginning in its column do, one
// box standing for them all. Under it are those that begin in its columns
// but the last, where the next bit begins beside it; under a box of one
// column, those that begin in that column.
LaneBox BoxOf(const CTimeAxis& axis, const AnnotationLane& lane, std::size_t i,
              std::int64_t first) {
  LaneBox box{first, std::max(axis.Column(lane.ends[i]), first), 0};
  box.past = FirstStartPast(axis, lane, i, first);
  if (box.last == first) box.last = std::max(axis.Column(lane.latestEnds[box.past - 1]), first);
  if (box.last > first + 1) box.past = FirstStartPast(axis, lane, box.past - 1, box.last - 1);
  return box;
}

// The annotation after i that the next box stands for: the first past those
// under i's box or, before it, the first under it that reaches past it.
std::size_t NextBox(const CTimeAxis& axis, const AnnotationLane& lane, std::size_t i,
                    const LaneBox& box) {
  const auto reachesPast = [&axis, &box](std::int64_t end) { return axis.Column(end) > box.last; };
  if (!reachesPast(lane.latestEnds[box.past - 1])) return box.past;  // as in crowded columns
  const auto ends = lane.latestEnds.begin();
  return static_cast<std::size_t>(
      std::partition_point(ends + static_cast<std::ptrdiff_t>(i + 1),
                           ends + static_cast<std::ptrdiff_t>(box.past),
                           [&reachesPast](std::int64_t end) { return !reachesPast(end); }) -
      ends);
}

// The longest of the texts (longest first, as the decoders give them) that
// fits the width; empty when none does. Crowded columns leave no width, and
// measuring a text costs far more than drawing a box.
QString FittingText(const std::vector<std::string>& texts, const QFontMetrics& metrics, int width) {
  if (width < 1) return QString();
  for (const std::string& text : texts) {
    const QString shown = QString::fromStdString(text);
    if (metrics.horizontalAdvance(shown) <= width) return shown;
  }
  return QString();
}

}  // namespace

void PaintLane(QPainter& painter, const CTimeAxis& axis, const AnnotationLane& lane,
               const DecodeResult& result, const QRect& area, const QColor& colour) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int top = area.top() + 2, height = area.height() - 4;
  // Each box filled and outlined in one call: crowded lanes draw one a column.
  painter.save();
  painter.setBrush(colour.lighter(170));
  painter.setPen(colour);
  // The first that ends in view: at or after the first whole nanosecond in it.
  std::size_t i = lane.FirstEndingFrom(units::CeilTime(axis.Start()));
  while (i < lane.Size()) {
    const std::int64_t first = axis.Column(lane.starts[i]);
    if (first >= axis.Width()) break;
    const LaneBox columns = BoxOf(axis, lane, i, first);
    const int left = area.left() + static_cast<int>(std::max<std::int64_t>(first, 0));
    const int right =
        area.left() + static_cast<int>(std::min<std::int64_t>(columns.last, axis.Width() - 1));
    const QRect box(left, top, right - left + 1, height);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    const QString text = FittingText(result.texts[lane.texts[i]], metrics, box.width() - 4);
    if (!text.isEmpty()) {
      painter.setPen(Qt::black);
      painter.drawText(box, Qt::AlignCenter, text);
      painter.setPen(colour);
    }
    i = NextBox(axis, lane, i, columns);
  }
  painter.restore();
}

std::optional<std::int64_t> NearestAnnotationEdge(const CTimeAxis& axis,
                                                  const DecodedRecording& decoded, double x,
                                                  double pixels) {
  const double from = axis.TimeAt(x - pixels), to = axis.TimeAt(x + pixels);
  std::optional<std::int64_t> nearest;
  double distance = pixels;
  for (const AnnotationLane& lane : decoded.lanes) {
    for (std::size_t i = lane.FirstEndingFrom(units::FloorTime(from));
         i < lane.Size() && static_cast<double>(lane.starts[i]) <= to; ++i)
      for (const std::int64_t edge : {lane.starts[i], lane.ends[i]}) {
        const double away = std::abs(axis.XOf(static_cast<double>(edge)) - x);
        if (away <= distance) {
          distance = away;
          nearest = edge;
        }
      }
  }
  return nearest;
}
