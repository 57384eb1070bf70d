#include "pins/ConnectionFinder.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "pins/Pins.h"

namespace {

// A wire and the inputs behind it settle within microseconds; a long cable
// with its capacitance gets a generous margin.
constexpr std::chrono::microseconds SettleTime{100};

std::vector<const Pin*> PinsWhere(bool outputs) {
  std::vector<const Pin*> found;
  for (const Pin& pin : SignalPins())
    if (pin.IsOutput() == outputs) found.push_back(&pin);
  return found;
}

// Every output at one level, as registers.
PortRegisters AllOutputsAt(bool high) {
  PortRegisters registers;
  for (const Pin* pin : PinsWhere(true)) registers = WithPinLevel(*pin, registers, high);
  return registers;
}

class CFinder {
 public:
  explicit CFinder(CParallelPort& port) : port(port) {}

  // The inputs that follow output to both its levels, with the other outputs
  // all low or all high: with both, two outputs wired to one input are each
  // found whether the wire acts as an AND or an OR of them.
  std::vector<int> InputsFollowing(const Pin& output) {
    std::vector<int> inputs;
    for (bool othersHigh : {false, true}) {
      const PortRegisters base = AllOutputsAt(othersHigh);
      PortRegisters low, high;
      if (!Apply(WithPinLevel(output, base, false), low) ||
          !Apply(WithPinLevel(output, base, true), high))
        return inputs;
      for (const Pin* input : PinsWhere(false))
        if (!PinLevel(*input, low) && PinLevel(*input, high)) inputs.push_back(input->number);
    }
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    return inputs;
  }

  int error = 0;

 private:
  // Writes the outputs, waits for the inputs to settle and reads them.
  bool Apply(const PortRegisters& outputs, PortRegisters& read) {
    if (!error) error = port.WriteData(outputs.data);
    if (!error) error = port.WriteControl(outputs.control);
    std::this_thread::sleep_for(SettleTime);
    if (!error) error = port.ReadStatus(read.status);
    return error == 0;
  }

  CParallelPort& port;
};

void JudgeAgainstPlug(FinderOutcome& outcome) {
  const auto& found = outcome.connections;
  for (const PinConnection& wire : LoopbackPlugWiring())
    outcome.plug.push_back({wire, std::find(found.begin(), found.end(), wire) != found.end()});
  const auto& plug = LoopbackPlugWiring();
  for (const PinConnection& connection : found)
    if (std::find(plug.begin(), plug.end(), connection) == plug.end())
      outcome.extra.push_back(connection);
}

}  // namespace

const std::vector<PinConnection>& LoopbackPlugWiring() {
  static const std::vector<PinConnection> wires{{2, 15}, {3, 13}, {4, 12}, {5, 10}, {6, 11}};
  return wires;
}

FinderOutcome FindConnections(CParallelPort& port) {
  FinderOutcome outcome;
  PortRegisters original;
  outcome.error = port.ReadData(original.data);
  if (!outcome.error) outcome.error = port.ReadControl(original.control);
  if (outcome.error) return outcome;
  CFinder finder(port);
  for (const Pin* output : PinsWhere(true))
    for (int input : finder.InputsFollowing(*output))
      outcome.connections.push_back({output->number, input});
  const int restoreData = port.WriteData(original.data);
  const int restoreControl = port.WriteControl(original.control);
  outcome.error = finder.error ? finder.error : restoreData ? restoreData : restoreControl;
  if (!outcome.error) JudgeAgainstPlug(outcome);
  return outcome;
}

std::string DescribeConnection(const PinConnection& connection) {
  return PinText(*PinNumbered(connection.output)) + " \u2192 " +
         PinText(*PinNumbered(connection.input));
}

std::vector<std::string> DescribeFinder(const FinderOutcome& outcome) {
  std::vector<std::string> lines;
  if (outcome.error) return lines;
  for (const PinConnection& connection : outcome.connections)
    lines.push_back(DescribeConnection(connection));
  if (outcome.connections.empty()) lines.push_back("no output reaches an input");
  for (const WireVerdict& verdict : outcome.plug)
    lines.push_back("loopback plug " + DescribeConnection(verdict.wire) +
                    (verdict.passes ? ": passes" : ": fails"));
  for (const PinConnection& extra : outcome.extra)
    lines.push_back("not in the loopback plug: " + DescribeConnection(extra));
  return lines;
}
