/*
 * Keeps the port's registers in memory and carries output levels along the wires to their inputs.
 * Each change to the registers or the data direction is followed by Settle under the same lock, so
 * no reader sees an output changed and its wired input not yet. Writes ask Refusal before they
 * touch the state and call Wrote once the wires have settled. The mutex is not recursive, so a
 * hook must not call a method that takes it.
 */
#include "pins/SimulatedPort.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

CSimulatedPort::CSimulatedPort(std::vector<std::string> names, std::vector<PinConnection> wiring)
    : names(std::move(names)), wiring(std::move(wiring)) {
  // Gives the wired inputs their levels before the first read. No lock is needed, as no other
  // thread has the object yet.
  Settle();
}

PortRegisters CSimulatedPort::Hardware() const { return Get(&State::hardware); }

void CSimulatedPort::SetHardware(const PortRegisters& registers) {
  Locked([&](State& now) { now.hardware = registers; });
}

std::vector<std::string> CSimulatedPort::PortNames() const { return names; }

int CSimulatedPort::Open(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex);
  // A refusal comes before the name is looked up, and either failure leaves the port opened
  // earlier as it was.
  if (const int error = Refusal(Access::Open)) return error;
  if (std::find(names.begin(), names.end(), name) == names.end()) return ENOENT;
  opened = name;
  return 0;
}

void CSimulatedPort::Close() {
  std::lock_guard<std::mutex> lock(mutex);
  opened.clear();
}

bool CSimulatedPort::IsOpen() const { return !Opened().empty(); }

std::string CSimulatedPort::Opened() const {
  std::lock_guard<std::mutex> lock(mutex);
  return opened;
}

int CSimulatedPort::ReadData(std::uint8_t& value) {
  std::lock_guard<std::mutex> lock(mutex);
  return Read(state.dataPinsAreInputs ? state.dataPinLevels : state.hardware.data, value);
}

int CSimulatedPort::ReadControl(std::uint8_t& value) {
  std::lock_guard<std::mutex> lock(mutex);
  return Read(state.hardware.control, value);
}

int CSimulatedPort::ReadStatus(std::uint8_t& value) {
  std::lock_guard<std::mutex> lock(mutex);
  // The hook runs before Settle, so an output it changes reaches its wired input in this same
  // read. The read is counted even when Read then refuses it.
  BeforeStatusRead(state);
  Settle();
  ++state.statusReads;
  return Read(state.hardware.status, value);
}

int CSimulatedPort::WriteData(std::uint8_t value) {
  return Write("data", &PortRegisters::data, value);
}

int CSimulatedPort::WriteControl(std::uint8_t value) {
  return Write("control", &PortRegisters::control, value);
}

int CSimulatedPort::SetDataPinsAsInputs(bool inputs) {
  std::lock_guard<std::mutex> lock(mutex);
  if (const int error = Refusal(Access::Write)) return error;
  state.dataPinsAreInputs = inputs;
  Settle();
  Wrote(inputs ? "data pins in" : "data pins out");
  return 0;
}

// A data pin turned into an input shows what outside drives on it, and so
// does the wire from it.
void CSimulatedPort::Settle() {
  // Levels are taken from this copy, so the latch in state.hardware keeps its byte while the data
  // pins are inputs and shows again when they turn back. Both ends of a wire must be numbers
  // PinNumbered knows, since its result is dereferenced.
  PortRegisters pins = state.hardware;
  if (state.dataPinsAreInputs) pins.data = state.dataPinLevels;
  for (const PinConnection& wire : wiring) {
    const bool high = PinLevel(*PinNumbered(wire.output), pins);
    state.hardware = WithPinLevel(*PinNumbered(wire.input), state.hardware, high);
  }
}

int CSimulatedPort::Read(std::uint8_t reg, std::uint8_t& value) const {
  // On refusal the caller's value stays untouched.
  if (const int error = Refusal(Access::Read)) return error;
  value = reg;
  return 0;
}

int CSimulatedPort::Write(const char* what, std::uint8_t PortRegisters::*reg, std::uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (const int error = Refusal(Access::Write)) return error;
  state.hardware.*reg = value;
  Settle();
  char line[32];
  std::snprintf(line, sizeof line, "%s 0x%02X", what, value);
  Wrote(line);
  return 0;
}
