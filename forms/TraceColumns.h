// Where one trace's edges fall on the screen: the edges in view gathered
// column by column, so that a paint costs the columns, not the edges. Each
// edge is placed once, by CTimeAxis::Column, and the walk moves on to the
// first edge of a later column, so it always advances, whatever the times
// and the scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/TimeAxis.h"

struct EdgesInColumn {
  std::int64_t column;
  std::size_t count;
};

struct TraceColumns {
  // The edges left of the view: their number's parity gives the level at
  // the left edge.
  std::size_t before = 0;
  // The columns in view that hold edges, left to right.
  std::vector<EdgesInColumn> columns;
};

// edges: the times a pin flips, in order.
TraceColumns WalkColumns(const CTimeAxis& axis, const std::vector<std::int64_t>& edges);
