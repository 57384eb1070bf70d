// Where a trace's edges fall on the screen: every edge in view is placed in
// exactly one column, the columns come left to right, and the walk ends,
// whatever the times (up to either end of their range), the scale and the
// width.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "forms/TraceColumns.h"

namespace {

// Each case fits a span into a width, zooms around the middle and gives the axis and its ascending
// edges to WalkColumns, which answers with the number of edges left of the view and then one run
// of consecutive edges per occupied column. The test asks the axis for each edge's column on its
// own and compares the two. Several cases use times so large that a double skips nanoseconds,
// where rounding could lose an edge or place it twice. A second test pins the axis's own column
// borders.
struct Case {
  const char* what;
  std::vector<std::int64_t> edges;
  int width;
  double first, last;  // the span fitted into the width
  double zoom;         // then zoomed around the middle by this factor
};

std::vector<std::int64_t> Spaced(std::int64_t from, std::int64_t apart, int count) {
  std::vector<std::int64_t> edges;
  for (int i = 0; i < count; ++i) edges.push_back(from + i * apart);
  return edges;
}

// The fixed seed gives both cases that use this the same edges. Times may repeat; sorting puts
// equal ones side by side, so they can share one run.
std::vector<std::int64_t> RandomWithin(std::int64_t span, int count) {
  std::mt19937_64 random(20260917);
  std::uniform_int_distribution<std::int64_t> time(0, span);
  std::vector<std::int64_t> edges;
  for (int i = 0; i < count; ++i) edges.push_back(time(random));
  std::sort(edges.begin(), edges.end());
  return edges;
}

// Just below 2^62 a double holds only every 512th nanosecond, so edges 1 ns apart often become the
// same double.
constexpr std::int64_t kNear62 = (std::int64_t{1} << 62) - 12345;
// As a double this rounds up to 2^63, one past the range; its negative is still a valid time.
constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();

// Edges 1337 ns apart at either end of the times, and one at 0.
std::vector<std::int64_t> AtBothEnds() {
  std::vector<std::int64_t> edges = Spaced(-kLatest, 1337, 50);
  edges.push_back(0);
  // Starting 49 * 1337 = 65513 ns early puts the last of the 50 edges exactly on kLatest without
  // overflow.
  const std::vector<std::int64_t> latest = Spaced(kLatest - 49 * 1337, 1337, 50);
  edges.insert(edges.end(), latest.begin(), latest.end());
  return edges;
}

std::vector<Case> Cases() {
  return {
      {"1 ns apart near 0", Spaced(-317, 1, 600000), 1237, -317, 599683, 1},
      {"1 ns apart near 0, zoomed to 0.05 ns per pixel", Spaced(-317, 1, 2000), 1237, -317, 1683,
       1e4},
      {"1 ns apart near 2^62", Spaced(kNear62, 1, 5000), 1993, static_cast<double>(kNear62),
       static_cast<double>(kNear62 + 4999), 1},
      {"1 ns apart near 2^62, zoomed in", Spaced(kNear62, 1, 5000), 871,
       static_cast<double>(kNear62), static_cast<double>(kNear62 + 4999), 37.3},
      {"random within 1 ms", RandomWithin(1000000, 20000), 1021, 0, 1000000, 1},
      {"random within 1 ms, zoomed in 3.7 times", RandomWithin(1000000, 20000), 1021, 0, 1000000,
       3.7},
      {"a recording ending on an edge",
       {-7505259267, 0, 2601030206},
       2021,
       -7505259267,
       2601030206,
       1},
      {"from the earliest to the latest time", AtBothEnds(), 997, -static_cast<double>(kLatest),
       static_cast<double>(kLatest), 1},
      {"at the latest end, zoomed in", AtBothEnds(), 1021, static_cast<double>(kLatest - 66'853),
       static_cast<double>(kLatest), 3.3},
      {"sparse edges over a minute", Spaced(-3'000'000'001, 7'777'777'777, 9), 409, -3e9, 6.3e10,
       1},
  };
}

TEST(TraceColumns, EveryEdgeInViewFallsInExactlyOneColumnLeftToRight) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    CTimeAxis axis;
    axis.SetWidth(c.width);
    axis.SetSpan(c.first, c.last);
    axis.Fit();
    axis.ZoomAround(c.width / 2.0, c.zoom);
    const TraceColumns walk = WalkColumns(axis, c.edges);

    std::size_t left = 0, inView = 0;
    for (std::int64_t edge : c.edges) {
      const std::int64_t column = axis.Column(edge);
      if (column < 0) ++left;
      if (column >= 0 && column < c.width) ++inView;
    }
    EXPECT_EQ(walk.before, left);
    std::size_t placed = walk.before;
    // Starting at -1 lets column 0 pass the strict comparison.
    std::int64_t previous = -1;
    for (const EdgesInColumn& column : walk.columns) {
      ASSERT_GT(column.column, previous) << "columns left to right, each once";
      ASSERT_LT(column.column, c.width);
      ASSERT_GT(column.count, 0u);
      for (std::size_t i = placed; i < placed + column.count; ++i)
        ASSERT_EQ(axis.Column(c.edges[i]), column.column) << "edge " << i;
      placed += column.count;
      previous = column.column;
    }
    // The runs were checked edge by edge; equal totals now show that no edge in view was left out
    // after the last run.
    EXPECT_EQ(placed - walk.before, inView);
    EXPECT_GT(inView, 0u) << "the case must put edges in view";
  }
}

TEST(TraceColumns, ColumnsClampOutsideTheView) {
  CTimeAxis axis;
  axis.SetWidth(640);
  axis.SetSpan(1000, 1000 + 639 * 3);
  axis.Fit();  // 3 ns per pixel, the first column from 998.5
  // Time 1001 lies 2.5 ns past 998.5, or 0.83 columns, so it falls in column 0, while 1002 at 1.17
  // falls in column 1. Time 2919 is at 640.17, just past the last column, 639.
  const struct {
    std::int64_t time;
    std::int64_t column;
  } cases[] = {{INT64_MIN, -1}, {998, -1},   {999, 0},    {1001, 0},
               {1002, 1},       {2918, 639}, {2919, 640}, {INT64_MAX, 640}};
  for (const auto& [time, column] : cases) EXPECT_EQ(axis.Column(time), column) << time;
}

}  // namespace
