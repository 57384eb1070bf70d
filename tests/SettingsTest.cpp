// SettingsRecord::Read and Write: defaults, clamps, value forms, round trips,
// keeping the rest of a hand-edited file, failing without damage, and a
// refused save said in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "log/Log.h"
#include "platform/posix/ProfileFile.h"
#include "platform/qt/Screen.h"
#include "settings/Settings.h"
#include "settings/SettingsSave.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SettingsRecords.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf16File.h"

namespace {

// Writes settings files into a fresh folder, reads or saves records there and compares both the
// records and the exact bytes. Most reads go through ReadBack, which begins with a junk record so
// that a field left unset shows up. The expected records start from DefaultRecord or one of the
// writer records, with a case's own changes on top. Later tests cover files that are damaged,
// read-only or impossible to save, where the folder must look the same afterwards; one of them
// saves from a child process under another user.
class SettingsTest : public ::testing::Test {
 protected:
  // Read fits the window to the screen, so the numbers expected below hold for this size alone: a
  // default width of 350, for example, allows a position of at most 1920 - 350 = 1570.
  void SetUp() override { SetScreenSizeForTests(1920, 1080); }
  void TearDown() override { SetScreenSizeForTests(0, 0); }

  SettingsRecord ReadBack() const {
    SettingsRecord record = JunkRecord();
    // An EXPECT, since the ASSERT macros return without a value and so can't be used in a function
    // that returns a record.
    EXPECT_TRUE(record.Read(path));
    return record;
  }

