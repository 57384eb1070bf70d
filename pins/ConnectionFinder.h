// Which outputs reach which inputs: each of the 12 output pins is set in turn
// to each level while the 5 status pins are read, and an input that follows
// an output is connected to it. The map is compared with a common loopback
// plug. The finder toggles every output of the port, so the caller asks the
// user first; it puts every output back as it found it.
#pragma once

#include <string>
#include <vector>

#include "pins/ParallelPort.h"

struct PinConnection {
  int output;  // pin number
  int input;
};

inline bool operator==(const PinConnection& a, const PinConnection& b) {
  return a.output == b.output && a.input == b.input;
}

// The loopback plug of the Norton and PassMark diagnostics (pinouts.ru,
// "Parallel port loopback"): D0..D4 to ERROR, SELECT, PAPER-OUT, ACK and BUSY.
// The same five wires carry the data in the Linux kernel's PLIP cable
// (Documentation/networking/plip).
const std::vector<PinConnection>& LoopbackPlugWiring();

struct WireVerdict {
  PinConnection wire;
  bool passes;  // the map has this connection
};

struct FinderOutcome {
  std::vector<PinConnection> connections;  // in output, then input order
  // The plug's wires, each passing or failing, then the connections the plug
  // does not have.
  std::vector<WireVerdict> plug;
  std::vector<PinConnection> extra;
  int error = 0;  // the port failed: errno; the outputs were still put back
};

// Runs the finder on an open port; leaves the data and control registers as
// it found them.
FinderOutcome FindConnections(CParallelPort& port);

// "pin 2 D0 → pin 15 ERROR"
std::string DescribeConnection(const PinConnection& connection);
// The map in one line each, or that no output reaches an input; then the
// plug's verdict pin by pin.
std::vector<std::string> DescribeFinder(const FinderOutcome& outcome);
