// What the program remembers in its INI file: the main window's geometry and
// the three options, and the Pins window's own section. Plain value records,
// copied whole by assignment; each field is the INI key of the same name.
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
  // file; false when an error stopped it early, with its errno value in
  // *error when asked. Never throws.
  bool Write(const String& path, int* error = nullptr) const;
};

// The Pins window's keys, in section [Pins]. A new key is one field here and
// one line in each of Read and Write.
struct PinsSettings {
  // The last port opened ("parport0"); empty before the first.
  String Port;
  // The last recording's length and pre-trigger, and its trigger: "now", or
  // "rise", "fall" or "change" of TriggerPin.
  std::int32_t RecordLengthMs = 1000;
  String Trigger = "now";
  std::int32_t TriggerPin = 11;
  std::int32_t PreTriggerMs = 0;
  // The last pulse: the data byte in hex as typed, and the width.
  String PulseByte = "FF";
  std::int32_t PulseWidthUs = 5000;
  // The last sequence: its bytes in hex as typed, the step time, and how
  // often it runs through them (0: until Stop).
  String Sequence = "01 02 04 08";
  std::int32_t StepUs = 100000;
  std::int32_t Repeats = 1;
  // The last decoders, with their pins and options, as one line (see
  // decode/RequestText.h); none at first.
  String Decoders;
  // The folders of the last recording saved or opened and of the last
  // annotations saved; empty before the first.
  String RecordingFolder;
  String AnnotationFolder;
  // The waveforms' traces top to bottom and the pins hidden, as pin numbers
  // separated by commas ("10,11,2"), and a trace's height in pixels (0: a
  // line of text); see forms/TraceArrangement.h.
  String TraceOrder;
  String HiddenPins;
  std::int32_t TraceHeight = 0;
  // The pins last chosen for the signals of another program's VCD file, for
  // the next file with the same signals (pins/SignalsOnPins.h); none at first.
  String VcdSignalPins;

  // Loads every field from the INI file at path; a missing file or key gives
  // the field's default. False when an error stopped it early. Never throws.
  bool Read(const String& path);
  // Stores every field in the INI file at path, keeping everything else in
  // the file; false when an error stopped it early, with its errno value in
  // *error when asked. Never throws.
  bool Write(const String& path, int* error = nullptr) const;
};
