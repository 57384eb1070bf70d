// A parallel port in memory for the Pins window's tests: registers a test
// sets as the hardware would hold them, a record of every write, and failures
// on demand. A test may script what the status pins do: beforeStatusRead runs
// before each status read and may change the registers, by the number of reads
// made so far or by the outputs (a wiring between pins).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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
  // The data pins are inputs (SetDataPinsAsInputs) and what outside drives
  // on them then, which ReadData gives instead of the latch.
  bool dataPinsAreInputs = false;
  std::uint8_t dataPinLevels = 0;
  std::function<void(TestParallelPort&)> beforeStatusRead;
  std::uint64_t statusReads = 0;

  std::vector<std::string> PortNames() const override { return names; }
  std::string DevicePath(const std::string& name) const override { return "/dev/" + name; }
  int Open(const std::string& name) override {
    if (openError) return openError;
    opened = name;
    return 0;
  }
  void Close() override { opened.clear(); }
  bool IsOpen() const override { return !opened.empty(); }

  int ReadData(std::uint8_t& value) override {
    return Read(dataPinsAreInputs ? dataPinLevels : hardware.data, value);
  }
  int ReadControl(std::uint8_t& value) override { return Read(hardware.control, value); }
  int ReadStatus(std::uint8_t& value) override {
    if (beforeStatusRead) beforeStatusRead(*this);
    ++statusReads;
    return Read(hardware.status, value);
  }
  int WriteData(std::uint8_t value) override { return Write("data", hardware.data, value); }
  int WriteControl(std::uint8_t value) override {
    return Write("control", hardware.control, value);
  }
  int SetDataPinsAsInputs(bool inputs) override {
    if (writeError) return writeError;
    writes.emplace_back(inputs ? "data pins in" : "data pins out");
    dataPinsAreInputs = inputs;
    return 0;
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
