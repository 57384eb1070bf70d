// The ports the Pins window offers: the machine's own, then the demo port.
// Each call goes to the one opened, chosen by its name; the demo's name,
// "demo", is never that of a port of the ppdev driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pins/DemoPort.h"
#include "pins/ParallelPort.h"

class CPortsWithDemo : public CParallelPort {
 public:
  explicit CPortsWithDemo(std::unique_ptr<CParallelPort> hardware);

  std::vector<std::string> PortNames() const override;
  std::string DevicePath(const std::string& name) const override;
  int Open(const std::string& name) override;
  void Close() override;
  bool IsOpen() const override { return open && open->IsOpen(); }

  int ReadData(std::uint8_t& value) override;
  int WriteData(std::uint8_t value) override;
  int ReadControl(std::uint8_t& value) override;
  int WriteControl(std::uint8_t value) override;
  int ReadStatus(std::uint8_t& value) override;
  int SetDataPinsAsInputs(bool inputs) override;

 private:
  CParallelPort& Named(const std::string& name);
  const CParallelPort& Named(const std::string& name) const;

  std::unique_ptr<CParallelPort> hardware;
  CDemoPort demo;
  CParallelPort* open = nullptr;
};
