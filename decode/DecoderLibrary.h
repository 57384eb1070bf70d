// sigrok's protocol decoder library (libsigrokdecode 0.5, Debian package
// libsigrokdecode4), loaded when decoding is first wanted, never at start:
// it embeds Python and reads about a hundred decoders written in it, which
// costs about 2 s and 20 MB. The program links neither; where the library is
// missing, loading says how to install it and everything else goes on.
//
// Neither a damaged library nor a Python that cannot start may end the
// program (its settings and log would be lost): a library file the process
// has not loaded is first loaded, and its Python started, by a probe in a
// process of its own, since a file cut short ends the process that maps it
// with SIGBUS inside dlopen, which nothing in the process can catch; and in
// the process Python is started through its configuration API, whose status
// says why it failed, before the library's srd_init would call
// Py_InitializeEx, which ends the process instead. srd_init then finds
// Python running and goes on (libsigrokdecode 0.5.3 with Python 3.11); the
// library's own module is added to Python's built-in ones before the start,
// as srd_init would too late.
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
#include "decode/LibraryProbe.h"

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
  // A file the process has not loaded is first loaded by the probe (see
  // LibraryProbe.h), and loaded here only once the probe succeeded.
  static CDecoderLibrary* Load(std::string& error, const std::string& path = DefaultPath,
                               const std::string& probe = DecoderProbePath());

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
  // Probes, opens and starts the library at path as the one of the process;
  // empty, or why it could not be opened (then there is none).
  static std::string Open(const std::string& path, const std::string& probe);
  // Empty when path is the library in use, else why not.
  std::string Compare(const std::string& path) const;
  // Starts the library: Python, then every decoder. Empty or why it failed.
  std::string Start(const std::string& path);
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
