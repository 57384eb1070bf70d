// Where the INI and log files go: beside the executable while its folder can
// be written, else in the user's XDG folders, honouring their variables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/FileLocations.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

namespace {

namespace fs = std::filesystem;

// Builds a program folder and separate config, state and home folders below one temporary folder,
// so each test can tell by the path which rule chose the location.
class FileLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lets users other than the owner pass through to the folders inside, which the unprivileged
    // user needs.
    chmod(folder.Path().c_str(), 0755);
    fs::create_directory(folder / "program");
    // Set by chmod because the umask would take bits away from the mode given at creation.
    chmod((folder / "program").c_str(), 0777);
    EmptyUserFolders();
  }

  // Fresh, empty folders that the unprivileged user may write.
  void EmptyUserFolders() const {
    for (const char* name : {"config", "state", "home"}) {
      fs::remove_all(folder / name);
      fs::create_directory(folder / name);
      chmod((folder / name).c_str(), 0777);
    }
  }

  FileLocations ChooseAsUnprivileged(const std::string& exeName) const {
    // Root can write to a folder whatever its mode bits say, so under root the 0555 folder below
    // would count as writable. The change of user lasts only for this call, and the test goes on
    // with its own rights to check and clean up.
    const ScopedUnprivileged unprivileged;
    return ChooseFileLocations(exeName);
  }

  // Must be declared before exeName, which is built from it; members are initialised in the order
  // of their declaration.
  TempFolder folder;
  const std::string exeName = folder / "program/tool";
};

TEST_F(FileLocationsTest, WritableFolderBesideTheExecutableKeepsTheFiles) {
  const ScopedVariable config("XDG_CONFIG_HOME", folder / "config");
  const ScopedVariable state("XDG_STATE_HOME", folder / "state");
  const FileLocations files = ChooseAsUnprivileged(exeName);
  EXPECT_EQ(files.IniPath, folder / "program/tool.ini");
  EXPECT_EQ(files.LogPath, folder / "program/tool.log");
  // Both variables are set here, yet nothing may be created in their folders when the program's
  // own folder is used.
  EXPECT_FALSE(fs::exists(folder / "config/pinlatch"));
  EXPECT_FALSE(fs::exists(folder / "state/pinlatch"));
}

TEST_F(FileLocationsTest, FolderThatCannotBeWrittenSendsTheFilesToTheUsersFolders) {
  struct Case {
    const char* name;
    std::optional<std::string> config, state;  // the variables; none: unset
    std::string iniFolder, logFolder;          // below the test folder
  };
  // An empty or relative variable counts as unset, so the defaults below HOME apply. The two
  // variables are judged apart: in the last case config falls back while state is used. Neither
  // state/deeper nor home/.config exists beforehand, so missing parents must be created too.
  const Case cases[] = {
      {"variables set", folder / "config", folder / "state", "config/pinlatch", "state/pinlatch"},
      {"variables unset", std::nullopt, std::nullopt, "home/.config/pinlatch",
       "home/.local/state/pinlatch"},
      {"variables empty", "", "", "home/.config/pinlatch", "home/.local/state/pinlatch"},
      {"relative paths do not count", "config", "state", "home/.config/pinlatch",
       "home/.local/state/pinlatch"},
      {"only the state folder set", std::nullopt, folder / "state/deeper", "home/.config/pinlatch",
       "state/deeper/pinlatch"},
  };
  // Takes away write permission for everybody, the owner included.
  chmod((folder / "program").c_str(), 0555);
  const ScopedVariable home("HOME", folder / "home");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case and put back at its end; nullopt removes the variable for that time.
    const ScopedVariable config("XDG_CONFIG_HOME", c.config);
    const ScopedVariable state("XDG_STATE_HOME", c.state);
    const FileLocations files = ChooseAsUnprivileged(exeName);
    // The / binds before the +, so the file name is added to the finished folder path. The name is
    // now pinlatch.ini, not tool.ini as beside the executable.
    EXPECT_EQ(files.IniPath, folder / c.iniFolder + "/pinlatch.ini");
    EXPECT_EQ(files.LogPath, folder / c.logFolder + "/pinlatch.log");
    EXPECT_TRUE(fs::is_directory(folder / c.iniFolder));
    EXPECT_TRUE(fs::is_directory(folder / c.logFolder));
    // Several cases expect the same folders, so without this one made for an earlier case would
    // satisfy the is_directory checks of the next.
    EmptyUserFolders();
  }
}

TEST_F(FileLocationsTest, InstalledProgramKeepsItsFilesInTheUsersFoldersWhoeverRunsIt) {
  const ScopedVariable config("XDG_CONFIG_HOME", folder / "config");
  const ScopedVariable state("XDG_STATE_HOME", folder / "state");
  // Chosen as this process's own user: under root, each folder below can be written.
  for (const char* exe : {"/usr/bin/pinlatch", "/usr/local/bin/pinlatch", "/opt/pinlatch/pinlatch",
                          "/usr/lib/../bin/pinlatch"}) {
    SCOPED_TRACE(exe);
    // Going by write permission alone, root would get its files beside the executable, such as
    // /usr/bin/pinlatch.ini. The path with .. in it must be recognised as well.
    const FileLocations files = ChooseFileLocations(exe);
    EXPECT_EQ(files.IniPath, folder / "config/pinlatch/pinlatch.ini");
    EXPECT_EQ(files.LogPath, folder / "state/pinlatch/pinlatch.log");
  }
}

TEST_F(FileLocationsTest, OnlyWholeFolderNamesCountAsSystemPrefixes) {
  // A folder merely named like one is not a system folder.
  fs::create_directories(folder / "usr/bin");
  // The path contains /usr/bin but does not begin with it, so a match anywhere in the path would
  // wrongly send the files to the user's folders.
  const FileLocations files = ChooseFileLocations(folder / "usr/bin/tool");
  EXPECT_EQ(files.IniPath, folder / "usr/bin/tool.ini");
}

TEST_F(FileLocationsTest, MissingFolderCountsAsNotWritable) {
  const ScopedVariable config("XDG_CONFIG_HOME", folder / "config");
  const ScopedVariable state("XDG_STATE_HOME", folder / "state");
  // The folder "gone" is never created, so the choice must fall through to the variables' folders.
  const FileLocations files = ChooseFileLocations(folder / "gone/tool");
  EXPECT_EQ(files.IniPath, folder / "config/pinlatch/pinlatch.ini");
  EXPECT_EQ(files.LogPath, folder / "state/pinlatch/pinlatch.log");
}

}  // namespace
