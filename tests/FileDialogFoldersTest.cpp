// The file dialogs start in the folder last used for their kind of file and
// suggest a name from the port and the time; the folders are [Pins] keys, so
// a restart keeps them, and one that no longer exists gives the home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <string>
#include <vector>

#include "pins/RecordingFiles.h"
#include "pins/SampleFolder.h"
#include "platform/qt/Application.h"
#include "platform/qt/FileDialog.h"
#include "settings/Settings.h"
#include "tests/support/PinsWindowTest.h"

namespace {

// ---- The [Pins] keys ------------------------------------------------------------

TEST(FolderKeys, AFolderReadsBackWholeAndOneThatCannotBeKeptLosesNothingElse) {
  // Blanks and quotes at the ends are what a reader of INI values might strip, so they must
  // survive the round trip. A line break does not fit in a one-line value; that folder reads back
  // empty.
  const struct {
    const char* name;
    std::string folder;
    std::string readBack;
  } cases[] = {
      {"plain", "/home/user/recordings", "/home/user/recordings"},
      {"blanks around it", " /tmp/two  blanks ", " /tmp/two  blanks "},
      {"quotes at both ends", "\"/tmp/quoted\"", "\"/tmp/quoted\""},
      {"a line break, not kept", "/tmp/line\nbreak", ""},
  };
  TempFolder folder;
  for (const auto& [name, path, readBack] : cases) {
    SCOPED_TRACE(name);
    PinsSettings written;
    written.RecordingFolder = path;
    // Built from the same path, so in the line break case both folders are lost while Sequence,
    // written beside them, must still read back.
    written.AnnotationFolder = path + "/csv";
    written.Sequence = "0F F0";
    // Every case writes over the same file, so the last one also shows that the quoted folder of
    // the case before it does not linger.
    const std::string ini = folder / "pinlatch.ini";
    ASSERT_TRUE(written.Write(ini));
    // A fresh object, so that nothing can come from the one just written.
    PinsSettings read;
    ASSERT_TRUE(read.Read(ini));
    EXPECT_EQ(read.RecordingFolder, readBack);
    EXPECT_EQ(read.AnnotationFolder, readBack.empty() ? "" : readBack + "/csv");
    EXPECT_EQ(read.Sequence, "0F F0");
  }
}

// ---- The names and folders ------------------------------------------------------

TEST(SuggestedNames, ThePortsNameAndTheLocalTimeToTheMinute) {
  // The seconds are cut off, not rounded: 14:12:59 gives 1412. Of a device path only the last part
  // is used, an empty port gives "recording", and single digits are padded to two.
  const QDateTime when(QDate(2026, 12, 18), QTime(14, 12, 59));
  EXPECT_EQ(SuggestedName("parport0", when, ".vcd"), "parport0-2026-12-18-1412.vcd");
  EXPECT_EQ(SuggestedName("/dev/parport1", when, "-annotations.csv"),
            "parport1-2026-12-18-1412-annotations.csv");
  EXPECT_EQ(SuggestedName("", QDateTime(QDate(2027, 1, 2), QTime(3, 4)), ".vcd"),
            "recording-2027-01-02-0304.vcd");
}

// ---- The Pins window's dialogs --------------------------------------------------

class FileDialogFoldersTest : public PinsWindowTest {
 protected:
  void SetUp() override {
    PinsWindowTest::SetUp();
    // Replaces the real dialogs: each call is noted in dialogs and answered at once with whatever
    // answer holds, so a test must set answer before the click.
    SetFileDialogRecorder([this](const FileDialogCall& call) {
      dialogs.push_back(call);
      return answer;
    });
    // A real file for the window to open, with a port name that the save test expects in its
    // suggestion. The 1001 reads from -995'000'000 to 5'000'000 are 1'000'000 apart, which puts
    // the change at 2'000'000 on a read.
    Recording saved;
    saved.port = "parport1";
    saved.changes = {{0, kAtRest}, {2'000'000, {0x81, 0x0C, 0x50}}};
    saved.end = 5'000'000;
    saved.reads = 1001;
    saved.firstRead = -995'000'000;
    ASSERT_EQ(mkdir(recordings.c_str(), 0700), 0);
    ASSERT_EQ(SaveVcd(QString::fromStdString(recordings + "/rec.vcd"), saved), 0);
  }

  void TearDown() override {
    // The form is closed while the recorder is still set. The recorder holds this fixture's
    // address, so it must be cleared before the fixture is destroyed.
    form.close();
    SetFileDialogRecorder(nullptr);
    PinsWindowTest::TearDown();
  }

  void OpenTheRecording(TfrmPins& window) {
    answer = {QString::fromStdString(recordings + "/rec.vcd"), "VCD files (*.vcd)"};
    Click(window.tabRecord->btnOpenRecording);
  }

  // The blank in the name takes a folder with a space through the dialogs and the settings.
  const std::string recordings = folder / "my recordings";
  std::vector<FileDialogCall> dialogs;
  FileChoice answer;
};

TEST_F(FileDialogFoldersTest, DialogsStartInTheFolderLastUsedAndSaveSuggestsAName) {
  OpenTheRecording(form);
  // If the recording did not open, the failure shows the first message box's text.
  ASSERT_NE(form.wavPins->ShownRecording(), nullptr) << (boxes.empty() ? "" : boxes[0].text);
  answer = {};  // cancelled
  // The minute may change during the click, so the time is taken on both sides of it and either
  // name is accepted.
  const QDateTime before = QDateTime::currentDateTime();
  Click(form.tabRecord->btnSaveRecording);
  const QDateTime after = QDateTime::currentDateTime();

  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].folder, QString::fromStdString(SampleFolder(Application->ExeName())))
      << "no folder used yet: the samples";
  // Opening and saving recordings share one folder: the open dialog's choice is where the save
  // dialog starts.
  EXPECT_EQ(dialogs[1].folder, QString::fromStdString(recordings));
  EXPECT_TRUE(dialogs[1].suggestedName == SuggestedName("parport1", before, ".vcd") ||
              dialogs[1].suggestedName == SuggestedName("parport1", after, ".vcd"))
      << dialogs[1].suggestedName.toStdString();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FileDialogFoldersTest, TheFolderIsKeptAcrossARestart) {
  OpenTheRecording(form);
  // The first window is closed before the second is made, as in a real restart.
  form.close();

  TestParallelPort* secondPort = nullptr;
  TfrmPins restarted{nullptr, PortAtRest(secondPort)};
  // The path is set before show, so the window has its INI file by the time it appears.
  restarted.iniPath = IniPath();
  restarted.show();
  answer = {};
  Click(restarted.tabRecord->btnOpenRecording);
  restarted.close();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].folder, QString::fromStdString(recordings));
}

TEST_F(FileDialogFoldersTest, AFolderThatNoLongerExistsGivesTheHomeFolder) {
  OpenTheRecording(form);
  // The file goes first because rmdir removes only an empty folder. The window has already noted
  // the folder by then.
  ASSERT_EQ(std::remove((recordings + "/rec.vcd").c_str()), 0);
  ASSERT_EQ(rmdir(recordings.c_str()), 0);
  answer = {};
  Click(form.tabRecord->btnOpenRecording);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].folder, QDir::homePath());
}

}  // namespace
