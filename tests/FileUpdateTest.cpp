// The replacement of whole files that INI files and recordings share: the
// writer's pieces become the file, a writer that stops leaves everything as
// it was, and a file that appears or changes between the look and the
// replacement is never replaced unread (made to happen at the same moment on
// every run by a preloaded library in the writing process).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/FileUpdate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"

namespace {

const std::string kUsersLines = "; the user's own\n[Mine]\nKey=kept\n";

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::set<std::string> NamesIn(const std::map<std::string, std::string>& snapshot) {
  std::set<std::string> names;
  for (const auto& [name, description] : snapshot) names.insert(name);
  return names;
}

// Hands each piece to the sink; ECANCELED after stopAfter pieces.
fileupdate::Writer PiecesWriter(const std::vector<std::string>& pieces,
                                std::size_t stopAfter = SIZE_MAX) {
  return [pieces, stopAfter](const fileupdate::Sink& sink) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i == stopAfter) return ECANCELED;
      if (const int error = sink(pieces[i])) return error;
    }
    return 0;
  };
}

struct StreamCase {
  const char* name;
  std::function<void(const TempFolder&)> prepare;
  std::string path;    // what Begin is given
  std::string target;  // the file it replaces or makes
};

TEST(FileUpdate, TheWritersPiecesBecomeTheFileAndAStoppedWriterChangesNothing) {
  const StreamCase cases[] = {
      {"existing file", [](const TempFolder& f) { WriteWholeFile(f / "a.rec", "old"); }, "a.rec",
       "a.rec"},
      {"no file yet", [](const TempFolder&) {}, "a.rec", "a.rec"},
      {"link to a file not yet there",
       [](const TempFolder& f) {
         mkdir((f / "sub").c_str(), 0755);
         symlink("sub/a.rec", (f / "a.rec").c_str());
       },
       "a.rec", "sub/a.rec"},
  };
  // Pieces of odd sizes, as a recording's chunks end wherever a line does.
  const std::vector<std::string> pieces = {std::string(65537, 'a'), "", std::string(3, 'b'),
                                           std::string(100003, 'c')};
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    c.prepare(folder);
    const auto before = Snapshot(folder.Path());
    fileupdate::Update stopped;
    ASSERT_EQ(fileupdate::Begin(folder / c.path, stopped), 0);
    EXPECT_EQ(fileupdate::Commit(stopped, PiecesWriter(pieces, 3)), ECANCELED);
    EXPECT_EQ(Snapshot(folder.Path()), before);

    fileupdate::Update update;
    ASSERT_EQ(fileupdate::Begin(folder / c.path, update), 0);
    ASSERT_EQ(fileupdate::Commit(update, PiecesWriter(pieces)), 0);
    EXPECT_TRUE(ReadWholeFile(folder / c.target) == pieces[0] + pieces[2] + pieces[3]);
    std::set<std::string> names = NamesIn(before);
    names.insert(c.target);
    EXPECT_EQ(NamesIn(Snapshot(folder.Path())), names) << "no temporary file left";
  }
}

// Another program writes or replaces the file after Begin looked at it: the
// replacement would throw its lines away unread, so it is refused.
TEST(FileUpdate, AFileChangedSinceBeginIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
  };
  const Case cases[] = {
      {"written in place", [](const std::string& path) { WriteWholeFile(path, kUsersLines); }},
      {"replaced by a rename",
       [](const std::string& path) {
         WriteWholeFile(path + ".new", kUsersLines);
         std::rename((path + ".new").c_str(), path.c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    const std::string path = folder / "a.ini";
    WriteWholeFile(path, "[Old]\n");
    fileupdate::Update update;
    ASSERT_EQ(fileupdate::Begin(path, update), 0);
    c.change(path);
    EXPECT_EQ(fileupdate::Commit(update, PiecesWriter({"[New]\n"})), EAGAIN);
    EXPECT_EQ(ReadWholeFile(path), kUsersLines);
    EXPECT_EQ(Snapshot(folder.Path()).size(), 1u) << "no temporary file left";
  }
}

// A settings save by ini_writer, with the user's file appearing at the worst
// moment: a file that Begin did not find appears before the save creates its
// temporary file, or a link's target appears just before the save makes it
// through the link, or replaces the empty file that the save made. The
// user's lines, and their file's mode, are kept in every case: read and
// saved with, or the save refused.
TEST(FileUpdate, TheUsersFileAppearingDuringASettingsSaveIsNeverLost) {
  struct Case {
    const char* name;
    bool link;       // settings.ini is a link to sub/settings.ini
    const char* at;  // which create of the save the user's file comes before
    bool saved;      // else refused
  };
  const Case cases[] = {
      {"plain file, before the temporary file", false, "1", false},
      {"link, before the file is made through it", true, "1", true},
      {"link, after the file is made, before the temporary file", true, "2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    mkdir((folder / "sub").c_str(), 0755);
    const std::string path = folder / "settings.ini";
    const std::string target = c.link ? folder / "sub/settings.ini" : path;
    if (c.link) {
      ASSERT_EQ(symlink("sub/settings.ini", path.c_str()), 0);
    }
    const ScopedVariable at("PINLATCH_RACE_AT", c.at);
    const ScopedVariable file("PINLATCH_RACE_FILE", target);
    const ScopedVariable text("PINLATCH_RACE_TEXT", kUsersLines);
    const ScopedVariable preload("LD_PRELOAD", RACE_PRELOAD_PATH);
    const pid_t writer = StartProcess({INI_WRITER_PATH, "once", path});
    ASSERT_GT(writer, 0);
    EXPECT_EQ(WaitForExit(writer), c.saved ? 0 : 1);

    const std::string saved = ReadWholeFile(target);
    EXPECT_EQ(saved.substr(0, kUsersLines.size()), kUsersLines);
    EXPECT_EQ(saved.size() > kUsersLines.size(), c.saved) << saved;
    EXPECT_EQ(ModeOf(target), 0600u);
    if (c.link) {
      EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
    EXPECT_EQ(Snapshot(folder.Path()).size(), c.link ? 3u : 2u) << "no temporary file left";
  }
}

}  // namespace
