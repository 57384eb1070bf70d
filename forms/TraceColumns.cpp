#include "forms/TraceColumns.h"

#include <algorithm>

#include "forms/Gallop.h"

namespace {

using EdgeIterator = std::vector<std::int64_t>::const_iterator;

struct ColumnStart {
  EdgeIterator edge;
  std::int64_t column;  // the edge's, or Width() past the last edge
};

// The first edge after edge, which is in column, whose column is past it.
// Searched by time, which costs a comparison an edge, then checked with
// Column, which decides: where the column's end in time and Column round
// differently, the search is made again by Column itself.
ColumnStart NextColumn(const CTimeAxis& axis, EdgeIterator edge, EdgeIterator last,
                       std::int64_t column) {
  const auto columnOf = [&](EdgeIterator at) {
    return at == last ? axis.Width() : axis.Column(*at);
  };
  const auto inColumn = [&](std::int64_t time) { return axis.Column(time) <= column; };
  const double columnEnd = axis.TimeAt(static_cast<double>(column + 1));
  EdgeIterator next = Gallop(edge + 1, last, [columnEnd](std::int64_t time) {
    return static_cast<double>(time) < columnEnd;
  });
  std::int64_t nextColumn = columnOf(next);
  if (nextColumn <= column || (next - 1 != edge && !inColumn(*(next - 1)))) {
    next = Gallop(edge + 1, last, inColumn);
    nextColumn = columnOf(next);
  }
  return {next, nextColumn};
}

}  // namespace

TraceColumns WalkColumns(const CTimeAxis& axis, const std::vector<std::int64_t>& edges) {
  TraceColumns walk;
  auto edge = std::partition_point(edges.begin(), edges.end(),
                                   [&](std::int64_t time) { return axis.Column(time) < 0; });
  walk.before = static_cast<std::size_t>(edge - edges.begin());
  ColumnStart at{edge, edge == edges.end() ? axis.Width() : axis.Column(*edge)};
  while (at.column < axis.Width()) {
    // The edge itself is in its column, so the next column's first edge lies
    // beyond it.
    const ColumnStart next = NextColumn(axis, at.edge, edges.end(), at.column);
    walk.columns.push_back({at.column, static_cast<std::size_t>(next.edge - at.edge)});
    at = next;
  }
  return walk;
}
