// The two records that ini_writer writes in turn, different in every field, so
// that each key in its file tells which of them it came from.
#pragma once

#include "settings/Settings.h"

inline SettingsRecord WriterRecordA() {
  SettingsRecord record;
  record.AppPositionX = 10;
  record.AppPositionY = 20;
  record.AppHeight = 300;
  record.AppWidth = 350;
  record.Maximized = false;
  record.AlwaysOnTop = true;
  record.LogToFile = false;
  record.MaxUiLogLines = 1000;
  return record;
}

inline SettingsRecord WriterRecordB() {
  SettingsRecord record;
  record.AppPositionX = 1500;
  record.AppPositionY = -20;
  record.AppHeight = 1100;
  record.AppWidth = 400;
  record.Maximized = true;
  record.AlwaysOnTop = false;
  record.LogToFile = true;
  record.MaxUiLogLines = 4294967291u;
  return record;
}
