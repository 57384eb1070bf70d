// The waveform view's time axis: fitting a span, zooming around a pixel,
// panning, and the limits both keep.
#include <gtest/gtest.h>

#include <cmath>

#include "forms/TimeAxis.h"

namespace {

constexpr double kFirst = -5000;
constexpr double kLast = 995000;  // a span of 1 ms

CTimeAxis FittedAxis(int width = 1000) {
  CTimeAxis axis;
  axis.SetWidth(width);
  axis.SetSpan(kFirst, kLast);
  axis.Fit();
  return axis;
}

TEST(TimeAxis, FitPutsTheSpanAcrossTheWidth) {
  const CTimeAxis axis = FittedAxis();
  EXPECT_NEAR(axis.XOf(kFirst), 0.5, 1e-9);
  EXPECT_NEAR(axis.XOf(kLast), 999.5, 1e-9);
  EXPECT_DOUBLE_EQ(axis.NsPerPixel(), 1e6 / 999);
  EXPECT_EQ(axis.Column(-5000), 0);
  EXPECT_EQ(axis.Column(995000), 999) << "the last time in the last column";
  EXPECT_DOUBLE_EQ(axis.TimeAt(axis.XOf(123456)), 123456);

  CTimeAxis single;  // one entry: a short span around it rather than none
  single.SetWidth(100);
  single.SetSpan(700, 700);
  single.Fit();
  EXPECT_DOUBLE_EQ(single.End() - single.Start(), CTimeAxis::MinSpan * 100 / 99);
  EXPECT_NEAR(single.XOf(700), 0.5, 1e-9);
}

// Zooming in and out around different pixels, and panning between: the time
// under the zoom's pixel stays there, and a pan moves every pixel's time alike.
TEST(TimeAxis, ZoomKeepsThePixelsTimeAndPanShiftsEveryPixel) {
  struct Step {
    double x;       // the zoom's pixel
    double factor;  // 0: a pan by x pixels instead
  };
  const Step steps[] = {{500, 2},  {100, 4},  {0, 1.5},    {300, 0}, {999, 0.5},
                        {250, 16}, {-120, 0}, {640, 0.25}, {10, 8},  {800, 1.0 / 3}};
  CTimeAxis axis = FittedAxis();
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "x " << step.x << " factor " << step.factor);
    const double scale = axis.NsPerPixel();
    if (step.factor == 0) {
      const double before = axis.TimeAt(400);
      axis.PanBy(step.x);
      EXPECT_DOUBLE_EQ(axis.TimeAt(400), before + step.x * scale);
      EXPECT_DOUBLE_EQ(axis.NsPerPixel(), scale);
    } else {
      const double fixed = axis.TimeAt(step.x);
      axis.ZoomAround(step.x, step.factor);
      EXPECT_NEAR(axis.TimeAt(step.x), fixed, 1e-6 * scale);
      EXPECT_DOUBLE_EQ(axis.NsPerPixel(), scale / step.factor);
    }
  }
}

TEST(TimeAxis, ZoomAndPanStayWithinTheirLimits) {
  CTimeAxis axis = FittedAxis();
  axis.ZoomAround(500, 1e9);
  EXPECT_DOUBLE_EQ(axis.NsPerPixel(), CTimeAxis::MinNsPerPixel);
  axis.Fit();
  axis.ZoomAround(500, 1e-9);  // out to twice the span, no further
  EXPECT_DOUBLE_EQ(axis.NsPerPixel(), 2000);

  axis.Fit();
  axis.ZoomAround(500, 10);
  axis.PanBy(-1e9);  // the view's middle stops at the first entry
  EXPECT_DOUBLE_EQ(axis.TimeAt(500), kFirst);
  EXPECT_DOUBLE_EQ(axis.Start(), axis.MinStart());
  axis.PanBy(1e9);
  EXPECT_DOUBLE_EQ(axis.TimeAt(500), kLast);
  EXPECT_DOUBLE_EQ(axis.Start(), axis.MaxStart());

  axis.PanBy(-200);
  const double start = axis.Start();
  axis.SetWidth(200);  // a narrower view keeps its scale and its start
  EXPECT_DOUBLE_EQ(axis.NsPerPixel(), 1e6 / 999 / 10);
  EXPECT_DOUBLE_EQ(axis.Start(), start);
}

// At widths and scales that are no round numbers: the span fits the width,
// a zoom keeps its pixel's time, and every time falls in the column its x
// gives, the first at the left edge and the last in the last column.
TEST(TimeAxis, HoldsAtWidthsAndScalesThatAreNoRoundNumbers) {
  const struct {
    int width;
    double first, last;
  } cases[] = {{1237, -7505259267, 2601030206}, {409, 13, 1013}, {2021, 0.7, 99999.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    CTimeAxis axis;
    axis.SetWidth(c.width);
    axis.SetSpan(c.first, c.last);
    axis.Fit();
    const double scale = axis.NsPerPixel();
    EXPECT_NEAR(axis.XOf(c.first), 0.5, 1e-6);
    EXPECT_NEAR(axis.XOf(c.last), c.width - 0.5, 1e-6 * c.width);
    EXPECT_EQ(axis.Column(static_cast<std::int64_t>(std::ceil(c.first))), 0);
    EXPECT_EQ(axis.Column(static_cast<std::int64_t>(std::floor(c.last))), c.width - 1);
    for (const double x : {0.37, 101.5, c.width - 0.61}) {
      const double time = axis.TimeAt(x);
      axis.ZoomAround(x, 3.7);
      EXPECT_NEAR(axis.TimeAt(x), time, 1e-3 * scale) << x;
      axis.Fit();
    }
    for (double x = 0.5; x < c.width; x += 97.3) {
      const double time = axis.TimeAt(x);
      EXPECT_EQ(axis.Column(static_cast<std::int64_t>(time)),
                static_cast<std::int64_t>(std::floor(axis.XOf(std::trunc(time)))))
          << x;
    }
  }
}

}  // namespace
