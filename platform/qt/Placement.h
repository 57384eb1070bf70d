// Where a window opens beside the others: clear of the main window's controls,
// so that they stay in reach, and clear of a neighbour (the log window, kept
// on top, or the Pins window) where the screen has room. No window but the log
// is kept on top, so a click raises whichever the user wants in front.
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

// Places for a window's frame of frameSize within available and for
// obstacle, clear of each other and of keep (nothing when keep is null): the
// window beside the obstacle on its right, its left, below or above it, the
// obstacle moved away from that side no further than makes room (not at all
// where there is room already) and only within obstacleRoom (available when
// null), and the window slid along the side as near to wanted as fits. Of those, the one that moves
// the obstacle least, then the one nearest to wanted. None when the two fit neither side by side
// nor one above the other.
std::optional<ClearPlaces> PlaceClearOf(const QSize& frameSize, const QRect& obstacle,
                                        const QRect& available, const QPoint& wanted,
                                        const QRect& keep = QRect(),
                                        const QRect& obstacleRoom = QRect());

// The place for a window's frame of frameSize within available that overlaps
// none of keep and as little of cover as it can, then the nearest to wanted.
// None when every place within available overlaps keep.
std::optional<QPoint> PlaceLeastCovering(const QSize& frameSize, const QRect& keep,
                                         const QRect& cover, const QRect& available,
                                         const QPoint& wanted);

// The smallest rectangle, on the screen, around the controls of window that
// take the keyboard focus (buttons, boxes, lists); null when it shows none.
QRect ControlsArea(const QWidget* window);

// Readies window, about to be shown, to open clear of the controls of keep,
// the window they belong to, and of neighbour (when given and visible),
// moving neighbour aside as little as makes room; where the screen has no
// room for that, clear of keep's controls and covering as little of neighbour
// as it can; where even that has no room, keep moves aside as little as makes
// room for window beside its controls. A window already placed that lies clear
// of both stays where it is; one never shown nor moved has no place yet and
// gets one.
void PlaceForOpening(QWidget* window, QWidget* keep, QWidget* neighbour);
