#include "platform/qt/Placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

int Clamped(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// The outer size window will have once shown. Before its first showing it has
// neither its final size (set as it is shown) nor a frame, so its size is
// settled now and the frame taken to be as wide as framed's, a window the same
// window manager frames.
QSize ExpectedFrameSize(QWidget* window, const QWidget* framed) {
  if (!window->testAttribute(Qt::WA_Resized)) {
    window->ensurePolished();
    window->adjustSize();
  }
  if (window->frameGeometry() != window->geometry()) return window->frameGeometry().size();
  return window->size() + framed->frameGeometry().size() - framed->geometry().size();
}

// How much of cover a frame at frame overlaps, in square pixels.
std::int64_t Overlap(const QRect& frame, const QRect& cover) {
  if (!frame.intersects(cover)) return 0;
  const QRect common = frame.intersected(cover);
  return std::int64_t{common.width()} * common.height();
}

// Where the near edge of a frame of length may go along one axis of the room
// from low to high: at the room's ends, at wanted, and just clear of or flush
// with each end of each span, all kept within the room. Overlap changes
// evenly between these stops, so the least is at one of them.
std::vector<int> EdgeStops(int low, int high, int length, int wanted,
                           std::initializer_list<std::pair<int, int>> spans) {
  std::vector<int> stops = {low, high - length, wanted};
  for (const auto& [first, last] : spans)
    stops.insert(stops.end(), {first - length, first, last + 1 - length, last + 1});
  for (int& stop : stops) stop = Clamped(stop, low, high - length);
  return stops;
}

void MoveBy(QWidget* window, const QPoint& shift) {
  if (!shift.isNull()) window->move(window->pos() + shift);
}

// Moves keep aside, as little as makes room, so that a window's frame of
// frameSize fits beside keep's controls, and the window there; false, and
// nothing moved, when there is no such room on the screen or keep cannot move.
bool MakeRoomBeside(QWidget* window, const QSize& frameSize, QWidget* keep, const QRect& controls,
                    const QRect& available, const QPoint& wanted) {
  if (controls.isNull() || keep->isMaximized() || keep->isFullScreen()) return false;
  // The controls go only where keep's whole frame stays on the screen.
  const QRect frame = keep->frameGeometry();
  const QRect controlsRoom =
      available.adjusted(controls.left() - frame.left(), controls.top() - frame.top(),
                         controls.right() - frame.right(), controls.bottom() - frame.bottom());
  const std::optional<ClearPlaces> places =
      PlaceClearOf(frameSize, controls, available, wanted, QRect(), controlsRoom);
  if (!places) return false;
  MoveBy(keep, places->obstacle - controls.topLeft());
  window->move(places->window);
  return true;
}

}  // namespace

std::optional<ClearPlaces> PlaceClearOf(const QSize& frameSize, const QRect& obstacle,
                                        const QRect& available, const QPoint& wanted,
                                        const QRect& keep, const QRect& obstacleRoom) {
  const QRect room = obstacleRoom.isNull() ? available : obstacleRoom;
  const int width = frameSize.width();
  const int height = frameSize.height();
  const int slidX = Clamped(wanted.x(), available.left(), available.right() + 1 - width);
  const int slidY = Clamped(wanted.y(), available.top(), available.bottom() + 1 - height);
  // The obstacle's corner with room on each side, then the window's beside it.
  const int roomRight = std::min(obstacle.left(), available.right() + 1 - width - obstacle.width());
  const int roomLeft = std::max(obstacle.left(), available.left() + width);
  const int roomBelow =
      std::min(obstacle.top(), available.bottom() + 1 - height - obstacle.height());
  const int roomAbove = std::max(obstacle.top(), available.top() + height);
  const std::array<ClearPlaces, 4> besides = {
      ClearPlaces{{roomRight + obstacle.width(), slidY}, {roomRight, obstacle.top()}},
      ClearPlaces{{roomLeft - width, slidY}, {roomLeft, obstacle.top()}},
      ClearPlaces{{slidX, roomBelow + obstacle.height()}, {obstacle.left(), roomBelow}},
      ClearPlaces{{slidX, roomAbove - height}, {obstacle.left(), roomAbove}}};
  std::optional<ClearPlaces> best;
  const auto cost = [&](const ClearPlaces& places) {
    return std::make_pair((places.obstacle - obstacle.topLeft()).manhattanLength(),
                          (places.window - wanted).manhattanLength());
  };
  for (const ClearPlaces& places : besides) {
    const QRect frame(places.window, frameSize);
    const QRect moved(places.obstacle, obstacle.size());
    const bool movedOut = moved.topLeft() != obstacle.topLeft() && !room.contains(moved);
    if (!available.contains(frame) || frame.intersects(moved) || movedOut) continue;
    if (frame.intersects(keep) || moved.intersects(keep)) continue;
    if (!best || cost(places) < cost(*best)) best = places;
  }
  return best;
}

std::optional<QPoint> PlaceLeastCovering(const QSize& frameSize, const QRect& keep,
                                         const QRect& cover, const QRect& available,
                                         const QPoint& wanted) {
  const int width = frameSize.width();
  const int height = frameSize.height();
  if (width > available.width() || height > available.height()) return std::nullopt;
  const std::vector<int> columns =
      EdgeStops(available.left(), available.right() + 1, width, wanted.x(),
                {{keep.left(), keep.right()}, {cover.left(), cover.right()}});
  const std::vector<int> rows =
      EdgeStops(available.top(), available.bottom() + 1, height, wanted.y(),
                {{keep.top(), keep.bottom()}, {cover.top(), cover.bottom()}});
  std::optional<QPoint> best;
  std::pair<std::int64_t, int> bestCost;
  for (const int x : columns)
    for (const int y : rows) {
      const QRect frame(QPoint(x, y), frameSize);
      if (frame.intersects(keep)) continue;
      const std::pair<std::int64_t, int> cost(Overlap(frame, cover),
                                              (frame.topLeft() - wanted).manhattanLength());
      if (!best || cost < bestCost) {
        best = frame.topLeft();
        bestCost = cost;
      }
    }
  return best;
}

QRect ControlsArea(const QWidget* window) {
  QRect area;
  for (const QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->isVisibleTo(window) || !(child->focusPolicy() & Qt::TabFocus)) continue;
    area |= QRect(child->mapToGlobal(QPoint(0, 0)), child->size());
  }
  return area;
}

void PlaceForOpening(QWidget* window, QWidget* keep, QWidget* neighbour) {
  const QRect available = keep->screen()->availableGeometry();
  const QSize frameSize = ExpectedFrameSize(window, keep);
  const QRect controls = keep->isVisible() ? ControlsArea(keep) : QRect();
  const QRect other = neighbour && neighbour->isVisible() ? neighbour->frameGeometry() : QRect();
  const bool placed =
      window->testAttribute(Qt::WA_Moved) || window->testAttribute(Qt::WA_WState_ExplicitShowHide);
  const QPoint wanted =
      placed ? window->frameGeometry().topLeft()
             : available.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
  const QRect frame(wanted, frameSize);
  if (placed && !frame.intersects(controls) && !frame.intersects(other)) return;
  if (!other.isNull()) {
    if (const auto places = PlaceClearOf(frameSize, other, available, wanted, controls)) {
      MoveBy(neighbour, places->obstacle - other.topLeft());
      window->move(places->window);
      return;
    }
  }
  if (const auto place = PlaceLeastCovering(frameSize, controls, other, available, wanted)) {
    window->move(*place);
    return;
  }
  MakeRoomBeside(window, frameSize, keep, controls, available, wanted);
}
