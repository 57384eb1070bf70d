// The settings records the tests use, each built the one way a record is
// built: {AppPositionX, AppPositionY, AppHeight, AppWidth, Maximized,
// AlwaysOnTop, LogToFile, MaxUiLogLines}. Also how expectations compare and
// print them.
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
inline SettingsRecord DefaultRecord() { return {30, 30, 300, 350, false, false, false, 1000}; }

// A record whose every field differs from what any test expects, to show that
// Read sets them all.
inline SettingsRecord JunkRecord() {
  return {-12345, -12345, -12345, -12345, true, true, true, 12345};
}

// The two records that ini_writer writes in turn, different in every field, so
// that each key in its file tells which of them it came from.
inline SettingsRecord WriterRecordA() { return {10, 20, 300, 350, false, true, false, 1000}; }
inline SettingsRecord WriterRecordB() {
  return {1500, -20, 1100, 400, true, false, true, 4294967291u};
}
