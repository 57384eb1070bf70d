#include "forms/TimeAxis.h"

#include <algorithm>
#include <cmath>

void CTimeAxis::SetWidth(int pixels) {
  width = std::max(pixels, 1);
  KeepInLimits();
}

void CTimeAxis::SetSpan(double firstTime, double lastTime) {
  first = firstTime;
  last = std::max(lastTime, firstTime + MinSpan);
  KeepInLimits();
}

// The span's first and last times in the middles of the first and the last
// columns, so that an edge at either end shows.
void CTimeAxis::Fit() {
  nsPerPixel = std::max((last - first) / std::max(width - 1, 1), MinNsPerPixel);
  start = (first + last) / 2 - HalfWidth();
}

void CTimeAxis::ZoomAround(double x, double factor) {
  const double fixedTime = TimeAt(x);
  const double widest = std::max(2 * (last - first) / width, MinNsPerPixel);
  nsPerPixel = std::clamp(nsPerPixel / factor, MinNsPerPixel, widest);
  start = fixedTime - x * nsPerPixel;
  KeepInLimits();
}

void CTimeAxis::PanBy(double pixels) {
  start += pixels * nsPerPixel;
  KeepInLimits();
}

void CTimeAxis::KeepInLimits() { start = std::clamp(start, MinStart(), MaxStart()); }
