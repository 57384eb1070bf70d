// A parallel port in memory: its three registers held as the hardware would
// hold them, and wires from output pins to status pins, as a plug on the
// connector would make them. Every wired status pin takes its output's
// level as soon as that output changes; the other status pins keep the level
// they were given. Opening it always works, and nothing fails.
//
// It serves the demo port, wired as the common loopback plug, and the tests'
// port double, which adds failures, scripts and a record of writes through
// the hooks below. The port worker calls it from its own thread while others
// look on, so everything goes through one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pins/ConnectionFinder.h"
#include "pins/ParallelPort.h"
#include "pins/Pins.h"

class CSimulatedPort : public CParallelPort {
 public:
  // What the port holds.
  struct State {
    PortRegisters hardware;
    std::uint64_t statusReads = 0;
    // The data pins are inputs (SetDataPinsAsInputs), and what outside
    // drives on them then, which ReadData gives instead of the latch.
    bool dataPinsAreInputs = false;
    std::uint8_t dataPinLevels = 0;
  };

  // The ports it offers by these names; each output in wiring drives its input.
  CSimulatedPort(std::vector<std::string> names, std::vector<PinConnection> wiring);

  // The registers as the pins show them now, and new ones, as at power-on.
  PortRegisters Hardware() const;
  void SetHardware(const PortRegisters& registers);

  std::vector<std::string> PortNames() const override;
  std::string DevicePath(const std::string& name) const override { return "/dev/" + name; }
  int Open(const std::string& name) override;
  void Close() override;
  bool IsOpen() const override;
  // The name of the port open, or empty.
  std::string Opened() const;

  int ReadData(std::uint8_t& value) override;
  int WriteData(std::uint8_t value) override;
  int ReadControl(std::uint8_t& value) override;
  int WriteControl(std::uint8_t value) override;
  int ReadStatus(std::uint8_t& value) override;
  int SetDataPinsAsInputs(bool inputs) override;

 protected:
  enum class Access { Open, Read, Write };

  // Hooks, each called with the lock held. An access is refused with the
  // errno value Refusal gives; 0 lets it through.
  virtual int Refusal(Access) const { return 0; }
  // Before each status read, which may change the state.
  virtual void BeforeStatusRead(State&) {}
  // After each write that reached the port: "data 0x81", "control 0x0D",
  // "data pins in".
  virtual void Wrote(const std::string&) {}

  // Runs change on the state under the lock, then lets the wires carry the
  // outputs to their inputs.
  template <typename Change>
  void Locked(Change change) {
    std::lock_guard<std::mutex> lock(mutex);
    change(state);
    Settle();
  }
  template <typename Value>
  Value Get(const Value State::*value) const {
    std::lock_guard<std::mutex> lock(mutex);
    return state.*value;
  }

  // Guards the state and whatever a derived port keeps beside it.
  mutable std::mutex mutex;

 private:
  // Every wired status pin at its output's level.
  void Settle();
  int Read(std::uint8_t reg, std::uint8_t& value) const;
  int Write(const char* what, std::uint8_t PortRegisters::*reg, std::uint8_t value);

  const std::vector<std::string> names;
  const std::vector<PinConnection> wiring;
  State state;
  std::string opened;
};
