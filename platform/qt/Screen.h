// Test seam for GetSystemMetrics: a size set here stands in for the primary
// screen's, so settings tests run the same on any display or none.
#pragma once

// Sets the screen size that GetSystemMetrics reports; width or height 0 goes
// back to the real primary screen.
void SetScreenSizeForTests(int width, int height);
