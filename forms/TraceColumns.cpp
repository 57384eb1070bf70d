#include "forms/TraceColumns.h"

#include <algorithm>

namespace {

using EdgeIterator = std::vector<std::int64_t>::const_iterator;

// The first edge at or after first whose column is past column: a galloping
// search, which stays close to first when the answer is close, as it is from
// one column to the next, and so stays in the cache.
EdgeIterator FirstEdgePast(const CTimeAxis& axis, EdgeIterator first, EdgeIterator last,
                           std::int64_t column) {
  const auto inColumn = [&](std::int64_t edge) { return axis.Column(edge) <= column; };
  std::ptrdiff_t step = 1;
  while (last - first > step && inColumn(*(first + step))) {
    first += step;
    step *= 2;
  }
  const EdgeIterator bound = last - first > step ? first + step + 1 : last;
  return std::partition_point(first, bound, inColumn);
}

}  // namespace

TraceColumns WalkColumns(const CTimeAxis& axis, const std::vector<std::int64_t>& edges) {
  TraceColumns walk;
  auto edge = std::partition_point(edges.begin(), edges.end(),
                                   [&](std::int64_t time) { return axis.Column(time) < 0; });
  walk.before = static_cast<std::size_t>(edge - edges.begin());
  while (edge != edges.end()) {
    const std::int64_t column = axis.Column(*edge);
    if (column >= axis.Width()) break;
    // The edge itself is in its column, so next lies beyond it.
    const EdgeIterator next = FirstEdgePast(axis, edge, edges.end(), column);
    walk.columns.push_back({column, static_cast<std::size_t>(next - edge)});
    edge = next;
  }
  return walk;
}
