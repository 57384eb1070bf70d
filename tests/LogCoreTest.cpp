// The log core: line format and length, the log file's bytes, the sink, and
// the single instance.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "log/Log.h"
#include "tests/support/TempFolder.h"

namespace {

// The stamp takes 23 characters, as in 2001-02-03 04:05:06.007, and two spaces follow it.
constexpr int StampLength = 25;

struct SinkRecorder {
  std::vector<std::string> lines;
  // The text is copied, so the recorder does not depend on how long the log keeps the buffer
  // behind the pointer.
  void Take(const char* line) { lines.emplace_back(line); }
};

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The message behind the stamp and its two spaces.
std::string MessageOf(const std::string& line) { return line.substr(StampLength); }

class LogCore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is one object for the whole process, so an instance left by an earlier test, with
    // its file and sink, has to go first.
    CLog::ReleaseInstance();
    log = CLog::Instance();
    log->LineSink = TClosure<const char*>::Bind<&SinkRecorder::Take>(&sink);
  }
  // Runs before the members are destroyed, so the log never outlives the recorder its sink points
  // to.
  void TearDown() override { CLog::ReleaseInstance(); }

  std::string PathOf(const char* name) const { return folder / name; }

  TempFolder folder;
  SinkRecorder sink;
  // Owned by CLog, not by the fixture. The pointer is dead once a test calls ReleaseInstance.
  CLog* log = nullptr;
};

TEST_F(LogCore, StartMessageIsStampTwoSpacesAndTextWithCrLfOnlyInTheFile) {
  const std::string path = PathOf("pinlatch.log");
  ASSERT_EQ(0, log->SetLogFile(path));
  log->Log("Application started");

  ASSERT_EQ(1u, sink.lines.size());
  const std::string& line = sink.lines[0];
  // The length is 23 for the stamp, 2 for the spaces and 19 for the text.
  EXPECT_EQ(44u, line.size());
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  Application started)")))
      << line;
  EXPECT_EQ(line + "\r\n", ReadWholeFile(path));
}

// The stamp is the local time, not UTC: under a zone half an hour off any
// whole-hour zone, it must fall between the local times read around the call.
TEST_F(LogCore, StampIsTheLocalTimeOfTheCall) {
  const char* savedZone = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards that pointer
  // is used only to tell whether TZ was set at all.
  const std::string saved = savedZone ? savedZone : "";
  // In this POSIX form the sign is the reverse of the usual one: -5:30 lies five and a half hours
  // ahead of UTC. tzset makes the C library take up the change.
  setenv("TZ", "XST-5:30", 1);
  tzset();

  const auto localNow = [] {
    return QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
  };
  const std::string before = localNow();
  log->Log("tick");
  const std::string after = localNow();

  // A variable that was not set is removed again and not left empty, since an empty TZ has a
  // meaning of its own.
  savedZone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  tzset();
  ASSERT_EQ(1u, sink.lines.size());
  const std::string stamp = sink.lines[0].substr(0, 23);
  // The fields have fixed widths and run from year to milliseconds, so comparing the strings
  // compares the times.
  EXPECT_LE(before, stamp);
  EXPECT_GE(after, stamp);
}

TEST_F(LogCore, MessageIsCutToItsFirst997Characters) {
  struct Case {
    int length;
    size_t sinkLength;
  };
  // The sink length is the 25 characters in front plus at most 997 of the message. So 996 gives
  // 1021 and 997 gives 1022, and from 998 on the length stays at 1022.
  const Case cases[] = {{0, 25}, {996, 1021}, {997, 1022}, {998, 1022}, {5000, 1022}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    sink.lines.clear();
    // Each length gets its own file, so that the whole file can be compared with a single line.
    const std::string path = PathOf(("long" + std::to_string(c.length) + ".log").c_str());
    ASSERT_EQ(0, log->SetLogFile(path));
    std::string message;
    // The letters change from one place to the next, so a message cut or shifted wrongly differs
    // in its text even where its length is right.
    for (int i = 0; i < c.length; ++i) message += static_cast<char>('a' + i % 26);

    log->Log("%s", message.c_str());

    ASSERT_EQ(1u, sink.lines.size());
    const std::string& line = sink.lines[0];
    EXPECT_EQ(c.sinkLength, line.size());
    EXPECT_EQ(message.substr(0, c.sinkLength - StampLength), MessageOf(line));
    EXPECT_EQ(line + "\r\n", ReadWholeFile(path));
  }
}

