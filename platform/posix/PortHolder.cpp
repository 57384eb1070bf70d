/*
 * Looks up which driver has a parallel port in the kernel's parport entries under /proc, and polls
 * there until the port is free. WaitForFreePort repeats HeldByAnotherDriver, which judges the name
 * that ParallelPortHolder reads. Nothing here claims the port, so each answer holds only for the
 * moment of the look.
 */
#include "platform/posix/PortHolder.h"

#include <strings.h>

#include <fstream>
#include <thread>

std::optional<int> PortNumberIn(std::string_view name, std::string_view prefix,
                                std::size_t maxDigits) {
  // The length test comes first, so the comparison stays inside name, which need not end in a NUL.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + maxDigits ||
      strncasecmp(name.data(), prefix.data(), prefix.size()) != 0)
    return std::nullopt;
  int number = 0;
  for (const char digit : name.substr(prefix.size())) {
    if (digit < '0' || digit > '9') return std::nullopt;
    number = number * 10 + (digit - '0');
  }
  return number;
}

std::string ParallelPortHolder(const std::string& parallelPort) {
  std::ifstream active("/proc/sys/dev/parport/" + parallelPort + "/devices/active");
  std::string holder;
  // When the file does not open, holder stays empty, which HeldByAnotherDriver takes as not held.
  active >> holder;
  return holder;
}

bool HeldByAnotherDriver(const std::string& parallelPort, std::string_view self) {
  if (parallelPort.empty()) return false;
  const std::string holder = ParallelPortHolder(parallelPort);
  return !holder.empty() && holder != "none" && holder != self;
}

bool WaitForFreePort(const std::string& parallelPort,
                     std::optional<std::chrono::steady_clock::time_point> deadline,
                     std::string_view self) {
  while (HeldByAnotherDriver(parallelPort, self)) {
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
