// Feeds arbitrary bytes, as the content of a file, to the version-information
// calls, and checks what they hand out whenever they claim success.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32.h"

namespace {

// One in-memory file for the whole run, rewritten for each input.
struct MemoryFile {
  MemoryFile() : fd(memfd_create("version-input", MFD_CLOEXEC)) {
    if (fd < 0) std::abort();
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  }
  void Fill(const std::uint8_t* data, std::size_t size) const {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
      std::abort();
  }
  int fd;
  char path[64];
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile file;
  file.Fill(data, size);

  DWORD handle = 1;
  const DWORD blockSize = GetFileVersionInfoSizeA(file.path, &handle);
  Check(handle == 0);
  if (blockSize == 0) return 0;

  std::vector<char> block(blockSize);
  Check(!GetFileVersionInfoA(file.path, 0, blockSize - 1, block.data()));
  Check(GetFileVersionInfoA(file.path, 0, blockSize, block.data()));
  LPVOID fixed = nullptr;
  UINT fixedSize = 0;
  Check(VerQueryValueA(block.data(), "\\", &fixed, &fixedSize));
  const char* at = static_cast<const char*>(fixed);
  Check(fixedSize == sizeof(VS_FIXEDFILEINFO) && at >= block.data() &&
        at + fixedSize <= block.data() + block.size());
  Check(static_cast<const VS_FIXEDFILEINFO*>(fixed)->dwSignature == VS_FFI_SIGNATURE);
  Check(!VerQueryValueA(block.data(), "\\StringFileInfo", &fixed, &fixedSize));
  return 0;
}