  TempFolder folder;
  // Initialised from folder, so it has to be declared after it: members are set up in the order of
  // their declaration.
  const std::string path = folder / "Pinlatch.ini";
};

TEST_F(SettingsTest, ReadWithoutFileGivesTheDefaults) {
  EXPECT_EQ(ReadBack(), DefaultRecord());
  const TempFolder other;
  SettingsRecord record = JunkRecord();
  // Here the folder is missing as well as the file, and Read still reports success with the
  // defaults.
  EXPECT_TRUE(record.Read(other / "missing/Pinlatch.ini"));
  EXPECT_EQ(record, DefaultRecord());
}

// The expected result is given as a change to the defaults, so a case also checks that the fields
// it doesn't mention stay as they were.
struct ReadCase {
  const char* name;
  std::string file;
  std::function<void(SettingsRecord&)> change;  // from the defaults
  bool text = true;                             // else no write may touch it
};

TEST_F(SettingsTest, ReadAppliesDefaultsAndClampsOnA1920x1080Screen) {
  // A size outside its range falls back to the minimum, not to the nearest limit: width 1940 (1920
  // + 20) is accepted, but 1941 gives 250. Text that is no number leaves the default instead, so
  // "wide" gives 350.
  const std::string main = "[frmMain]\r\n";
  // The line count is read as a signed number and kept as an unsigned one: -5 becomes 2^32 - 5 =
  // 4294967291. Zero is a valid count and isn't replaced by the default.
  const std::string logging = "[Logging]\r\n";
  // Flags are true for any of the nonzero numbers tried, 2 and -1 included, while the word "yes"
  // keeps the default. Hexadecimal is read as well, so 0x10 gives 16.
  const ReadCase cases[] = {
      {"width below the minimum", main + "AppWidth=249", [](auto& r) { r.AppWidth = 250; }},
      {"width of screen + 20", main + "AppWidth=1940",
       [](auto& r) {
         r.AppWidth = 1940;
         // The default position of 30 would put the right edge at 1970, so the window moves left
         // to 1920 - 1940 = -20. This step has to follow the one that raises negative positions to
         // 0, which would otherwise undo it.
         r.AppPositionX = -20;
       }},
      {"width beyond screen + 20", main + "AppWidth=1941", [](auto& r) { r.AppWidth = 250; }},
      {"height below the minimum", main + "AppHeight=199", [](auto& r) { r.AppHeight = 200; }},
      {"height of screen + 20", main + "AppHeight=1100",
       [](auto& r) {
         r.AppHeight = 1100;
         r.AppPositionY = -20;
       }},
      {"height beyond screen + 20", main + "AppHeight=1101", [](auto& r) { r.AppHeight = 200; }},
      {"width not a number", main + "AppWidth=wide", [](auto&) {}},
      {"negative position", main + "AppPositionX=-5\r\nAppPositionY=-6",
       [](auto& r) { r.AppPositionX = r.AppPositionY = 0; }},
      {"right edge beyond the screen", main + "AppWidth=400\r\nAppPositionX=1700",
       [](auto& r) {
         r.AppWidth = 400;
         // The edge would lie at 1700 + 400 = 2100, so the position becomes 1920 - 400 = 1520 and
         // the width stays.
         r.AppPositionX = 1520;
       }},
      {"bottom edge beyond the screen", main + "AppHeight=400\r\nAppPositionY=1000",
       [](auto& r) {
         r.AppHeight = 400;
         r.AppPositionY = 680;
       }},
      {"window wider than the screen", main + "AppWidth=1940\r\nAppPositionX=0",
       [](auto& r) {
         r.AppWidth = 1940;
         r.AppPositionX = -20;
       }},
      {"largest position", main + "AppWidth=350\r\nAppPositionX=2147483647",
       [](auto& r) { r.AppPositionX = 1570; }},
      {"largest position with oversized window", main + "AppWidth=1940\r\nAppPositionX=0x7FFFFFFF",
       [](auto& r) {
         // 0x7FFFFFFF is the largest 32-bit int, so adding the width to it to find the right edge
         // would overflow; the result must still be the position of an oversized window.
         r.AppWidth = 1940;
         r.AppPositionX = -20;
       }},
      {"largest vertical position", main + "AppPositionY=2147483647",
       [](auto& r) { r.AppPositionY = 780; }},
      {"smallest position", main + "AppPositionX=-2147483648", [](auto& r) { r.AppPositionX = 0; }},
      {"largest width", main + "AppWidth=2147483647", [](auto& r) { r.AppWidth = 250; }},
      {"smallest width", main + "AppWidth=-2147483648", [](auto& r) { r.AppWidth = 250; }},
      {"width as a negative 32-bit pattern", main + "AppWidth=0xFFFFFFFF",
       [](auto& r) { r.AppWidth = 250; }},
      {"position clamp uses the clamped width", main + "AppWidth=1941\r\nAppPositionX=1700",
       [](auto& r) {
         r.AppWidth = 250;
         // 1941 is too wide and becomes 250 first; then 1700 + 250 passes the edge and gives 1920
         // - 250 = 1670. Using the width from the file would give -21.
         r.AppPositionX = 1670;
       }},
      {"Maximized=2", main + "Maximized=2", [](auto& r) { r.Maximized = true; }},
      {"Maximized=yes", main + "Maximized=yes", [](auto&) {}},
      {"AlwaysOnTop=-1", main + "AlwaysOnTop=-1", [](auto& r) { r.AlwaysOnTop = true; }},
      {"LogToFile=1", logging + "LogToFile=1", [](auto& r) { r.LogToFile = true; }},
      {"MaxUiLogLines=-5", logging + "MaxUiLogLines=-5",
       [](auto& r) { r.MaxUiLogLines = 4294967291u; }},
      {"MaxUiLogLines=0x10", logging + "MaxUiLogLines=0x10", [](auto& r) { r.MaxUiLogLines = 16; }},
      {"MaxUiLogLines=0", logging + "MaxUiLogLines=0", [](auto& r) { r.MaxUiLogLines = 0; }},
      {"MaxUiLogLines=-2147483648", logging + "MaxUiLogLines=-2147483648",
       [](auto& r) { r.MaxUiLogLines = 2147483648u; }},
      {"keys in the wrong section", logging + "AppWidth=400\r\n" + main + "LogToFile=1",
       [](auto&) {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, c.file);
    SettingsRecord expected = DefaultRecord();
    c.change(expected);
    EXPECT_EQ(ReadBack(), expected);
  }
}

// A record at the limits that Read leaves unchanged. With a width of 1940 the position has to be
// -20, because Read would move the window there from anywhere further right and the round trip
// would fail.
SettingsRecord ExtremeRecord() {
  SettingsRecord record = WriterRecordB();
  record.AppWidth = 1940;
  record.AppPositionX = -20;
  record.MaxUiLogLines = 0xFFFFFFFFu;
  return record;
}

TEST_F(SettingsTest, WriteThenReadGivesTheRecordBack) {
  SettingsRecord noLines = DefaultRecord(), halfRange = DefaultRecord();
  noLines.MaxUiLogLines = 0;
  // The first count with the top bit set, which as a signed 32-bit number is -2147483648.
  halfRange.MaxUiLogLines = 0x80000000u;
  // Each record already lies within the limits for this screen; one outside them would come back
  // clamped and differ from what was written.
  for (const SettingsRecord& record :
       {DefaultRecord(), WriterRecordA(), WriterRecordB(), ExtremeRecord(), noLines, halfRange}) {
    SCOPED_TRACE(::testing::PrintToString(record));
    ASSERT_TRUE(record.Write(path));
    EXPECT_EQ(ReadBack(), record);
    const std::string written = ReadWholeFile(path);
    // Saving over an existing file must find the keys already there and replace their values, not
    // add them again.
    ASSERT_TRUE(record.Write(path));
    EXPECT_EQ(ReadWholeFile(path), written) << "a second write of the same record changed the file";
  }
}

TEST_F(SettingsTest, WriteCreatesBothSectionsWithTheirKeysInOrder) {
  ASSERT_TRUE(WriterRecordB().Write(path));
  // The count stands as -5 although the record holds 4294967291: it is written in signed form,
  // which Read turns back into the same number.
  EXPECT_EQ(ReadWholeFile(path),
            "[frmMain]\r\nAppWidth=400\r\nAppHeight=1100\r\nAppPositionX=1500\r\n"
            "AppPositionY=-20\r\nMaximized=1\r\nAlwaysOnTop=0\r\n"
            "[Logging]\r\nLogToFile=1\r\nMaxUiLogLines=-5\r\n");
}

TEST_F(SettingsTest, WriteKeepsEverythingElseOfAHandWrittenFile) {
  // Sections and keys are found whatever their case, so [FRMMAIN] and "  appwidth = 500" are used
  // as they stand. The MaxUiLogLines under [Other] is a decoy: keys count only in their own
  // section.
  WriteWholeFile(path,
                 "\xEF\xBB\xBF; Pinlatch settings\r\n"
                 "\r\n"
                 "[Colours]\r\n"
                 "Background=navy\r\n"
                 "\r\n"
                 "[FRMMAIN]\n"
                 "  appwidth = 500\n"
                 "AppHeight=400\r\n"
                 "; position below\r\n"
                 "AppPositionX=\"40\"\r\n"
                 "AppPositionY=40\n"
                 "Extra=keep me\r\n"
                 "Maximized=0\r\n"
                 "\r\n"
                 "; about the next section\n"
                 "[Other]\n"
                 "MaxUiLogLines=5\n");
  // The order is X, Y, height, width, so 500 is the height and 600 the width.
  const SettingsRecord record{50, 60, 500, 600, true, true, true, 2048};
  ASSERT_TRUE(record.Write(path));
  // A changed line keeps its spacing, the spelling of its key and its line end, but loses the
  // quotes around its value. The missing AlwaysOnTop goes right after the last key of its section,
  // ahead of the blank line and the comment that belong to the next one. The missing [Logging]
  // section goes to the end.
  EXPECT_EQ(ReadWholeFile(path),
            "\xEF\xBB\xBF; Pinlatch settings\r\n"
            "\r\n"
            "[Colours]\r\n"
            "Background=navy\r\n"
            "\r\n"
            "[FRMMAIN]\n"
            "  appwidth = 600\n"
            "AppHeight=500\r\n"
            "; position below\r\n"
            "AppPositionX=50\r\n"
            "AppPositionY=60\n"
            "Extra=keep me\r\n"
            "Maximized=1\r\n"
            "AlwaysOnTop=1\r\n"
            "\r\n"
            "; about the next section\n"
            "[Other]\n"
            "MaxUiLogLines=5\n"
            "[Logging]\r\n"
            "LogToFile=1\r\n"
            "MaxUiLogLines=2048\r\n");
  EXPECT_EQ(ReadBack(), record);
}

TEST_F(SettingsTest, WriteKeepsTheLineEndsAndTheEncodingOfTheFile) {
  // Added lines must end as the file's own do, with a lone \r in the first case, and be in its
  // encoding, UTF-16 in the second. Mixing either would leave a file that no editor shows
  // properly. A new key goes in directly after the section's last key, so before the closing
  // comment.
  const std::pair<std::string, std::string> cases[] = {
      {"; mine\r[frmMain]\rAppWidth=1\r",
       "; mine\r[frmMain]\rAppWidth=400\rAppHeight=1100\rAppPositionX=1500\rAppPositionY=-20\r"
       "Maximized=1\rAlwaysOnTop=0\r[Logging]\rLogToFile=1\rMaxUiLogLines=-5\r"},
      {Utf16Le("[Logging]\r\nLogToFile=0\r\n; Größe\r\n"),
       Utf16Le("[Logging]\r\nLogToFile=1\r\nMaxUiLogLines=-5\r\n; Größe\r\n"
               "[frmMain]\r\nAppWidth=400\r\nAppHeight=1100\r\nAppPositionX=1500\r\n"
               "AppPositionY=-20\r\nMaximized=1\r\nAlwaysOnTop=0\r\n")},
  };
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    WriteWholeFile(path, before);
    ASSERT_TRUE(WriterRecordB().Write(path));
    EXPECT_EQ(ReadWholeFile(path), after);
    EXPECT_EQ(ReadBack(), WriterRecordB());
  }
}

TEST_F(SettingsTest, FailedWriteReturnsFalseAndLeavesTheFileAlone) {
  const std::string readOnly = folder / "ReadOnly.ini";
  WriteWholeFile(readOnly, "; mine\r\n[frmMain]\r\nAppWidth=500\r\n");
  // The folder stays writable, so a save that put a new file in place of the old one would get
  // through unless it heeded the mode of the file itself.
  chmod(readOnly.c_str(), 0444);
  for (const std::string& target : {readOnly, folder / "missing/Pinlatch.ini"}) {
    SCOPED_TRACE(target);
    // Covers the whole folder, so a temporary file left behind or a missing folder created on the
    // way would show as well as a changed file.
    const auto before = Snapshot(folder.Path());
    EXPECT_FALSE(WriterRecordA().Write(target));
    EXPECT_EQ(Snapshot(folder.Path()), before);
  }
}

// The flag text is also the result expected of Write: a file that isn't text must be refused, not
// rewritten.
struct DamagedCase {
  const char* name;
  std::string file;
  std::function<void(SettingsRecord&)> change;  // from the defaults
  bool text = true;                             // else no write may touch it
};

TEST_F(SettingsTest, DamagedFileReadsAsFarAsItMakesSenseAndKeepsItsBytes) {
  using namespace std::string_literals;
  // 262144 characters, used both as a line without meaning and as a value that is no number.
  const std::string longLine(1 << 18, 'q');
  // In the case with NUL bytes the literals are split because "\0" followed directly by "00" would
  // be read as one octal escape, and the s suffix keeps the text from ending at the first NUL. A
  // value ends at a NUL: AppWidth reads as 4 and is raised to 250, while AppHeight is empty and
  // keeps its default.
  const DamagedCase cases[] = {
      {"binary bytes", "\x01\xff\xfe\x80\x7f\n[frmMain]\nAppWidth=400\n\x9b\xc3\x28\n",
       [](auto& r) { r.AppWidth = 400; }},
      {"NUL bytes",
       "\0\0[frmMain]\0\n[frmMain]\nAppWidth=4\0"s
       "00\nAppHeight=\0"s
       "400\n",
       [](auto& r) { r.AppWidth = 250; }, false},
      {"long lines", "[frmMain]\n" + longLine + "\nAppWidth=400\nAppHeight=" + longLine,
       [](auto& r) { r.AppWidth = 400; }},
      {"no line ends at all", "[frmMain] AppWidth=400 AppHeight=400", [](auto&) {}},
      {"header without bracket", "[frmMain\nAppWidth=400\n[Logging\nLogToFile=1",
       [](auto& r) {
         // A header that lacks its closing bracket still opens its section, so the keys below both
         // of them count.
         r.AppWidth = 400;
         r.LogToFile = true;
       }},
      {"key without '='", "[frmMain]\nAppWidth 400\nAppHeight=400\n",
       [](auto& r) { r.AppHeight = 400; }},
      {"only a '['", "[", [](auto&) {}},
      {"only '='", "=", [](auto&) {}},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, c.file);
    SettingsRecord expected = DefaultRecord();
    c.change(expected);
    EXPECT_EQ(ReadBack(), expected);

    ASSERT_EQ(WriterRecordB().Write(path), c.text);
    if (!c.text) {
      // Refusing isn't enough: the bytes must be the same as before the attempt.
      EXPECT_EQ(ReadWholeFile(path), c.file);
      continue;
    }
    EXPECT_EQ(ReadBack(), WriterRecordB());
    const std::string rewritten = ReadWholeFile(path);
    // The damaged pieces from the cases above; each is looked for only where the case's file held
    // it. The save may add and change keys but must carry these through unaltered.
    for (const std::string& kept :
         {"\x01\xff\xfe\x80\x7f"s, "\x9b\xc3\x28"s, longLine, "AppWidth 400"s}) {
      if (c.file.find(kept) != std::string::npos) {
        // Cut to 20 characters so that a failure doesn't print the long line in full.
        EXPECT_NE(rewritten.find(kept), std::string::npos) << "lost: " << kept.substr(0, 20);
      }
    }
  }
}

