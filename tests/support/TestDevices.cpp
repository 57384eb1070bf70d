#include "tests/support/TestDevices.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/posix/Devices.h"

namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TempDeviceFolder::TempDeviceFolder() { SetDeviceFolderForTests(folder.Path().c_str()); }

TempDeviceFolder::~TempDeviceFolder() { SetDeviceFolderForTests(nullptr); }

std::string TempDeviceFolder::PathOf(const std::string& name) const { return folder / name; }

void TempDeviceFolder::AddFile(const std::string& name, const std::string& contents) {
  WriteWholeFile(PathOf(name), contents);
}

void TempDeviceFolder::AddLink(const std::string& name, const std::string& target) {
  std::filesystem::create_symlink(target, PathOf(name));
}

bool TempDeviceFolder::Has(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name)));
}

std::string TempDeviceFolder::ContentsOf(const std::string& name) const {
  return ReadWholeFile(PathOf(name));
}

PseudoTerminal::PseudoTerminal() {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) ThrowSystemError("posix_openpt");
  slavePath = ptsname(master);
  // Held open for the whole test, so the master never sees a hang-up between
  // handles; non-blocking so FillUntilFull can tell when the device is full.
  slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) ThrowSystemError("open slave");
  termios mode;
  if (tcgetattr(slave, &mode) != 0) ThrowSystemError("tcgetattr");
  cfmakeraw(&mode);
  if (tcsetattr(slave, TCSANOW, &mode) != 0) ThrowSystemError("tcsetattr");
}

PseudoTerminal::~PseudoTerminal() {
  close(slave);
  close(master);
}

std::string PseudoTerminal::ReadSome(size_t limit) {
  pollfd request{master, POLLIN, 0};
  if (poll(&request, 1, 2000) <= 0) return "";
  std::string bytes(limit, '\0');
  const ssize_t got = read(master, &bytes[0], limit);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

std::string PseudoTerminal::Read(size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::string more = ReadSome(count - bytes.size());
    if (more.empty()) break;
    bytes += more;
  }
  return bytes;
}

bool PseudoTerminal::DrainUntil(char marker) {
  for (;;) {
    const std::string bytes = ReadSome();
    if (bytes.empty()) return false;
    if (bytes.find(marker) != std::string::npos) return true;
  }
}

void PseudoTerminal::FillUntilFull() {
  // The terminal moves bytes between its buffers in the background, so room
  // can reappear just after a refusal, and a buffer that refuses a block may
  // still have a few bytes free: stop only when a later round takes not even
  // a single byte.
  const std::string block(4096, 'f');
  for (bool tookSome = true; tookSome;) {
    tookSome = false;
    for (size_t size : {block.size(), size_t{1}}) {
      while (write(slave, block.data(), size) > 0) tookSome = true;
      if (errno != EAGAIN) ThrowSystemError("filling the terminal");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Fifo::Fifo(const std::string& path) : path(path) {
  if (mkfifo(path.c_str(), 0600) != 0) ThrowSystemError("mkfifo");
  reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) ThrowSystemError("open FIFO for reading");
}

Fifo::~Fifo() { CloseReader(); }

void Fifo::FillUntilFull() {
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) ThrowSystemError("open FIFO for writing");
  // Writes up to the pipe's atomic size go in whole or not at all, so a
  // refused single byte means no room is left.
  const std::string block(4096, 'f');
  for (size_t size : {block.size(), size_t{1}}) {
    while (write(writer, block.data(), size) > 0) {
    }
    if (errno != EAGAIN) break;
  }
  const int error = errno;
  close(writer);
  errno = error;
  if (error != EAGAIN) ThrowSystemError("filling the FIFO");
}

void Fifo::Drain() {
  char buffer[4096];
  while (read(reader, buffer, sizeof buffer) > 0) {
  }
}

void Fifo::CloseReader() {
  if (reader >= 0) close(reader);
  reader = -1;
}

MessageLanguage::MessageLanguage(const std::string& language)
    : savedLocale(setlocale(LC_MESSAGES, nullptr)), hadLanguage(getenv("LANGUAGE") != nullptr) {
  if (hadLanguage) savedLanguage = getenv("LANGUAGE");
  if (language.empty()) {
    unsetenv("LANGUAGE");
    ready = setlocale(LC_MESSAGES, "C") != nullptr;
    return;
  }
  // The catalogue is chosen by LANGUAGE under any locale but "C"; setting the
  // locale again makes the C library forget the texts it translated before.
  setenv("LANGUAGE", language.c_str(), 1);
  ready = setlocale(LC_MESSAGES, "C.UTF-8") != nullptr &&
          std::filesystem::exists("/usr/share/locale/" + language + "/LC_MESSAGES/libc.mo");
}

MessageLanguage::~MessageLanguage() {
  if (hadLanguage)
    setenv("LANGUAGE", savedLanguage.c_str(), 1);
  else
    unsetenv("LANGUAGE");
  setlocale(LC_MESSAGES, savedLocale.c_str());
}
