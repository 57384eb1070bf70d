// Which driver holds a parallel port now, as the kernel reports it.
#pragma once

#include <fstream>
#include <string>

// The name of the device driver that holds the port ("parport0") at this
// moment: "none" when it is free, "lp" for the printer driver, "ppdev0"... for
// a program; empty when the kernel has no such port.
inline std::string ParallelPortHolder(const std::string& parallelPort) {
  std::ifstream active("/proc/sys/dev/parport/" + parallelPort + "/devices/active");
  std::string holder;
  active >> holder;
  return holder;
}