// Runs ini_writer as an unprivileged user, which permission bits do restrain.
TEST_F(SettingsTest, WriteRespectsPermissionsOfFileAndFolder) {
  // Only root can start a process under another user's id, and root itself isn't held back by
  // permission bits, so this process couldn't show the refusals on its own.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  struct Case {
    const char* name;
    mode_t folderMode;
    // An int, as mode_t needn't be able to hold -1.
    int fileMode;  // -1: no file
    bool writes;
  };
  // Both the file and its folder have to allow writing. A writable file in a read-only folder is
  // refused, and so is another user's 0644 file in a folder open to everyone, where replacing it
  // would be possible.
  const Case cases[] = {
      {"writable file in writable folder", 0777, 0666, true},
      {"new file in writable folder", 0777, -1, true},
      {"writable file in read-only folder", 0555, 0666, false},
      {"new file in read-only folder", 0555, -1, false},
      {"file of another user in writable folder", 0777, 0644, false},
      {"read-only file in writable folder", 0777, 0444, false},
  };
  // Lets the other user pass through the test's folder; without that, the cases meant to write
  // would fail as well.
  chmod(folder.Path().c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseFolder = folder / c.name;
    const std::string target = caseFolder + "/Pinlatch.ini";
    ASSERT_EQ(mkdir(caseFolder.c_str(), 0755), 0);
    if (c.fileMode >= 0) {
      WriteWholeFile(target, "; mine\r\n[frmMain]\r\nAppWidth=500\r\n");
      chmod(target.c_str(), static_cast<mode_t>(c.fileMode));
    }
    // Set by chmod because the umask cuts the mode given to mkdir, and after the file is in place,
    // so that the mode applies to the writer alone.
    chmod(caseFolder.c_str(), c.folderMode);
    const auto before = Snapshot(caseFolder);

    const pid_t writer = StartProcess({INI_WRITER_PATH, "once", target, "65534"});
    ASSERT_GT(writer, 0);
    // The writer reports through its exit code: 0 for saved, 1 for refused. Another value, as from
    // a crash, fails either way.
    EXPECT_EQ(WaitForExit(writer), c.writes ? 0 : 1);

    if (c.writes) {
      SettingsRecord record;
      EXPECT_TRUE(record.Read(target));
      EXPECT_EQ(record, WriterRecordA());
    } else {
      EXPECT_EQ(Snapshot(caseFolder), before);
    }
  }
}

