/*
 * Presents the hardware ports and a demo port as one port, told apart by name. Open picks the one
 * the name belongs to, and reads, writes and the data pins' direction then go to it until Close.
 * With nothing open they return EBADF.
 */
#include "pins/PortsWithDemo.h"

#include <cerrno>
#include <utility>

CPortsWithDemo::CPortsWithDemo(std::unique_ptr<CParallelPort> hardware)
    : hardware(std::move(hardware)) {}

std::vector<std::string> CPortsWithDemo::PortNames() const {
  std::vector<std::string> names = hardware->PortNames();
  names.push_back(CDemoPort::Name);
  return names;
}

std::string CPortsWithDemo::DevicePath(const std::string& name) const {
  return Named(name).DevicePath(name);
}

int CPortsWithDemo::Open(const std::string& name) {
  // The old port goes first, so a failed open leaves none open, not the previous one.
  Close();
  CParallelPort& chosen = Named(name);
  if (const int error = chosen.Open(name)) return error;
  open = &chosen;
  return 0;
}

void CPortsWithDemo::Close() {
  if (open) open->Close();
  open = nullptr;
}

int CPortsWithDemo::ReadData(std::uint8_t& value) { return open ? open->ReadData(value) : EBADF; }
int CPortsWithDemo::WriteData(std::uint8_t value) { return open ? open->WriteData(value) : EBADF; }
int CPortsWithDemo::ReadControl(std::uint8_t& value) {
  return open ? open->ReadControl(value) : EBADF;
}
int CPortsWithDemo::WriteControl(std::uint8_t value) {
  return open ? open->WriteControl(value) : EBADF;
}
int CPortsWithDemo::ReadStatus(std::uint8_t& value) {
  return open ? open->ReadStatus(value) : EBADF;
}
int CPortsWithDemo::SetDataPinsAsInputs(bool inputs) {
  return open ? open->SetDataPinsAsInputs(inputs) : EBADF;
}

CParallelPort& CPortsWithDemo::Named(const std::string& name) {
  // Casting const away is sound here, as this overload runs only on a non-const object.
  return const_cast<CParallelPort&>(std::as_const(*this).Named(name));
}

const CParallelPort& CPortsWithDemo::Named(const std::string& name) const {
  // Every name but the demo's goes to the hardware, even an unknown one.
  return name == CDemoPort::Name ? static_cast<const CParallelPort&>(demo) : *hardware;
}
