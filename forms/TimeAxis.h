// The waveform view's mapping between time and pixel columns: the time at the
// left edge and the nanoseconds per pixel, changed by zooming around a pixel,
// panning and fitting a span. Times are nanoseconds, as in a recording; they
// are doubles so that a view zoomed in below a nanosecond per pixel still
// places every edge on its own column. That holds within 2^53 ns (104 days)
// of the trigger; farther out a double steps by more than a nanosecond, up
// to 2048 ns at the ends of the times (+-2^63 ns), where the closest zooms
// show edges closer than that in one column. A time from the axis is made
// whole through units::FloorTime and its kin, which hold it in range.
//
// What is drawn maps one way only, from a recording's integer times to
// columns (Column): a column's time span is never computed back from pixels,
// since the two roundings can disagree and a walk over the data that mixed
// them could stand still.
#pragma once

#include <cstdint>

class CTimeAxis {
 public:
  // The closest zoom: twenty pixels per nanosecond.
  static constexpr double MinNsPerPixel = 0.05;
  // A span this short is shown as this long, so that a recording of one
  // entry still gets a time axis.
  static constexpr double MinSpan = 1000;

  // The width of the traces in pixels (at least 1).
  void SetWidth(int pixels);
  int Width() const { return width; }

  // What zooming and panning keep in view: the view's centre stays inside the
  // span, and the view zooms out to at most twice the span.
  void SetSpan(double first, double last);
  double First() const { return first; }
  double Last() const { return last; }

  // The whole span across the width, its first and last times in the middle
  // of the first and the last column.
  void Fit();

  double Start() const { return start; }
  double End() const { return start + width * nsPerPixel; }
  double NsPerPixel() const { return nsPerPixel; }
  double TimeAt(double x) const { return start + x * nsPerPixel; }
  double XOf(double time) const { return (time - start) / nsPerPixel; }
  // The pixel column that holds a time: -1 for any time left of the view,
  // Width() for any right of it. It never falls as the time rises, so a walk
  // over times in order meets the columns in order. Inline, as a paint asks
  // it a few times for every column that holds edges.
  std::int64_t Column(std::int64_t time) const {
    const double x = XOf(static_cast<double>(time));
    if (x < 0) return -1;
    // Truncation is the floor here, and cheaper.
    return x >= width ? width : static_cast<std::int64_t>(x);
  }

  // Zooms in (factor > 1) or out (factor < 1) so that the time at pixel x
  // stays at x, within the zoom limits.
  void ZoomAround(double x, double factor);
  // Moves the view later in time (pixels > 0) or earlier.
  void PanBy(double pixels);

  // The range of Start() that panning allows.
  double MinStart() const { return first - HalfWidth(); }
  double MaxStart() const { return last - HalfWidth(); }

 private:
  double HalfWidth() const { return width * nsPerPixel / 2; }
  void KeepInLimits();

  int width = 1;
  double first = 0;
  double last = MinSpan;
  double start = 0;
  double nsPerPixel = 1;
};
