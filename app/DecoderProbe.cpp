// pinlatch-decoder-probe LIBRARY: loads sigrok's decoder library and starts
// its Python as Pinlatch does, then exits: 0, or 1 with the reason as the
// last line on standard error. Pinlatch runs it before it loads a library
// itself, since a damaged library or a Python that cannot start may end the
// process that loads it (see decode/LibraryProbe.h).
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "decode/PythonStart.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: pinlatch-decoder-probe LIBRARY\n", stderr);
    return 2;
  }
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  const std::string reason = handle ? StartPython(handle, argv[1]) : dlerror();
  if (reason.empty()) return 0;
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 1;
}
