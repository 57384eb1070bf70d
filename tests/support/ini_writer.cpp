// A child process for the INI file tests.
//   ini_writer loop PATH       writes WriterRecordA and WriterRecordB to PATH in
//                              turn until killed; prints one byte after the first
//   ini_writer once PATH [UID] writes WriterRecordA once, as user UID if given
// Exits 0 when every write succeeded, 1 when one failed, 2 on bad use.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/SettingsRecords.h"

namespace {

bool BecomeUser(const char* uidText) {
  const auto uid = static_cast<uid_t>(std::strtoul(uidText, nullptr, 10));
  return setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0;
}

int WriteInTurn(const String& path) {
  if (!WriterRecordA().Write(path)) return 1;
  std::fputc('.', stdout);
  std::fflush(stdout);
  for (;;) {
    if (!WriterRecordB().Write(path) || !WriterRecordA().Write(path)) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "loop" && argc == 3) return WriteInTurn(argv[2]);
  if (mode == "once" && (argc == 3 || argc == 4)) {
    if (argc == 4 && !BecomeUser(argv[3])) return 2;
    return WriterRecordA().Write(argv[2]) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: ini_writer loop PATH | ini_writer once PATH [UID]\n");
  return 2;
}
