// The ppdev port unit outside the kernel: which names it lists, and how it
// fails on devices that are missing or are no parallel port. The real driver
// is met in the virtual-machine tests.
#include <gtest/gtest.h>

#include <cerrno>

#include "pins/ParallelPort.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(PpdevPort, ListsOnlyParportDevicesInNumberOrder) {
  TempFolder folder;
  for (const char* name : {"parport10", "parport2", "parport0", "lp0", "parport", "parportx",
                           "parport1.bak", "xparport3"})
    WriteWholeFile(folder / name, "");
  CPpdevPort port(folder.Path());
  EXPECT_EQ(port.PortNames(), (std::vector<std::string>{"parport0", "parport2", "parport10"}));
  EXPECT_TRUE(CPpdevPort(folder / "missing").PortNames().empty());
}

TEST(PpdevPort, OpenFailsWithTheSystemsErrorAndLeavesNothingOpen) {
  TempFolder folder;
  WriteWholeFile(folder / "parport1", "not a device");
  const std::pair<const char*, int> cases[] = {
      {"parport0", ENOENT},  // no such device
      {"parport1", ENOTTY},  // a file, which knows no port requests
      {"../parport1", ENOENT},
      {"lp0", ENOENT},  // never a path outside the port names
  };
  for (const auto& [name, error] : cases) {
    CPpdevPort port(folder.Path());
    EXPECT_EQ(port.Open(name), error) << name;
    EXPECT_FALSE(port.IsOpen()) << name;
    std::uint8_t value = 0;
    EXPECT_EQ(port.ReadStatus(value), EBADF) << name;
    EXPECT_EQ(port.WriteData(0x81), EBADF) << name;
  }
}

}  // namespace
