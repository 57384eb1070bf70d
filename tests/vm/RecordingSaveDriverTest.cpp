// Save recording in the Pins window, as root, inside the test machine with
// the kernel's protection of links in sticky folders on
// (fs.protected_symlinks=1): through another user's links in a folder of mode
// 1777, to an existing root-only file and to a login script not yet there,
// nothing is created or changed and a box gives the system's reason; through
// a user's own link the save goes through; over an earlier recording that an
// ACL and a user's attribute guard, both stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/FormPins.h"
#include "pins/RecordingFiles.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/KnownRecording.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/SigrokVcd.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"
#include "tests/support/Unprivileged.h"

namespace {

constexpr uid_t kOtherUser = 1000;
constexpr uid_t kUnprivileged = 65534;  // the user of ScopedUnprivileged
const std::string kRootOnly = "/etc/zz-pinlatch-root-only";
const std::string kLoginScript = "/etc/profile.d/zz-recording.sh";

// What a save might change: a file's owner, bits and bytes, or its absence.
std::string StateOf(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::strerror(errno);
  return std::to_string(status.st_uid) + " " + std::to_string(status.st_mode) + " " +
         ReadWholeFile(path);
}

// The owner, bits, ACL and user attribute of the file at path.
std::string GuardsOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << std::strerror(errno);
  std::string acl;
  EXPECT_EQ(RunCommand("getfacl --absolute-names --numeric --omit-header '" + path + "'", acl), 0)
      << acl;
  char value[16] = {};
  const ssize_t size = getxattr(path.c_str(), "user.pinlatch", value, sizeof value);
  return std::to_string(status.st_uid) + " " + std::to_string(status.st_mode & 07777) + "\n" + acl +
         (size < 0 ? std::strerror(errno) : std::string(value, size));
}

// An ext4 file system of its own, on a loop device, mounted at folder: the
// guest's tmpfs takes no user attributes (not before Linux 6.6) and the
// folder it shares with the host no ACLs.
class Ext4Mount {
 public:
  explicit Ext4Mount(const std::string& folder) : folder(folder) {
    const std::string image = folder + ".img";
    mounted = RunCommand("modprobe -a loop crc32c_generic ext4 && truncate -s 9M '" + image +
                             "' && mkfs.ext4 -q -F '" + image + "' && mkdir -p '" + folder +
                             "' && mount -o loop '" + image + "' '" + folder + "'",
                         output) == 0;
  }
  ~Ext4Mount() {
    std::string ignored;
    if (mounted) RunCommand("umount '" + folder + "'", ignored);
  }
  Ext4Mount(const Ext4Mount&) = delete;
  Ext4Mount& operator=(const Ext4Mount&) = delete;

  std::string folder;
  bool mounted = false;
  std::string output;
};

class RecordingSaveDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile("/proc/sys/fs/protected_symlinks", "1");
    chmod(work.Path().c_str(), 0755);
    SetMessageBoxRecorder([this](const MessageBoxCall& call) {
      boxes.push_back(call.caption + ": " + call.text);
      return IDOK;
    });
    SetFileDialogRecorder([this](const FileDialogCall&) { return answer; });
    ASSERT_EQ(SaveVcd(QString::fromStdString(work / "known.vcd"), KnownRecording()), 0);
    answer = {QString::fromStdString(work / "known.vcd"), QStringLiteral("VCD files (*.vcd)")};
    QTest::mouseClick(pins.tabRecord->btnOpenRecording, Qt::LeftButton);
    ASSERT_NE(pins.wavPins->ShownRecording(), nullptr) << ::testing::PrintToString(boxes);
    shownVcd = VcdText(*pins.wavPins->ShownRecording());
  }
  void TearDown() override {
    SetFileDialogRecorder(nullptr);
    SetMessageBoxRecorder(nullptr);
    std::remove(kRootOnly.c_str());
    std::remove(kLoginScript.c_str());
  }

  // Saves the recording shown as path, as the user would.
  void SaveAs(const std::string& path) {
    boxes.clear();
    answer = {QString::fromStdString(path), QStringLiteral("VCD files (*.vcd)")};
    QTest::mouseClick(pins.tabRecord->btnSaveRecording, Qt::LeftButton);
  }

  // A link in the shared folder that user made.
  std::string LinkOf(uid_t user, const std::string& name, const std::string& target) {
    const std::string link = shared + "/" + name;
    EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0) << std::strerror(errno);
    EXPECT_EQ(lchown(link.c_str(), user, user), 0) << std::strerror(errno);
    return link;
  }

  MessageLanguage untranslated{""};
  LogWindowStandIn logWindow;
  TempFolder work;
  const std::string shared = [this] {
    const std::string folder = work / "shared";
    mkdir(folder.c_str(), 01777);
    chmod(folder.c_str(), 01777);
    return folder;
  }();
  TfrmPins pins{nullptr};
  std::vector<std::string> boxes;
  FileChoice answer;
  std::string shownVcd;
};

TEST_F(RecordingSaveDriverTest, RootSavesThroughNoOtherUsersLinkInASharedFolder) {
  WriteWholeFile(kRootOnly, "root's own\n");
  chmod(kRootOnly.c_str(), 0600);
  std::remove(kLoginScript.c_str());
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {{"an existing root-only file", kRootOnly},
                        {"a login script not yet there", kLoginScript}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = LinkOf(kOtherUser, "run.vcd", c.target);
    const auto before = Snapshot(shared);
    const std::string targetBefore = StateOf(c.target);
    SaveAs(link);
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not save the recording: " +
                                              std::string(std::strerror(EACCES)) + "\n"});
    EXPECT_EQ(Snapshot(shared), before);
    EXPECT_EQ(StateOf(c.target), targetBefore);
    std::remove(link.c_str());
  }
}

TEST_F(RecordingSaveDriverTest, AUserSavesThroughTheirOwnLink) {
  const std::string home = work / "home";
  mkdir(home.c_str(), 0755);
  ASSERT_EQ(chown(home.c_str(), kUnprivileged, kUnprivileged), 0);
  const std::string link = LinkOf(kUnprivileged, "mine.vcd", home + "/mine.vcd");
  {
    const ScopedUnprivileged user;
    SaveAs(link);
  }
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadWholeFile(home + "/mine.vcd"), shownVcd);
  struct stat status {};
  ASSERT_EQ(stat((home + "/mine.vcd").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kUnprivileged);
}

TEST_F(RecordingSaveDriverTest, SavingOverARecordingKeepsItsAclAndAttribute) {
  const Ext4Mount ext4(work / "ext4");
  ASSERT_TRUE(ext4.mounted) << ext4.output;
  const std::string earlier = ext4.folder + "/earlier.vcd";
  WriteWholeFile(earlier, "an earlier recording");
  ASSERT_EQ(chown(earlier.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(earlier.c_str(), 0640), 0);
  std::string acl;
  ASSERT_EQ(RunCommand("setfacl -m u:12345:r '" + earlier + "'", acl), 0) << acl;
  ASSERT_EQ(setxattr(earlier.c_str(), "user.pinlatch", "mine", 4, 0), 0) << std::strerror(errno);
  const std::string guards = GuardsOf(earlier);
  ASSERT_NE(guards.find("user:12345:r--"), std::string::npos) << guards;
  ASSERT_NE(guards.find("mine"), std::string::npos) << guards;

  SaveAs(earlier);
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  EXPECT_EQ(ReadWholeFile(earlier), shownVcd);
  EXPECT_EQ(GuardsOf(earlier), guards);
}

}  // namespace