TEST_F(LogCore, PercentSignsStandInTheFileAsInTheSink) {
  struct Case {
    const char* format;
    const char* argument;
    const char* message;
  };
  // Formatting must happen once. In the second case the percent signs come from the argument and
  // are plain text; used as a format again, they would ask for arguments that are not there. In
  // the third, %%s gives %s, the argument adds %n and the closing %% gives one percent sign. The
  // first format uses no argument, and the extra one is ignored.
  const Case cases[] = {
      {"100%% done", "", "100% done"},
      {"%s", "50% of %d and %s", "50% of %d and %s"},
      {"%%s%s%%", "%n", "%s%n%"},
  };
  const std::string path = PathOf("percent.log");
  ASSERT_EQ(0, log->SetLogFile(path));
  std::string expectedFile;
  for (const Case& c : cases) log->Log(c.format, c.argument);

  ASSERT_EQ(std::size(cases), sink.lines.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].message, MessageOf(sink.lines[i]));
    expectedFile += sink.lines[i] + "\r\n";
  }
  EXPECT_EQ(expectedFile, ReadWholeFile(path));
}

// A NUL formatted into a message ends the line for the sink; the file must end
// it in the same place and still get its line end.
TEST_F(LogCore, NulInAMessageEndsTheLineInFileAndSinkAlike) {
  const std::string path = PathOf("nul.log");
  ASSERT_EQ(0, log->SetLogFile(path));
  log->Log("before%cafter", '\0');
  // The second line shows that nothing of the text after the NUL, and no missing line end, spoils
  // the start of the next line.
  log->Log("next");

  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_EQ("before", MessageOf(sink.lines[0]));
  EXPECT_EQ(sink.lines[0] + "\r\n" + sink.lines[1] + "\r\n", ReadWholeFile(path));
}

TEST_F(LogCore, EmptyNameWritesNoFileButTheSinkGetsEveryLine) {
  const QString savedCurrent = QDir::currentPath();
  // The current folder becomes an empty one, so a file created by a relative name would turn up in
  // the listing. The old folder is put back before the results are checked.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.Path())));
  EXPECT_EQ(0, log->SetLogFile(""));
  log->Log("one");
  log->Log("two");
  const QStringList entries =
      QDir(QString::fromStdString(folder.Path()))
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  QDir::setCurrent(savedCurrent);

  EXPECT_TRUE(entries.isEmpty()) << entries.join(", ").toStdString();
  EXPECT_EQ(2u, sink.lines.size());
}

TEST_F(LogCore, EmptyNameStopsWritingToTheFileNamedBefore) {
  const std::string path = PathOf("before.log");
  ASSERT_EQ(0, log->SetLogFile(path));
  log->Log("kept");
  EXPECT_EQ(0, log->SetLogFile(""));
  // This line reaches the sink, as the count below shows, but the file must still end with the
  // line before it.
  log->Log("not in the file");

  ASSERT_EQ(2u, sink.lines.size());
  EXPECT_EQ(sink.lines[0] + "\r\n", ReadWholeFile(path));
}

TEST_F(LogCore, SetLogFileCreatesAMissingFileEmptyAtOnce) {
  const std::string path = PathOf("new.log");
  EXPECT_EQ(0, log->SetLogFile(path));
  // Checked before any line is logged: SetLogFile itself creates the file, so a bad name is
  // reported at once and not at the first line.
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ("", ReadWholeFile(path));
}

TEST_F(LogCore, SetLogFileKeepsAnExistingFileAndLinesGoToItsEnd) {
  const std::string path = PathOf("old.log");
  const std::string old = "2001-02-03 04:05:06.007  earlier run\r\n";
  WriteWholeFile(path, old);

  EXPECT_EQ(0, log->SetLogFile(path));
  // Setting the name must neither truncate the file nor add to it.
  EXPECT_EQ(old, ReadWholeFile(path));
  log->Log("this run");
  ASSERT_EQ(1u, sink.lines.size());
  EXPECT_EQ(old + sink.lines[0] + "\r\n", ReadWholeFile(path));
}

// The name stays set after a failure, so the file is tried again per line.
TEST_F(LogCore, MissingFolderGivesMinusOneThenLinesReachOnlyTheSinkUntilItExists) {
  const std::string missingFolder = PathOf("missing");
  const std::string path = missingFolder + "/pinlatch.log";

  EXPECT_EQ(-1, log->SetLogFile(path));
  log->Log("sink only");
  EXPECT_EQ(1u, sink.lines.size());
  // Neither SetLogFile nor Log creates the missing folder.
  EXPECT_FALSE(Exists(missingFolder));

  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(missingFolder)));
  log->Log("now in the file");
  ASSERT_EQ(2u, sink.lines.size());
  // The file begins with the second line, as the one logged while the folder was missing is not
  // kept for later.
  EXPECT_EQ(sink.lines[1] + "\r\n", ReadWholeFile(path));
}

