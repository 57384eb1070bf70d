// The simulated port, as the Pins window's tests drive it: registers a test
// sets as the hardware would hold them, a record of every write with its
// time on the monotonic clock, and failures on demand. A test may script what
// the status pins do: the script runs before each status read and may change
// the registers, by the number of reads made so far or by the outputs; or it
// may wire the port as the demo port is wired.
//
// Everything it adds goes through the simulated port's one lock, the
// worker's calls and the test's alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pins/MonotonicClock.h"
#include "pins/SimulatedPort.h"

class TestParallelPort : public CSimulatedPort {
 public:
  using StatusScript = std::function<void(State&)>;

  explicit TestParallelPort(std::vector<std::string> names = {"parport0", "parport1"},
                            std::vector<PinConnection> wiring = {})
      : CSimulatedPort(std::move(names), std::move(wiring)) {}

  // ---- For the test ----
  void SetStatus(std::uint8_t status) {
    Locked([&](State& now) { now.hardware.status = status; });
  }
  void SetDataPinLevels(std::uint8_t levels) {
    Locked([&](State& now) { now.dataPinLevels = levels; });
  }
  void SetOpenError(int error) { Keep(openError, error); }
  void SetReadError(int error) { Keep(readError, error); }
  void SetWriteError(int error) { Keep(writeError, error); }
  void SetStatusScript(StatusScript script) { Keep(beforeStatusRead, std::move(script)); }
  void ClearWrites() {
    std::lock_guard<std::mutex> lock(mutex);
    writes.clear();
    writeTimes.clear();
  }
  std::uint64_t StatusReads() const { return Get(&State::statusReads); }
  bool DataPinsAreInputs() const { return Get(&State::dataPinsAreInputs); }
  // "data 0x81", "control 0x0D", "data pins in" for every write that reached
  // the port, and when each began.
  std::vector<std::string> Writes() const { return Copy(writes); }
  std::vector<std::int64_t> WriteTimes() const { return Copy(writeTimes); }

 protected:
  // Called with the lock held, for every write that reached the port.
  virtual void Note(const std::string& write) {
    writes.push_back(write);
    writeTimes.push_back(MonotonicNow());
  }

 private:
  int Refusal(Access access) const override {
    switch (access) {
      case Access::Open:
        return openError;
      case Access::Read:
        return readError;
      case Access::Write:
        break;
    }
    return writeError;
  }
  void BeforeStatusRead(State& now) override {
    if (beforeStatusRead) beforeStatusRead(now);
  }
  void Wrote(const std::string& write) override { Note(write); }

  template <typename Value>
  void Keep(Value& kept, Value value) {
    std::lock_guard<std::mutex> lock(mutex);
    kept = std::move(value);
  }
  template <typename Value>
  Value Copy(const Value& value) const {
    std::lock_guard<std::mutex> lock(mutex);
    return value;
  }

  int openError = 0;
  int readError = 0;
  int writeError = 0;
  std::vector<std::string> writes;
  std::vector<std::int64_t> writeTimes;
  StatusScript beforeStatusRead;
};
