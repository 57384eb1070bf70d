// A parallel port driven pin by pin: its data, control and status registers
// read and written directly, with no strobe and no handshake. CPpdevPort does
// it through the kernel's ppdev driver (/dev/parportN); the Pins window sees
// only CParallelPort, so its tests can put a double in its place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pins/Pins.h"

class CParallelPort {
 public:
  virtual ~CParallelPort() = default;

  // The ports present, "parport0".."parportN", in number order.
  virtual std::vector<std::string> PortNames() const = 0;
  // The device file of the named port, for the user to look at.
  virtual std::string DevicePath(const std::string& name) const = 0;

  // Opens the named port and claims it for this program until Close. Writes
  // nothing to the port. Returns 0 or an errno value; EBUSY when another
  // program or driver held the port for longer than ClaimTimeLimit.
  virtual int Open(const std::string& name) = 0;
  // Releases and closes the open port; does nothing when none is open.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Each returns 0 or an errno value.
  virtual int ReadData(std::uint8_t& value) = 0;
  virtual int WriteData(std::uint8_t value) = 0;
  virtual int ReadControl(std::uint8_t& value) = 0;
  virtual int WriteControl(std::uint8_t value) = 0;
  virtual int ReadStatus(std::uint8_t& value) = 0;

  // Turns the data pins into inputs (true) or back into outputs (false). While
  // they are inputs, ReadData gives the levels something outside puts on them
  // and WriteData only loads the port's latch. Ports in plain SPP mode may
  // ignore it: then ReadData still gives the latch.
  virtual int SetDataPinsAsInputs(bool inputs) = 0;
};

// Reads all three registers of an open port; 0 or the errno value.
int ReadRegisters(CParallelPort& port, PortRegisters& registers);

// How long Open waits for a port that someone else holds.
constexpr std::chrono::milliseconds ClaimTimeLimit{1000};

// A port of the ppdev driver. The kernel lets several drivers share a port
// and hands it to one at a time, so Open claims it without asking for
// exclusive use: that would be refused whenever the printer driver (lp) is
// loaded, as it is on most machines.
class CPpdevPort : public CParallelPort {
 public:
  // Devices are looked for in deviceFolder; tests give a folder of their own.
  explicit CPpdevPort(std::string deviceFolder = "/dev");
  ~CPpdevPort() override;
  CPpdevPort(const CPpdevPort&) = delete;
  CPpdevPort& operator=(const CPpdevPort&) = delete;

  std::vector<std::string> PortNames() const override;
  std::string DevicePath(const std::string& name) const override { return folder + "/" + name; }
  int Open(const std::string& name) override;
  void Close() override;
  bool IsOpen() const override { return fd >= 0; }

  int ReadData(std::uint8_t& value) override;
  int WriteData(std::uint8_t value) override;
  int ReadControl(std::uint8_t& value) override;
  int WriteControl(std::uint8_t value) override;
  int ReadStatus(std::uint8_t& value) override;
  int SetDataPinsAsInputs(bool inputs) override;

 private:
  // One register ioctl on the open port; 0 or the errno value.
  int Call(unsigned long request, std::uint8_t* value);

  std::string folder;
  int fd = -1;
};
