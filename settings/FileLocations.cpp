#include "settings/FileLocations.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Whether this process, with its effective user and groups, may create files there.
bool CanWriteIn(const fs::path& folder) {
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// An installed program's folder, even where this process may write it (as
// root): files kept there would be shared by every user and outlive the
// package. /usr/local lies below /usr.
bool UnderSystemPrefix(const fs::path& folder) {
  for (const char* prefix : {"/usr", "/opt"}) {
    const fs::path relative = folder.lexically_normal().lexically_relative(prefix);
    if (!relative.empty() && *relative.begin() != "..") return true;
  }
  return false;
}

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* user = getpwuid(geteuid());
  return user && user->pw_dir ? user->pw_dir : "/";
}

// A base folder named by variable; a value that is unset, empty or relative
// does not count, and the usual place below the home folder is taken instead.
fs::path BaseFolder(const char* variable, const char* belowHome) {
  const char* value = std::getenv(variable);
  if (value && fs::path(value).is_absolute()) return value;
  return HomeFolder() / belowHome;
}

fs::path ProgramFolder(const char* variable, const char* belowHome) {
  const fs::path folder = BaseFolder(variable, belowHome) / "pinlatch";
  // A folder that cannot be made shows later as a file that cannot be
  // written, which the INI file and the log already handle.
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return folder;
}

}  // namespace

FileLocations ChooseFileLocations(const String& exeName) {
  const fs::path folder = fs::path(exeName).parent_path();
  if (!UnderSystemPrefix(folder) && CanWriteIn(folder))
    return {ChangeFileExt(exeName, ".ini"), ChangeFileExt(exeName, ".log")};
  return {ProgramFolder("XDG_CONFIG_HOME", ".config") / "pinlatch.ini",
          ProgramFolder("XDG_STATE_HOME", ".local/state") / "pinlatch.log"};
}
