// Stand-ins for port devices: a fresh temporary device folder, a pseudo-
// terminal whose other side shows every byte written, and a scope that fixes
// the language of the system's messages.
#pragma once

#include <string>

#include "tests/support/TempFolder.h"

// A temporary folder that the device calls use instead of "/dev" while this
// object lives; removed with its contents afterwards.
class TempDeviceFolder {
 public:
  TempDeviceFolder();
  ~TempDeviceFolder();
  TempDeviceFolder(const TempDeviceFolder&) = delete;
  TempDeviceFolder& operator=(const TempDeviceFolder&) = delete;

  std::string PathOf(const std::string& name) const;
  void AddFile(const std::string& name, const std::string& contents = "");
  void AddLink(const std::string& name, const std::string& target);
  bool Has(const std::string& name) const;
  std::string ContentsOf(const std::string& name) const;

 private:
  TempFolder folder;
};

// A pseudo-terminal in raw mode: its slave side is the device, its master side
// receives exactly the bytes written to the device.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& SlavePath() const { return slavePath; }
  int MasterFd() const { return master; }

  // Reads up to count bytes from the master side, waiting at most 2 s for
  // each; fewer bytes come back only when that wait runs out.
  std::string Read(size_t count);
  // Whatever one read of the master side gives, waiting at most 2 s for it.
  std::string ReadSome(size_t limit = 65536);
  // Reads until marker arrives; false when 2 s pass with nothing to read.
  bool DrainUntil(char marker);
  // Writes through a descriptor of its own until the device takes no more.
  void FillUntilFull();

 private:
  int master = -1;
  int slave = -1;
  std::string slavePath;
};

// A FIFO as the device: the test holds its reading end, without which a
// writer could not open it.
class Fifo {
 public:
  explicit Fifo(const std::string& path);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // Writes through a descriptor of its own until the FIFO takes no more.
  void FillUntilFull();
  // Reads all the FIFO holds, so a writer that waits for room can go on.
  void Drain();
  // Closes the reading end: every write fails as a broken pipe from then on.
  void CloseReader();

 private:
  std::string path;
  int reader = -1;
};

// Sets the language of the C library's messages for the lifetime of the
// object: language "" gives its untranslated texts, "de" the German ones.
// Ready() is false when that language cannot be had on this machine.
class MessageLanguage {
 public:
  explicit MessageLanguage(const std::string& language);
  ~MessageLanguage();
  MessageLanguage(const MessageLanguage&) = delete;
  MessageLanguage& operator=(const MessageLanguage&) = delete;

  bool Ready() const { return ready; }

 private:
  std::string savedLocale;
  std::string savedLanguage;
  bool hadLanguage;
  bool ready;
};
