// What the tests inside the test machine (tests/vm/run-in-vm) share: the bytes
// LPT1 has strobed out, as the host file holds them, and the I/O ports behind
// LPT2, which QEMU's pc-testdev keeps: its status register (0xe9) reads back
// what a test puts there, its data register (0xe8) the last byte sent.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/TempFolder.h"

// What the emulated machine may add to a deadline: its clock and its driver
// calls run slower than real hardware.
constexpr std::chrono::milliseconds kEmulationSlack{1500};

inline std::string Lpt1Output() {
  const char* path = std::getenv("PINLATCH_VM_LPT1_FILE");
  if (!path) throw std::runtime_error("not inside the test machine: PINLATCH_VM_LPT1_FILE unset");
  return ReadWholeFile(path);
}

class Lpt2Registers {
 public:
  static constexpr off_t kData = 0xe8;
  static constexpr off_t kStatus = 0xe9;
  static constexpr unsigned char kReady = 0xd8;  // not busy, selected, no fault

  Lpt2Registers() : ports(open("/dev/port", O_RDWR | O_CLOEXEC)) {
    if (ports < 0) throw std::runtime_error(std::string("no /dev/port: ") + std::strerror(errno));
  }
  ~Lpt2Registers() { close(ports); }
  Lpt2Registers(const Lpt2Registers&) = delete;
  Lpt2Registers& operator=(const Lpt2Registers&) = delete;

  void Put(off_t address, unsigned char value) {
    ASSERT_EQ(pwrite(ports, &value, 1, address), 1) << std::strerror(errno);
  }

  int Get(off_t address) {
    unsigned char value = 0;
    EXPECT_EQ(pread(ports, &value, 1, address), 1) << std::strerror(errno);
    return value;
  }

 private:
  int ports;
};
