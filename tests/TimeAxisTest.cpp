// The waveform view's time axis: fitting a span, zooming around a pixel,
// panning, and the limits both keep.
#include <gtest/gtest.h>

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
  EXPECT_DOUBLE_EQ(axis.Start(), kFirst);
  EXPECT_DOUBLE_EQ(axis.End(), kLast);
  EXPECT_DOUBLE_EQ(axis.NsPerPixel(), 1000);
  EXPECT_DOUBLE_EQ(axis.XOf(0), 5);
  EXPECT_DOUBLE_EQ(axis.TimeAt(axis.XOf(123456)), 123456);

  CTimeAxis single;  // one entry: a short span around it rather than none
  single.SetWidth(100);
  single.SetSpan(700, 700);
  single.Fit();
  EXPECT_DOUBLE_EQ(single.End() - single.Start(), CTimeAxis::MinSpan);
  EXPECT_DOUBLE_EQ(single.Start(), 700);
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
  EXPECT_DOUBLE_EQ(axis.NsPerPixel(), 100);
  EXPECT_DOUBLE_EQ(axis.Start(), start);
}

}  // namespace