// Collects log lines as a sink. It copies the text, so the pointer needs to be valid just during
// the call, and it expects lines of at least 25 characters, the length it cuts off.
struct LogLines {
  std::vector<std::string> lines;
  void Take(const char* line) { lines.emplace_back(line + 25); }  // less the stamp
};

// Refusals that hold for root too; each is said once, with the system's text,
// and the file is left as it was.
TEST_F(SettingsTest, ARefusedSaveOfEitherRecordIsOneLogLineWithTheSystemsReason) {
  struct Case {
    const char* name;
    std::function<std::string(const TempFolder&)> prepare;  // gives the path to save to
    int error;
  };
  const Case cases[] = {
      {"a file that a save would take past the size limit",
       [](const TempFolder& f) {
         // Leaves room for 7 bytes below the limit. The header "[frmMain]" alone takes 9, so the
         // file is small enough to be read but the save can't fit.
         WriteWholeFile(f / "a.ini", std::string(profilefile::kMaxFileSize - 7, '\n'));
         return f / "a.ini";
       },
       EFBIG},
      {"a folder in place of the file",
       [](const TempFolder& f) {
         mkdir((f / "a.ini").c_str(), 0755);
         return f / "a.ini";
       },
       EISDIR},
      {"a plain file in place of its folder",
       [](const TempFolder& f) {
         // The path runs through "plain" as if it were a folder, so the system's answer is ENOTDIR
         // and not that the file is missing.
         WriteWholeFile(f / "plain", "");
         return f / "plain/a.ini";
       },
       ENOTDIR},
  };
  LogLines log;
  CLog::ReleaseInstance();
  // The sink points at the local log, so the instance is released again at the end of the test,
  // before log goes out of scope.
  CLog::Instance()->LineSink = TClosure<const char*>::Bind<&LogLines::Take>(&log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder caseFolder;
    const std::string target = c.prepare(caseFolder);
    const auto before = Snapshot(caseFolder.Path());
    log.lines.clear();
    EXPECT_FALSE(WriteOrLogRefusal(WriterRecordA(), target));
    EXPECT_FALSE(WriteOrLogRefusal(PinsSettings(), target));
    const std::string reason = std::string(": ") + std::strerror(c.error);
    // Compares the whole list, so a refusal that was logged twice or not at all fails too. The two
    // records differ in the wording of their line but share the path and the reason.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"settings not saved to " + target + reason,
                                        "Pins settings not saved to " + target + reason}));
    EXPECT_EQ(Snapshot(caseFolder.Path()), before);
  }
  log.lines.clear();
  EXPECT_TRUE(WriteOrLogRefusal(WriterRecordA(), path));
  EXPECT_TRUE(WriteOrLogRefusal(PinsSettings(), path));
  // A save that succeeds says nothing, also when the second record goes into the file that the
  // first has just made.
  EXPECT_TRUE(log.lines.empty());
  CLog::ReleaseInstance();
}

}  // namespace
