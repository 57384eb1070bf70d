#include "platform/qt/Placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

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

std::optional<QPoint> PlaceClearOf(const QSize& frameSize, const QRect& obstacle,
                                   const QRect& available, const QPoint& wanted) {
  const int width = frameSize.width();
  const int height = frameSize.height();
  const int slidX = Clamped(wanted.x(), available.left(), available.right() + 1 - width);
  const int slidY = Clamped(wanted.y(), available.top(), available.bottom() + 1 - height);
  const std::array<QPoint, 4> besides = {
      QPoint(obstacle.right() + 1, slidY), QPoint(obstacle.left() - width, slidY),
      QPoint(slidX, obstacle.bottom() + 1), QPoint(slidX, obstacle.top() - height)};
  std::optional<QPoint> nearest;
  for (const QPoint& corner : besides) {
    const QRect frame(corner, frameSize);
    if (!available.contains(frame) || frame.intersects(obstacle)) continue;
    if (!nearest || (corner - wanted).manhattanLength() < (*nearest - wanted).manhattanLength())
      nearest = corner;
  }
  return nearest;
}

bool MoveClearOf(QWidget* window, const QWidget* obstacle) {
  const QRect obstacleFrame = obstacle->frameGeometry();
  const QRect available = obstacle->screen()->availableGeometry();
  const QSize frameSize = ExpectedFrameSize(window, obstacle);
  const bool placed =
      window->testAttribute(Qt::WA_Moved) || window->testAttribute(Qt::WA_WState_ExplicitShowHide);
  const QPoint wanted =
      placed ? window->frameGeometry().topLeft()
             : available.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
  if (placed && !QRect(wanted, frameSize).intersects(obstacleFrame)) return true;
  const std::optional<QPoint> place = PlaceClearOf(frameSize, obstacleFrame, available, wanted);
  if (place) window->move(*place);
  return place.has_value();
}

void PlaceForOpening(QWidget* window, const QWidget* onTop) {
  KeepOnTop(window, false);
  if (onTop->isVisible() && !MoveClearOf(window, onTop)) KeepOnTop(window, true);
}
