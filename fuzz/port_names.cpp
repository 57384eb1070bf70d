// Whatever text arrives as a port name, CreateFileA opens a device only for
// "LPT1".."LPT9" in some mix of cases, and then exactly lp0..lp8 of the device
// folder; every other text fails as not found, however much it looks like a
// path or a device. The folder holds lp0..lp9 and decoys, so a name that
// slipped through would open something and be caught.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/posix/Devices.h"
#include "platform/win32.h"

namespace {

// A temporary device folder in use for the whole run, removed at exit.
class DeviceFolder {
 public:
  DeviceFolder()
      : path((std::filesystem::temp_directory_path() / "pinlatch-fuzz-XXXXXX").string()) {
    if (!mkdtemp(&path[0])) std::abort();
    for (const char* name : {"lp0", "lp1", "lp2", "lp3", "lp4", "lp5", "lp6", "lp7", "lp8", "lp9",
                             "lp10", "lp", "LPT1", "lpt1", "COM1", "PRN"})
      std::ofstream(path + "/" + name);
    SetDeviceFolderForTests(path.c_str());
  }
  ~DeviceFolder() { std::filesystem::remove_all(path); }

  std::string path;
};

// Every accepted name, spelt out case by case, with the device it opens.
std::map<std::string, int> PortNames() {
  std::map<std::string, int> names;
  for (int variant = 0; variant < 8; ++variant)
    for (int digit = 1; digit <= 9; ++digit) {
      std::string name = "lpt" + std::to_string(digit);
      for (int letter = 0; letter < 3; ++letter)
        if (variant & (1 << letter)) name[letter] = static_cast<char>(std::toupper(name[letter]));
      names[name] = digit - 1;
    }
  return names;
}

off_t SizeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const DeviceFolder folder;
  static const std::map<std::string, int> portNames = PortNames();

  const std::string name(reinterpret_cast<const char*>(data), size);
  const auto port = portNames.find(name.c_str());
  const HANDLE handle =
      CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == portNames.end()) {
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ENOENT) std::abort();
    return 0;
  }
  if (handle == INVALID_HANDLE_VALUE) std::abort();
  const std::string device = folder.path + "/lp" + std::to_string(port->second);
  std::filesystem::resize_file(device, 0);
  const char byte = 'x';
  if (!WriteFile(handle, &byte, 1, nullptr, nullptr) || SizeOf(device) != 1) std::abort();
  CloseHandle(handle);
  return 0;
}
