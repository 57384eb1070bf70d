// Fuzzes the INI code as fuzz_ini does, over real files with their flushes:
// slower, and the one that reaches the file layer itself.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "fuzz/IniChecks.h"
#include "tests/support/TempFolder.h"

namespace {

std::string folder;

void PutFile(const std::string& bytes) { WriteWholeFile(path, bytes); }
std::string FileBytes() { return ReadWholeFile(path); }

void RemoveFolder() { std::filesystem::remove_all(folder); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetScreenSizeForTests(kScreenWidth, kScreenHeight);
  // A memory file system keeps the flushes of each write cheap.
  std::string pattern =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pinlatch-fuzz-XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "temporary folder");
  folder = pattern;
  path = folder + "/fuzz.ini";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckInput(data, size);
  return 0;
}
