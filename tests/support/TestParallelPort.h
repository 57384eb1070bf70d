// A parallel port in memory for the Pins window's tests: registers a test
// sets as the hardware would hold them, a record of every write, and failures
// on demand.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pins/ParallelPort.h"
#include "pins/Pins.h"

class TestParallelPort : public CParallelPort {
 public:
  std::vector<std::string> names{"parport0", "parport1"};
  PortRegisters hardware;
  int openError = 0;
  int readError = 0;
  int writeError = 0;
  // "data 0x81" or "control 0x0D" for every write that reached the port.
  std::vector<std::string> writes;
  std::string opened;

  std::vector<std::string> PortNames() const override { return names; }
  std::string DevicePath(const std::string& name) const override { return "/dev/" + name; }
  int Open(const std::string& name) override {
    if (openError) return openError;
    opened = name;
    return 0;
  }
  void Close() override { opened.clear(); }
  bool IsOpen() const override { return !opened.empty(); }

  int ReadData(std::uint8_t& value) override { return Read(hardware.data, value); }
  int ReadControl(std::uint8_t& value) override { return Read(hardware.control, value); }
  int ReadStatus(std::uint8_t& value) override { return Read(hardware.status, value); }
  int WriteData(std::uint8_t value) override { return Write("data", hardware.data, value); }
  int WriteControl(std::uint8_t value) override {
    return Write("control", hardware.control, value);
  }

 private:
  int Read(std::uint8_t reg, std::uint8_t& value) const {
    if (readError) return readError;
    value = reg;
    return 0;
  }
  int Write(const char* what, std::uint8_t& reg, std::uint8_t value) {
    if (writeError) return writeError;
    char line[32];
    std::snprintf(line, sizeof line, "%s 0x%02X", what, value);
    writes.emplace_back(line);
    reg = value;
    return 0;
  }
};
