/*
 * Builds a simulated port with the loopback plug's wiring and fixed starting registers.
 */
#include "pins/DemoPort.h"

CDemoPort::CDemoPort() : CSimulatedPort({Name}, LoopbackPlugWiring()) {
  SetHardware({0x00, 0x0C, 0x00});
}

std::string CDemoPort::DevicePath(const std::string&) const {
  return "none (the demo port is simulated in memory)";
}
