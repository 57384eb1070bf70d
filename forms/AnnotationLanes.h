// A decode's annotation lanes as the waveform view draws them, and where the
// cursors snap to them. A paint costs the columns in view, not the
// annotations: the first in view is found by binary search, and where many
// fall into a few columns one box stands for them all.
#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>
#include <optional>

#include "decode/DecodedRecording.h"
#include "forms/TimeAxis.h"

class QPainter;

// Draws the lane's annotations in view into area (the lane's row, its left
// the axis' x 0): a box for each, with the longest of its texts that fits.
void PaintLane(QPainter& painter, const CTimeAxis& axis, const AnnotationLane& lane,
               const DecodeResult& result, const QRect& area, const QColor& colour);

// The start or end of an annotation in any lane nearest to the axis' x,
// within pixels of it; none when no edge is that close.
std::optional<std::int64_t> NearestAnnotationEdge(const CTimeAxis& axis,
                                                  const DecodedRecording& decoded, double x,
                                                  double pixels);
