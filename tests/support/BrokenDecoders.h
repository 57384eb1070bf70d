// What the decoder library's tests break: the library file cut short, and
// Python's home pointing nowhere.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/support/TempFolder.h"

inline const std::string SystemDecoderLibrary = "/usr/lib/x86_64-linux-gnu/libsigrokdecode.so.4";

// Loading it maps pages beyond the file's end: SIGBUS in whatever process
// loads it.
constexpr std::size_t CutShortSize = 40'009;

// A copy of the system's decoder library cut short, in folder.
inline std::string CutShortLibrary(const TempFolder& folder) {
  const std::string path = folder / "libsigrokdecode.so.4";
  WriteWholeFile(path, ReadWholeFile(SystemDecoderLibrary).substr(0, CutShortSize));
  return path;
}

// The library can start only once per process: a test that wants to see it
// fail to start needs a process where nothing loaded it yet.
inline bool DecoderLibraryInProcess() {
  void* loaded = dlopen("libsigrokdecode.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (loaded) dlclose(loaded);
  return loaded != nullptr;
}

// PYTHONHOME set to a folder that does not exist while it lives; Python then
// finds no standard library.
class ScopedPythonHomeNowhere {
 public:
  ScopedPythonHomeNowhere() {
    if (const char* value = getenv("PYTHONHOME")) saved = value;
    setenv("PYTHONHOME", "/nonexistent/python-home", 1);
  }
  ~ScopedPythonHomeNowhere() {
    if (saved)
      setenv("PYTHONHOME", saved->c_str(), 1);
    else
      unsetenv("PYTHONHOME");
  }
  ScopedPythonHomeNowhere(const ScopedPythonHomeNowhere&) = delete;
  ScopedPythonHomeNowhere& operator=(const ScopedPythonHomeNowhere&) = delete;

 private:
  std::optional<std::string> saved;
};

// What Python 3.11 says when it finds no standard library, as the decoder
// library's load gives it.
inline const std::string PythonDidNotStart =
    "sigrok's decoder library did not start Python: init_fs_encoding: failed to get the Python "
    "codec of the filesystem encoding";