TEST_F(LogCore, EachNameTakesTheLinesFromItsSettingOn) {
  const std::string first = PathOf("first.log");
  const std::string second = PathOf("second.log");
  ASSERT_EQ(0, log->SetLogFile(first));
  log->Log("one");
  ASSERT_EQ(0, log->SetLogFile(second));
  log->Log("two");

  ASSERT_EQ(2u, sink.lines.size());
  // The first file is checked after the second has taken its line, so a line sent to both would be
  // seen.
  EXPECT_EQ(sink.lines[0] + "\r\n", ReadWholeFile(first));
  EXPECT_EQ(sink.lines[1] + "\r\n", ReadWholeFile(second));
}

// A tmpfs of the given size mounted on an existing folder while this lives.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, long bytes) : folder(folder) {
    const std::string options = "size=" + std::to_string(bytes);
    // Mounting needs privileges that a test run may lack. The failure is kept and not raised, so
    // that the test can skip itself and give the reason.
    mounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.c_str()) == 0;
    // errno is read straight away, because a later library call may change it.
    if (!mounted) whyNot = std::strerror(errno);
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the folder tree even while a file on it is still open.
    if (mounted) umount2(folder.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted; }
  const std::string& WhyNot() const { return whyNot; }

 private:
  std::string folder;
  bool mounted;
  std::string whyNot;
};

TEST_F(LogCore, ALineThatFindsTheDiskFullStaysOutOfTheFileWhole) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::string disk = PathOf("disk");
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(disk)));
  // Being local to the test body, this is unmounted before the fixture removes the temporary
  // folder that holds it.
  SmallFileSystem fileSystem(disk, 2 * page);
  if (!fileSystem.Mounted())
    GTEST_SKIP() << "cannot mount a small file system here: " << fileSystem.WhyNot();
  // One page for the log; the other is held by a file that frees it later.
  const std::string spare = disk + "/spare";
  WriteWholeFile(spare, std::string(page, 's'));
  const std::string path = disk + "/pinlatch.log";
  ASSERT_EQ(0, log->SetLogFile(path));

  // Lines of 46 bytes never fill a page exactly: the first line that does
  // not fit gets a part of it in, the next one nothing.
  const long linesThatFit = page / 46;
  for (long line = 0; line < linesThatFit + 2; ++line) log->Log("Application started");

  ASSERT_EQ(size_t(linesThatFit + 2), sink.lines.size());
  std::string whole;
  for (long line = 0; line < linesThatFit; ++line) whole += sink.lines[line] + "\r\n";
  EXPECT_EQ(whole, ReadWholeFile(path));

  ASSERT_EQ(0, std::remove(spare.c_str()));
  log->Log("Room again");
  // The new line must follow the last whole one directly, with no remains of the line that was cut
  // short.
  EXPECT_EQ(whole + sink.lines.back() + "\r\n", ReadWholeFile(path));
}

TEST_F(LogCore, WithoutASinkLinesStillReachTheFile) {
  log->LineSink = TClosure<const char*>();
  EXPECT_FALSE(log->LineSink.IsSet());
  const std::string path = PathOf("nosink.log");
  ASSERT_EQ(0, log->SetLogFile(path));
  log->Log("Application started");

  EXPECT_TRUE(sink.lines.empty());
  // The pattern has to match the whole file, so it also proves that there is exactly one line.
  EXPECT_TRUE(
      std::regex_match(ReadWholeFile(path), std::regex(R"(.{23}  Application started\r\n)")));
}

TEST_F(LogCore, ANewLogAfterReleaseHasNeitherFileNorSink) {
  const std::string path = PathOf("released.log");
  ASSERT_EQ(0, log->SetLogFile(path));
  CLog::ReleaseInstance();

  CLog* fresh = CLog::Instance();
  EXPECT_FALSE(fresh->LineSink.IsSet());
  fresh->Log("dropped");
  EXPECT_TRUE(sink.lines.empty());
  // The file is there because SetLogFile created it, and empty because the new instance does not
  // know its name.
  EXPECT_EQ("", ReadWholeFile(path));
}

TEST(Singleton, InstanceIsOneObjectUntilReleased) {
  CLog::ReleaseInstance();
  CLog::ReleaseInstance();  // nothing to release: no effect
  CLog* first = CLog::Instance();
  EXPECT_NE(nullptr, first);
  // The first instance is still alive here, so equal pointers mean the same object and not a
  // reused address.
  EXPECT_EQ(first, CLog::Instance());
  CLog::ReleaseInstance();
}

// ReleaseInstance deletes the derived object whole, through the virtual
// destructor.
struct Probe : CSingleton<Probe> {
  ~Probe() override { ++destroyed; }
  // Static, so that the count can still be read when the object is gone.
  inline static int destroyed = 0;
};

TEST(Singleton, ReleaseDestroysTheInstanceOnce) {
  Probe::destroyed = 0;
  Probe::Instance();
  Probe::ReleaseInstance();
  // The second release finds no instance and must not run the destructor again, so the count stays
  // at 1.
  Probe::ReleaseInstance();
  EXPECT_EQ(1, Probe::destroyed);
}

}  // namespace
