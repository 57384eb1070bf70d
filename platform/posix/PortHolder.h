// The kernel's parallel ports as this program meets them: the names of their
// devices, and which driver holds a port at a moment.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The number in a device name: prefix, in any case, then 1 to maxDigits
// decimal digits and nothing else ("LPT1" gives 1 for "LPT" and 1 digit,
// "parport10" gives 10 for "parport" and 4). Nothing for every other name, so
// no other text ever becomes a path.
std::optional<int> PortNumberIn(std::string_view name, std::string_view prefix,
                                std::size_t maxDigits);

// The name of the device driver that holds the port ("parport0") at this
// moment: "none" when it is free, "lp" for the printer driver, "ppdev0"... for
// a program; empty when the kernel has no such port.
std::string ParallelPortHolder(const std::string& parallelPort);

// Whether a driver other than self ("lp"; empty for a caller that is no
// driver) holds the port now. A port the kernel does not know, or an empty
// name, is held by no one.
bool HeldByAnotherDriver(const std::string& parallelPort, std::string_view self = {});

// Waits while another driver holds the port, looking every few milliseconds,
// until deadline (none: for as long as it is held; a deadline already past:
// one look). True once it is free, false when it is still held at deadline.
// Asking the kernel to wait instead would stall every other program's ppdev
// requests meanwhile, and its hand-over to a waiter can lock up on a port
// with an interrupt line.
bool WaitForFreePort(const std::string& parallelPort,
                     std::optional<std::chrono::steady_clock::time_point> deadline,
                     std::string_view self = {});
