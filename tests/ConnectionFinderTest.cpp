// The connection finder against scripted wirings on the test double: the map
// it finds, its verdict on the loopback plug, and the outputs put back.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "pins/ConnectionFinder.h"
#include "tests/support/TestParallelPort.h"

// How GoogleTest shows a connection in a failure.
void PrintTo(const PinConnection& c, std::ostream* out) { *out << c.output << "->" << c.input; }

namespace {

// Wires from outputs to inputs, as the status register reads them: an input
// with wires is high only while all its outputs are (open-collector lines
// pulled up: a wired AND); an input with none floats high.
void Wire(TestParallelPort& port, std::vector<PinConnection> wires) {
  // The wires are captured by value because the script runs during later reads of the port, after
  // this function's parameter is gone.
  port.SetStatusScript([wires](TestParallelPort::State& p) {
    std::map<int, bool> levels;
    for (const PinConnection& wire : wires) {
      const bool high = PinLevel(*PinNumbered(wire.output), p.hardware);
      // emplace leaves an existing entry as it is, so the first wire sets the input's level and
      // each further one is ANDed in: with pin 1 high and pin 2 low, both wired to 15, pin 15
      // reads low.
      auto [entry, added] = levels.emplace(wire.input, high);
      if (!added) entry->second = entry->second && high;
    }
    // Every input is set anew from the outputs as they stand, so no level lingers from an earlier
    // read. Outputs are skipped, as they hold what was written to the port.
    for (const Pin& pin : SignalPins()) {
      if (pin.IsOutput()) continue;
      const auto level = levels.find(pin.number);
      p.hardware = WithPinLevel(pin, p.hardware, level == levels.end() || level->second);
    }
  });
}

std::vector<bool> Verdicts(const FinderOutcome& outcome) {
  std::vector<bool> passes;
  for (const WireVerdict& verdict : outcome.plug) passes.push_back(verdict.passes);
  return passes;
}

// The found and extra lists are compared in order, by rising output pin, whatever the order of the
// wires: the CheckIt case wires 14 last, yet finds it before 16.
struct WiringCase {
  const char* name;
  std::vector<PinConnection> wires;
  std::vector<PinConnection> found;
  std::vector<bool> plugPasses;  // D0..D4 to ERROR, SELECT, PAPER-OUT, ACK, BUSY
  std::vector<PinConnection> extra;
};

// Two outputs on one input are the hard case: while D0 is low, ERROR stays low whatever STROBE
// does, so each wire shows only when the other output is high. There D0 passes as the plug's own
// wire and STROBE's is extra.
TEST(ConnectionFinder, MapsScriptedWiringsAndJudgesThemAgainstTheLoopbackPlug) {
  const std::vector<PinConnection> plug = LoopbackPlugWiring();
  const WiringCase cases[] = {
      {"the plug", plug, {{2, 15}, {3, 13}, {4, 12}, {5, 10}, {6, 11}}, {1, 1, 1, 1, 1}, {}},
      {"D2 to PAPER-OUT broken",
       {{2, 15}, {3, 13}, {5, 10}, {6, 11}},
       {{2, 15}, {3, 13}, {5, 10}, {6, 11}},
       {1, 1, 0, 1, 1},
       {}},
      {"nothing attached", {}, {}, {0, 0, 0, 0, 0}, {}},
      {"STROBE and D0 both to ERROR",
       {{1, 15}, {2, 15}},
       {{1, 15}, {2, 15}},
       {1, 0, 0, 0, 0},
       {{1, 15}}},
      {"the CheckIt plug, with control lines",
       {{1, 13}, {2, 15}, {16, 10}, {17, 11}, {14, 12}},
       {{1, 13}, {2, 15}, {14, 12}, {16, 10}, {17, 11}},
       {1, 0, 0, 0, 0},
       {{1, 13}, {14, 12}, {16, 10}, {17, 11}}},
  };
  for (const WiringCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestParallelPort port;
    // Mixed bits in both output registers, so that putting them back can be told from leaving them
    // all clear or all set.
    port.SetHardware({0xA5, 0x0D, 0});
    Wire(port, c.wires);
    const FinderOutcome outcome = FindConnections(port);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.connections, c.found);
    std::vector<bool> passes(c.plugPasses.begin(), c.plugPasses.end());
    EXPECT_EQ(Verdicts(outcome), passes);
    EXPECT_EQ(outcome.extra, c.extra);
    EXPECT_EQ(port.Hardware().data, 0xA5) << "data put back";
    EXPECT_EQ(port.Hardware().control, 0x0D) << "control put back";
  }
}

TEST(ConnectionFinder, DescribesTheMapOrThatNothingConnects) {
  TestParallelPort port;
  // One wire of the plug and one foreign to it. BUSY is reached, but from D5 and not D4, so the
  // plug's wire to BUSY fails and the one found is listed as not in the plug.
  Wire(port, {{2, 15}, {7, 11}});
  EXPECT_EQ(DescribeFinder(FindConnections(port)),
            (std::vector<std::string>{"pin 2 D0 → pin 15 ERROR", "pin 7 D5 → pin 11 BUSY",
                                      "loopback plug pin 2 D0 → pin 15 ERROR: passes",
                                      "loopback plug pin 3 D1 → pin 13 SELECT: fails",
                                      "loopback plug pin 4 D2 → pin 12 PAPER-OUT: fails",
                                      "loopback plug pin 5 D3 → pin 10 ACK: fails",
                                      "loopback plug pin 6 D4 → pin 11 BUSY: fails",
                                      "not in the loopback plug: pin 7 D5 → pin 11 BUSY"}));
  // Replaces the earlier script, so all inputs now float high and no output moves one.
  Wire(port, {});
  EXPECT_EQ(DescribeFinder(FindConnections(port)).front(), "no output reaches an input");
}

TEST(ConnectionFinder, AFailingPortGivesItsErrorAndNoMap) {
  TestParallelPort port;
  port.SetReadError(EIO);
  const FinderOutcome outcome = FindConnections(port);
  EXPECT_EQ(outcome.error, EIO);
  EXPECT_TRUE(outcome.connections.empty());
  // Holds only if the finder reads the port before its first write and stops when that read fails.
  EXPECT_TRUE(port.Writes().empty()) << "nothing toggled when the port cannot be read";
}

}  // namespace
