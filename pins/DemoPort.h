// The demo port: a port with nothing but memory behind it, for trying the
// Pins window on a computer without a parallel port. It is wired as the
// loopback plug of the Norton and PassMark diagnostics (LoopbackPlugWiring):
// D0..D4 (pins 2 to 6) drive ERROR (15), SELECT (13), PAPER-OUT (12), ACK (10)
// and BUSY (11). The port worker drives it as it drives a real port, so the
// live pins, recordings, pulses, sequences and the connection finder all
// work on it; its name, "demo", goes into the log and every file made on it.
#pragma once

#include <string>

#include "pins/SimulatedPort.h"

class CDemoPort : public CSimulatedPort {
 public:
  static constexpr const char* Name = "demo";
  // How port lists show it, so that nobody takes it for hardware.
  static constexpr const char* Title = "Demo: loopback plug";

  // At rest as a port after start-up: the data pins low, STROBE, AUTOFEED
  // and INIT high, SELECT-IN low; the plug's five status pins follow D0..D4.
  CDemoPort();

  std::string DevicePath(const std::string& name) const override;
};
