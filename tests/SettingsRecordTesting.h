// Comparing and printing settings records in test expectations.
#pragma once

#include <ostream>

#include "settings/Settings.h"

inline bool operator==(const SettingsRecord& a, const SettingsRecord& b) {
  return a.AppPositionX == b.AppPositionX && a.AppPositionY == b.AppPositionY &&
         a.AppHeight == b.AppHeight && a.AppWidth == b.AppWidth && a.Maximized == b.Maximized &&
         a.AlwaysOnTop == b.AlwaysOnTop && a.LogToFile == b.LogToFile &&
         a.MaxUiLogLines == b.MaxUiLogLines;
}

inline void PrintTo(const SettingsRecord& r, std::ostream* out) {
  *out << "{X " << r.AppPositionX << ", Y " << r.AppPositionY << ", H " << r.AppHeight << ", W "
       << r.AppWidth << ", Maximized " << r.Maximized << ", AlwaysOnTop " << r.AlwaysOnTop
       << ", LogToFile " << r.LogToFile << ", MaxUiLogLines " << r.MaxUiLogLines << "}";
}

// What Read gives without a file on a screen of at least 380 x 330.
inline SettingsRecord DefaultRecord() {
  SettingsRecord record;
  record.AppPositionX = 30;
  record.AppPositionY = 30;
  record.AppHeight = 300;
  record.AppWidth = 350;
  record.MaxUiLogLines = 1000;
  return record;
}

// A record whose every field differs from what any test expects, to show that
// Read sets them all.
inline SettingsRecord JunkRecord() {
  SettingsRecord record;
  record.AppPositionX = record.AppPositionY = record.AppHeight = record.AppWidth = -12345;
  record.Maximized = record.AlwaysOnTop = record.LogToFile = true;
  record.MaxUiLogLines = 12345;
  return record;
}
