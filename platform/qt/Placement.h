// Where a window opens beside another: clear of it where the screen has room,
// so that a window kept on top (the log window) never covers one that opens
// under it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

// The top-left corner for a frame of frameSize within available and clear of
// obstacle: beside it on its right, its left, below or above it, each slid
// along that side as near to wanted as the room allows, and of those the one
// nearest to wanted. None when no side has room.
std::optional<QPoint> PlaceClearOf(const QSize& frameSize, const QRect& obstacle,
                                   const QRect& available, const QPoint& wanted);

// Moves window, about to be shown, clear of obstacle, a visible window, where
// the available area of obstacle's screen (the screen less its panels) has
// room. A window already placed that lies clear stays where it is; one never
// shown nor moved has no place yet and gets one. Returns whether window will
// lie clear of obstacle.
bool MoveClearOf(QWidget* window, const QWidget* obstacle);

// Readies window, about to be shown, not to open under onTop, a window kept on
// top of others: clear of it where there is room, else kept on top as well, so
// that it opens above onTop and the two then stack as they were last raised.
void PlaceForOpening(QWidget* window, const QWidget* onTop);
