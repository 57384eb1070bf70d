// The main window's remembered geometry and the three options, and their INI
// file. A plain value record: copied whole by assignment.
#pragma once

#include <cstdint>

#include "platform/vcl/SysUtils.h"

struct SettingsRecord {
  std::int32_t AppPositionX = 0;
  std::int32_t AppPositionY = 0;
  std::int32_t AppHeight = 0;
  std::int32_t AppWidth = 0;
  bool Maximized = false;
  bool AlwaysOnTop = false;
  bool LogToFile = false;
  std::uint32_t MaxUiLogLines = 0;

  // Loads every field from the INI file at path, with defaults and screen
  // clamps; false when an error stopped it early. Never throws.
  bool Read(const String& path);
  // Stores every field in the INI file at path, keeping everything else in the
  // file; false when an error stopped it early. Never throws.
  bool Write(const String& path) const;
};
