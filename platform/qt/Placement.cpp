#include "platform/qt/Placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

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

void KeepOnTop(QWidget* window, bool onTop) {
  // Changing a window's flags makes it anew, so only when they change.
  if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

}  // namespace

std::optional<ClearPlaces> PlaceClearOf(const QSize& frameSize, const QRect& obstacle,
                                        const QRect& available, const QPoint& wanted) {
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
    const bool movedOut = moved.topLeft() != obstacle.topLeft() && !available.contains(moved);
    if (!available.contains(frame) || frame.intersects(moved) || movedOut) continue;
    if (!best || cost(places) < cost(*best)) best = places;
  }
  return best;
}

bool MoveClearOf(QWidget* window, QWidget* obstacle) {
  const QRect obstacleFrame = obstacle->frameGeometry();
  const QRect available = obstacle->screen()->availableGeometry();
  const QSize frameSize = ExpectedFrameSize(window, obstacle);
  const bool placed =
      window->testAttribute(Qt::WA_Moved) || window->testAttribute(Qt::WA_WState_ExplicitShowHide);
  const QPoint wanted =
      placed ? window->frameGeometry().topLeft()
             : available.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
  if (placed && !QRect(wanted, frameSize).intersects(obstacleFrame)) return true;
  const std::optional<ClearPlaces> places =
      PlaceClearOf(frameSize, obstacleFrame, available, wanted);
  if (!places) return false;
  if (places->obstacle != obstacleFrame.topLeft()) obstacle->move(places->obstacle);
  window->move(places->window);
  return true;
}

void PlaceForOpening(QWidget* window, QWidget* onTop) {
  KeepOnTop(window, false);
  if (onTop->isVisible() && !MoveClearOf(window, onTop)) KeepOnTop(window, true);
}
