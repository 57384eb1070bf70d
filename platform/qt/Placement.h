// Where a window opens beside another: clear of it where the screen has room,
// so that a window kept on top (the log window) never covers one that opens
// under it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

// The top-left corners of a window's frame and of the frame of the window it
// must not overlap, the obstacle.
struct ClearPlaces {
  QPoint window;
  QPoint obstacle;

  bool operator==(const ClearPlaces& other) const {
    return window == other.window && obstacle == other.obstacle;
  }
};

// Places for a window's frame of frameSize and for obstacle, both within
// available and clear of each other: the window beside the obstacle on its
// right, its left, below or above it, the obstacle moved away from that side
// no further than makes room (not at all where there is room already), and the
// window slid along the side as near to wanted as fits. Of those, the one that
// moves the obstacle least, then the one nearest to wanted. None when the two
// fit neither side by side nor one above the other.
std::optional<ClearPlaces> PlaceClearOf(const QSize& frameSize, const QRect& obstacle,
                                        const QRect& available, const QPoint& wanted);

// Readies window, about to be shown, not to overlap obstacle, a visible window,
// where the available area of obstacle's screen (the screen less its panels)
// has room for both, moving obstacle aside as little as makes room. A window
// already placed that lies clear stays where it is; one never shown nor moved
// has no place yet and gets one. Returns whether window will lie clear of
// obstacle.
bool MoveClearOf(QWidget* window, QWidget* obstacle);

// Readies window, about to be shown, not to open under onTop, a window kept on
// top of others: clear of it where there is room, else kept on top as well, so
// that it opens above onTop and the two then stack as they were last raised.
void PlaceForOpening(QWidget* window, QWidget* onTop);
