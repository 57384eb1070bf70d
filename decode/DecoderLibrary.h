// sigrok's protocol decoder library (libsigrokdecode 0.5, Debian package
// libsigrokdecode4), loaded when decoding is first wanted, never at start:
// it embeds Python and reads about a hundred decoders written in it, which
// costs about 2 s and 20 MB. The program links neither; where the library is
// missing, loading says how to install it and everything else goes on.
//
// The library may be initialised once per process and has process-wide
// state (its decoder list, its sessions, its log), so this is the one owner
// of it: Load gives the same copy to every caller and it stays loaded until
// the process ends.
#pragma once

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decode/DecoderInfo.h"

struct SrdApi;

class CDecoderLibrary {
 public:
  static constexpr char DefaultPath[] = "libsigrokdecode.so.4";
  static constexpr char InstallHint[] =
      "Install sigrok's decoders: sudo apt install libsigrokdecode4";

  // The library at path (a file name is looked up as the system looks up
  // libraries), loaded and started on the calling thread by the first call
  // that opens it (call it off the GUI thread: about 2 s); later calls that
  // name the same library get the same copy at once. Null when the library
  // cannot be used: error is then the install hint on one line and the
  // reason on the next. A library that could not be opened may be tried
  // again (after installing it); one that opened but failed to start stays
  // failed, as it can start only once per process.
  static CDecoderLibrary* Load(std::string& error, const std::string& path = DefaultPath);

  CDecoderLibrary(const CDecoderLibrary&) = delete;
  CDecoderLibrary& operator=(const CDecoderLibrary&) = delete;

  // Every decoder the library found, by id.
  const std::vector<DecoderInfo>& Decoders() const { return decoders; }
  const DecoderInfo* Find(const std::string& id) const;
  // "0.5.3"
  const std::string& Version() const { return version; }

  // For decoding sessions (decode/): the library's functions.
  const SrdApi& Api() const { return *api; }
  // One session runs at a time in the process: the library keeps its
  // sessions in a global list without a lock, its log is process-wide, and
  // its Python runs one thread at a time anyway. Waits for the turn, looking
  // at cancelled every 20 ms; false when cancelled first.
  bool TakeTurn(const std::atomic<bool>& cancelled);
  // Ends the turn and gives what the library logged as errors during it
  // (Python exceptions with their tracebacks), at most a few KiB.
  std::string EndTurn();

 private:
  CDecoderLibrary(void* handle, std::unique_ptr<SrdApi> api);
  ~CDecoderLibrary();
  // Starts the library: Python, then every decoder. Empty or why it failed.
  std::string Start();
  void ReadDecoders();
  std::string TakeLogged();
  static int Log(void* library, int level, const char* format, va_list arguments);

  void* handle;  // dlopen's
  std::unique_ptr<SrdApi> api;
  bool started = false;
  std::string failure;
  std::vector<DecoderInfo> decoders;
  std::string version;

  std::timed_mutex turn;
  std::mutex logMutex;
  std::string loggedErrors;
};
