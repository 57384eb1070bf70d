// A small recording that the file and waveform tests share: BUSY falls at the
// trigger, D0 and D7 rise 1.5 µs later, a status bit that no pin carries
// flips at 2 µs, then BUSY rises and STROBE falls together at 250 µs; the
// recording ends at 1 ms. The recorder began reading 7 µs before the trigger.
#pragma once

#include "pins/Recording.h"

inline Recording KnownRecording() {
  Recording recording;
  recording.port = "parport1";
  recording.changes = {{-5000, {0x00, 0x04, 0x58}},
                       {0, {0x00, 0x04, 0xD8}},
                       {1500, {0x81, 0x04, 0xD8}},
                       {2000, {0x81, 0x04, 0xD9}},
                       {250000, {0x81, 0x05, 0x58}}};
  recording.end = 1000000;
  recording.firstRead = -7000;
  recording.reads = 4242;
  recording.longestGap = 900;
  return recording;
}
