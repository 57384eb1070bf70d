// A parallel port in memory for the Pins window's tests: registers a test
// sets as the hardware would hold them, a record of every write with its
// time on the monotonic clock, and failures on demand. A test may script what
// the status pins do: the script runs before each status read and may change
// the registers, by the number of reads made so far or by the outputs (a
// wiring between pins).
//
// The port worker calls it from its own thread while the test looks on from
// another, so everything goes through one lock: the worker's calls and the
// test's alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pins/MonotonicClock.h"
#include "pins/ParallelPort.h"
#include "pins/Pins.h"

class TestParallelPort : public CParallelPort {
 public:
  // What the port holds; a status script sees and changes it.
  struct State {
    PortRegisters hardware;
    std::uint64_t statusReads = 0;
    // The data pins are inputs (SetDataPinsAsInputs), and what outside
    // drives on them then, which ReadData gives instead of the latch.
    bool dataPinsAreInputs = false;
    std::uint8_t dataPinLevels = 0;
  };
  using StatusScript = std::function<void(State&)>;

  std::vector<std::string> names{"parport0", "parport1"};

  // ---- For the test ----
  void SetHardware(const PortRegisters& registers) {
    Locked([&] { state.hardware = registers; });
  }
  void SetStatus(std::uint8_t status) {
    Locked([&] { state.hardware.status = status; });
  }
  void SetDataPinLevels(std::uint8_t levels) {
    Locked([&] { state.dataPinLevels = levels; });
  }
  void SetOpenError(int error) {
    Locked([&] { openError = error; });
  }
  void SetReadError(int error) {
    Locked([&] { readError = error; });
  }
  void SetWriteError(int error) {
    Locked([&] { writeError = error; });
  }
  void SetStatusScript(StatusScript script) {
    Locked([&] { beforeStatusRead = std::move(script); });
  }
  void ClearWrites() {
    Locked([&] {
      writes.clear();
      writeTimes.clear();
    });
  }
  PortRegisters Hardware() const { return Get(state.hardware); }
  std::uint64_t StatusReads() const { return Get(state.statusReads); }
  bool DataPinsAreInputs() const { return Get(state.dataPinsAreInputs); }
  // "data 0x81", "control 0x0D", "data pins in" for every write that reached
  // the port, and when each began.
  std::vector<std::string> Writes() const { return Get(writes); }
  std::vector<std::int64_t> WriteTimes() const { return Get(writeTimes); }
  std::string Opened() const { return Get(opened); }

  // ---- The port ----
  std::vector<std::string> PortNames() const override { return names; }
  std::string DevicePath(const std::string& name) const override { return "/dev/" + name; }
  int Open(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (openError) return openError;
    opened = name;
    return 0;
  }
  void Close() override {
    Locked([&] { opened.clear(); });
  }
  bool IsOpen() const override { return !Opened().empty(); }

  int ReadData(std::uint8_t& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    return Read(state.dataPinsAreInputs ? state.dataPinLevels : state.hardware.data, value);
  }
  int ReadControl(std::uint8_t& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    return Read(state.hardware.control, value);
  }
  int ReadStatus(std::uint8_t& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (beforeStatusRead) beforeStatusRead(state);
    ++state.statusReads;
    return Read(state.hardware.status, value);
  }
  int WriteData(std::uint8_t value) override { return Write("data", &PortRegisters::data, value); }
  int WriteControl(std::uint8_t value) override {
    return Write("control", &PortRegisters::control, value);
  }
  int SetDataPinsAsInputs(bool inputs) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (writeError) return writeError;
    Note(inputs ? "data pins in" : "data pins out");
    state.dataPinsAreInputs = inputs;
    return 0;
  }

 protected:
  // Called with the lock held, for every write that reached the port.
  virtual void Note(const std::string& write) {
    writes.push_back(write);
    writeTimes.push_back(MonotonicNow());
  }

 private:
  template <typename Change>
  void Locked(Change change) {
    std::lock_guard<std::mutex> lock(mutex);
    change();
  }
  template <typename Value>
  Value Get(const Value& value) const {
    std::lock_guard<std::mutex> lock(mutex);
    return value;
  }

  int Read(std::uint8_t reg, std::uint8_t& value) const {
    if (readError) return readError;
    value = reg;
    return 0;
  }
  int Write(const char* what, std::uint8_t PortRegisters::*reg, std::uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (writeError) return writeError;
    char line[32];
    std::snprintf(line, sizeof line, "%s 0x%02X", what, value);
    Note(line);
    state.hardware.*reg = value;
    return 0;
  }

  mutable std::mutex mutex;
  State state;
  int openError = 0;
  int readError = 0;
  int writeError = 0;
  std::vector<std::string> writes;
  std::vector<std::int64_t> writeTimes;
  std::string opened;
  StatusScript beforeStatusRead;
};
