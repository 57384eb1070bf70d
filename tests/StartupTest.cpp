// The whole program, started as the entry starts it, with a temporary
// executable path: settings applied and saved, the log wired and written,
// the other windows reached from the menu, failures during start-up shown.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/FormAbout.h"
#include "forms/FormLog.h"
#include "forms/FormMain.h"
#include "forms/FormSettings.h"
#include "log/Log.h"
#include "platform/qt/Application.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/Screen.h"
#include "platform/vcl/IniFiles.h"
#include "platform/win32.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"
#include "tests/support/Utf16File.h"

namespace {

const char* const kStarted = "Application started";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A window pointer still names the window of an earlier run until its
    // creation sets it anew.
    frmMain = nullptr;
    frmSettings = nullptr;
    frmAbout = nullptr;
    frmLog = nullptr;
    SetScreenSizeForTests(1920, 1080);
    Application->SetExeNameForTests(folder / "pinlatch");
    SetMessageBoxRecorder([this](const MessageBoxCall& call) {
      boxes.push_back(call);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxRecorder(nullptr);
    Application->SetCreateFormHookForTests(nullptr);
  }

  std::string IniPath() const { return folder / "pinlatch.ini"; }
  std::string LogPath() const { return folder / "pinlatch.log"; }

  // Runs the program; whileRunning acts as the user once the loop runs, then
  // the main window is closed. Returns the entry's exit code, after teardown.
  int RunProgram(const std::function<void()>& whileRunning) {
    QTimer::singleShot(0, [&] {
      whileRunning();
      frmMain->close();
    });
    char noArguments[] = "";
    const int exitCode = WinMain(nullptr, nullptr, noArguments, 1);
    Application->DestroyForms();
    return exitCode;
  }

  // The rows the log window shows after its next refresh.
  static std::vector<std::string> LogRows() {
    if (!frmLog->isVisible()) frmLog->show();
    frmLog->tmrUpdateTimer(frmLog);
    const QAbstractItemModel* model = frmLog->ListView->model();
    std::vector<std::string> rows;
    for (int row = 0; row < model->rowCount(); ++row)
      rows.push_back(model->index(row, 0).data().toString().toStdString());
    return rows;
  }

  static void ExpectStartedLines(const std::vector<std::string>& rows, size_t count) {
    ASSERT_EQ(rows.size(), count);
    for (const std::string& row : rows) EXPECT_EQ(row.substr(23), std::string("  ") + kStarted);
  }

  // Chooses a menu command that opens a modal dialog; inDialog acts on it
  // while it is open. Returns once the command has run to its end.
  static void UseModalDialog(QAction* command, const std::function<void()>& inDialog) {
    command->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the command waits for its dialog";
    // Queued behind the command, so it runs inside the dialog's own loop.
    bool done = false;
    QTimer::singleShot(0, [&] {
      inDialog();
      done = true;
    });
    // Returns when the command that ran the dialog has also run what follows it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
  }
  static void UseSettingsDialog(const std::function<void()>& inDialog) {
    UseModalDialog(frmMain->actShowSettings, inDialog);
  }

  TempFolder folder;
  std::vector<MessageBoxCall> boxes;
};

TEST_F(StartupTest, StoredPlaceAndStyleAreAppliedButNeverTheStoredSize) {
  WriteWholeFile(IniPath(),
                 "[frmMain]\r\nAppWidth=900\r\nAppHeight=700\r\nAppPositionX=100\r\n"
                 "AppPositionY=120\r\nAlwaysOnTop=1\r\n");
  QSize designedSize;
  QRect outer;
  EXPECT_EQ(RunProgram([&] {
              EXPECT_EQ(frmMain->pos(), QPoint(100, 120));
              EXPECT_TRUE(frmMain->windowFlags() & Qt::WindowStaysOnTopHint);
              EXPECT_FALSE(frmMain->isMaximized());
              designedSize = frmMain->size();
              frmMain->move(140, 160);
              outer = frmMain->frameGeometry();
            }),
            0);
  EXPECT_NE(designedSize, QSize(900, 700));
  // What was written, before any clamp of the next start.
  const TIniFile saved(IniPath());
  EXPECT_EQ(saved.ReadInteger("frmMain", "AppPositionX", -1), 140);
  EXPECT_EQ(saved.ReadInteger("frmMain", "AppPositionY", -1), 160);
  EXPECT_EQ(saved.ReadInteger("frmMain", "AppWidth", -1), outer.width());
  EXPECT_EQ(saved.ReadInteger("frmMain", "AppHeight", -1), outer.height());
  EXPECT_EQ(saved.ReadInteger("frmMain", "AlwaysOnTop", -1), 1);
  EXPECT_EQ(saved.ReadInteger("frmMain", "Maximized", -1), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupTest, AProgramThatCannotWriteBesideItselfKeepsItsFilesInTheUsersFolders) {
  // Not even root can write to a folder that does not exist.
  Application->SetExeNameForTests(folder / "installed/pinlatch");
  const ScopedVariable config("XDG_CONFIG_HOME", folder / "config");
  const ScopedVariable state("XDG_STATE_HOME", folder / "state");
  std::filesystem::create_directories(folder / "config/pinlatch");
  WriteWholeFile(
      folder / "config/pinlatch/pinlatch.ini",
      "[frmMain]\r\nAppPositionX=100\r\nAppPositionY=120\r\n[Logging]\r\nLogToFile=1\r\n");
  RunProgram([&] {
    EXPECT_EQ(frmMain->pos(), QPoint(100, 120));
    // The choice made at start-up holds until the end.
    config.Set(folder / "elsewhere");
    state.Set(folder / "elsewhere");
    std::filesystem::create_directory(folder / "installed");
    frmMain->move(140, 160);
  });
  const TIniFile saved(folder / "config/pinlatch/pinlatch.ini");
  EXPECT_EQ(saved.ReadInteger("frmMain", "AppPositionX", -1), 140);
  const std::string logged = ReadWholeFile(folder / "state/pinlatch/pinlatch.log");
  EXPECT_EQ(logged.substr(23), std::string("  ") + kStarted + "\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder / "installed"));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

TEST_F(StartupTest, AMaximizedWindowKeepsTheGeometryAsReadWhenClosed) {
  WriteWholeFile(IniPath(), "[frmMain]\r\nMaximized=1\r\nAppPositionX=5000\r\nAppWidth=100\r\n");
  RunProgram([] { EXPECT_TRUE(frmMain->isMaximized()); });
  SettingsRecord saved;
  saved.Read(IniPath());
  EXPECT_TRUE(saved.Maximized);
  // What Read made of the file: the width falls back to 250, the position
  // comes back within the screen.
  EXPECT_EQ(saved.AppWidth, 250);
  EXPECT_EQ(saved.AppHeight, 300);
  EXPECT_EQ(saved.AppPositionX, 1920 - 250);
  EXPECT_EQ(saved.AppPositionY, 30);
}

TEST_F(StartupTest, EachShowLogsApplicationStartedToTheLogWindowAndTheFile) {
  WriteWholeFile(IniPath(), "[Logging]\r\nLogToFile=1\r\nMaxUiLogLines=2\r\n");
  RunProgram([] {
    ExpectStartedLines(LogRows(), 1);
    frmMain->hide();
    frmMain->show();
    frmMain->hide();
    frmMain->show();
    // Three lines logged, two kept: the capacity came from the settings.
    ExpectStartedLines(LogRows(), 2);
  });
  const std::string logged = ReadWholeFile(LogPath());
  ASSERT_EQ(logged.size(), 3 * (44 + 2));
  for (int line = 0; line < 3; ++line)
    EXPECT_EQ(logged.substr(line * 46 + 23, 23), std::string("  ") + kStarted + "\r\n");
}

TEST_F(StartupTest, WithoutLogToFileNoLogFileAppears) {
  RunProgram([] { ExpectStartedLines(LogRows(), 1); });
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(StartupTest, ViewLogShowsTheLogWindowAndOnlyRaisesItWhenVisible) {
  RunProgram([] {
    EXPECT_FALSE(frmLog->isVisible());
    frmMain->actShowLog->trigger();
    EXPECT_TRUE(frmLog->isVisible());
    const QRect placed = frmLog->geometry();
    frmMain->actShowLog->trigger();
    EXPECT_TRUE(frmLog->isVisible());
    EXPECT_EQ(frmLog->geometry(), placed);
    frmLog->close();
    EXPECT_FALSE(frmLog->isVisible());
    frmMain->actShowLog->trigger();
    EXPECT_TRUE(frmLog->isVisible());
    // Closing and showing again keeps what was logged.
    ExpectStartedLines(LogRows(), 1);
  });
}

TEST_F(StartupTest, SettingsDialogOptionsTakeEffectWhenItClosesAndReachTheFileAtTheEnd) {
  RunProgram([this] {
    const QPoint placed = frmMain->pos();
    UseSettingsDialog([] {
      frmSettings->chbAlwaysOnTop->click();
      frmSettings->chbLogToFile->click();
      frmSettings->cmbMaxUiLogLines->setCurrentIndex(0);
      emit frmSettings->cmbMaxUiLogLines->activated(0);  // "100"
      frmSettings->btnApply->click();
    });
    EXPECT_TRUE(frmMain->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(frmMain->pos(), placed);
    // No new show event: still the one line of the start.
    ExpectStartedLines(LogRows(), 1);
    // The log file is named at once and created empty; the INI file waits.
    EXPECT_TRUE(std::filesystem::exists(LogPath()));
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    for (int line = 0; line < 150; ++line) CSingleton<CLog>::Instance()->Log("line %d", line);
    EXPECT_EQ(LogRows().size(), 100u);
  });
  SettingsRecord saved;
  saved.Read(IniPath());
  EXPECT_TRUE(saved.AlwaysOnTop);
  EXPECT_TRUE(saved.LogToFile);
  EXPECT_EQ(saved.MaxUiLogLines, 100u);
}

TEST_F(StartupTest, CancelledSettingsDialogStillReappliesTheRecord) {
  WriteWholeFile(IniPath(), "[Logging]\r\nMaxUiLogLines=3\r\n");
  RunProgram([] {
    // Options changed behind the dialog's back are what a cancelled dialog re-applies.
    frmMain->settings.AlwaysOnTop = true;
    frmMain->settings.MaxUiLogLines = 5;
    UseSettingsDialog([] {
      frmSettings->chbAlwaysOnTop->click();
      frmSettings->btnCancel->click();
    });
    EXPECT_TRUE(frmMain->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frmMain->settings.AlwaysOnTop);
    for (int line = 0; line < 10; ++line) CSingleton<CLog>::Instance()->Log("line %d", line);
    EXPECT_EQ(LogRows().size(), 5u);
  });
}

TEST_F(StartupTest, HelpAboutShowsTheAboutBoxModallyUntilOk) {
  RunProgram([] {
    bool shownModally = false;
    UseModalDialog(frmMain->actShowAbout, [&] {
      shownModally = frmAbout->isVisible() && QApplication::activeModalWidget() == frmAbout;
      QTest::mouseClick(frmAbout->OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(frmAbout->isVisible());
  });
}

TEST_F(StartupTest, APortLeftOpenIsClosedWhenTheProgramEnds) {
  TempDeviceFolder devices;
  PseudoTerminal port;
  devices.AddLink("lp0", port.SlavePath());
  RunProgram([] {
    frmMain->btnOpen->click();
    EXPECT_EQ(frmMain->StatusBar->currentMessage().toStdString(), "LPT1 opened");
  });
  // The port is free again: an exclusive open succeeds.
  HANDLE again = CreateFileA("LPT1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
  EXPECT_TRUE(boxes.empty());
}

// A FIFO as the port takes no time-outs; a write to it must neither freeze
// the window when the FIFO is full nor end the program when its reader has
// gone. Either way the box shows the system's text and the settings are saved.
TEST_F(StartupTest, AWriteToAFifoThatRefusesItShowsTheSystemTextAndTheProgramGoesOn) {
  MessageLanguage untranslated("");
  struct Case {
    const char* what;
    std::function<void(Fifo&)> refuse;
    const char* text;
  };
  const Case cases[] = {
      {"full", &Fifo::FillUntilFull, "Resource temporarily unavailable\n"},
      {"reader gone", &Fifo::CloseReader, "Broken pipe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program must not count on the signal being ignored already.
    signal(SIGPIPE, SIG_DFL);
    boxes.clear();
    std::filesystem::remove(IniPath());
    TempDeviceFolder devices;
    Fifo fifo(devices.PathOf("lp0"));
    RunProgram([&] {
      frmMain->btnOpen->click();
      c.refuse(fifo);
      frmMain->btnWrite->click();
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "SetCommTimeouts failed");
    EXPECT_EQ(boxes[1].caption, "Write error");
    EXPECT_EQ(boxes[1].text, c.text + ("\nDevice " + devices.PathOf("lp0") + "."));
    EXPECT_TRUE(std::filesystem::exists(IniPath()));
  }
}

// Pipe full and nobody reading: a log line written to it would wait for ever,
// so the test gives up after a minute rather than hang.
TEST_F(StartupTest, AFifoAtTheLogPathIsLeftAloneAndTheLogWindowStillHasTheLine) {
  WriteWholeFile(IniPath(), "[Logging]\r\nLogToFile=1\r\n");
  Fifo fifo(LogPath());
  fifo.FillUntilFull();
  bool shown = false;
  std::vector<std::string> rows;
  alarm(60);
  EXPECT_EQ(RunProgram([&] {
              shown = frmMain->isVisible();
              rows = LogRows();
            }),
            0);
  alarm(0);
  EXPECT_TRUE(shown);
  ExpectStartedLines(rows, 1);
  EXPECT_TRUE(std::filesystem::is_fifo(LogPath()));
}

// The keys at the end of a file near the 1 MiB limit: a save that would take
// the file past it is refused, so every start still reads them; one that fits
// is made, and read at the next start.
TEST_F(StartupTest, AFileNearTheSizeLimitIsReadAtEveryStartAndNeverPushedPastIt) {
  const std::string keys = "[frmMain]\r\nAppPositionX=7\r\nAppPositionY=7\r\n";
  constexpr std::size_t kLimit = 1024 * 1024;
  struct Case {
    const char* name;
    std::size_t room;  // below the limit
    bool saved;
  };
  const Case cases[] = {{"no room for the save", 16, false}, {"room for the save", 4096, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = std::string(kLimit - c.room - keys.size(), '\n') + keys;
    WriteWholeFile(IniPath(), original);
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      QPoint placed;
      RunProgram([&] {
        placed = frmMain->pos();
        frmMain->move(placed + QPoint(1, 1));
      });
      EXPECT_EQ(placed, c.saved ? QPoint(6 + run, 6 + run) : QPoint(7, 7));
      const std::string file = ReadWholeFile(IniPath());
      EXPECT_LE(file.size(), kLimit);
      if (!c.saved) {
        EXPECT_EQ(file, original);
      }
    }
  }
}

// The main window saves as it closes, which nobody sees: a save refused
// there (here by the size limit, which holds for root too) leaves its reason
// in the log file, the one line besides the start.
TEST_F(StartupTest, ASaveRefusedAtTheEndIsSaidInTheLogFile) {
  const std::string keys = "[Logging]\r\nLogToFile=1\r\n";
  constexpr std::size_t kLimit = 1024 * 1024;
  const std::string original = std::string(kLimit - 5 - keys.size(), '\n') + keys;
  WriteWholeFile(IniPath(), original);
  RunProgram([] {});
  EXPECT_EQ(ReadWholeFile(IniPath()), original);
  const std::string logged = ReadWholeFile(LogPath());
  const std::string refusal =
      "  settings not saved to " + IniPath() + ": " + std::strerror(EFBIG) + "\r\n";
  ASSERT_EQ(logged.size(), 46 + 23 + refusal.size()) << logged;
  EXPECT_EQ(logged.substr(23, 23), std::string("  ") + kStarted + "\r\n");
  EXPECT_EQ(logged.substr(46 + 23), refusal);
}

TEST_F(StartupTest, AUtf16FileKeepsItsEncodingAndOneWithoutItsMarkIsLeftAlone) {
  const std::string keys = "; Größe\r\n[frmMain]\r\nAppPositionX=100\r\nAppPositionY=120\r\n";
  WriteWholeFile(IniPath(), Utf16Be(keys.c_str()));
  QPoint placed;
  RunProgram([&] { placed = frmMain->pos(); });
  EXPECT_EQ(placed, QPoint(100, 120));
  const std::string saved = ReadWholeFile(IniPath());
  ASSERT_EQ(saved.substr(0, 2), "\xFE\xFF");
  QStringDecoder bigEndian(QStringConverter::Utf16BE);
  const QString text = bigEndian(QByteArray::fromStdString(saved));
  EXPECT_FALSE(bigEndian.hasError());
  EXPECT_TRUE(text.contains("; Größe\r\n[frmMain]\r\n") && text.contains("\r\nAppWidth="))
      << text.toStdString();
  // The next start reads what the last one wrote and writes it again unchanged.
  RunProgram([&] { placed = frmMain->pos(); });
  EXPECT_EQ(placed, QPoint(100, 120));
  EXPECT_EQ(ReadWholeFile(IniPath()), saved);

  const std::string unmarked = Utf16Le(keys.c_str()).substr(2);
  WriteWholeFile(IniPath(), unmarked);
  RunProgram([] {});
  EXPECT_EQ(ReadWholeFile(IniPath()), unmarked);
}

TEST_F(StartupTest, WindowsAreCreatedInOrderAndDestroyedInReverse) {
  std::vector<std::string> created;
  Application->SetCreateFormHookForTests(
      [&](const std::type_info& type) { created.push_back(type.name()); });
  RunProgram([] {
    EXPECT_EQ(Application->MainForm(), frmMain);
    EXPECT_NE(frmSettings, nullptr);
    EXPECT_NE(frmAbout, nullptr);
    EXPECT_NE(frmLog, nullptr);
  });
  EXPECT_EQ(created, (std::vector<std::string>{typeid(TfrmMain).name(), typeid(TfrmSettings).name(),
                                               typeid(TfrmAbout).name(), typeid(TfrmLog).name()}));
}

struct StartupFailure {
  std::function<void()> raise;
  const char* expectedText;
};

TEST_F(StartupTest, AnExceptionDuringStartUpIsShownAndTheMainWindowNeverAppears) {
  const StartupFailure failures[] = {
      {[] { throw Exception("No about box today"); }, "No about box today"},
      {[] { throw std::length_error("basic_string::_M_create"); }, ""},
  };
  WriteWholeFile(IniPath(), "[Logging]\r\nLogToFile=1\r\n");
  for (const StartupFailure& failure : failures) {
    boxes.clear();
    Application->SetCreateFormHookForTests([&](const std::type_info& type) {
      if (type == typeid(TfrmAbout)) failure.raise();
    });
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    char noArguments[] = "";
    EXPECT_EQ(WinMain(nullptr, nullptr, noArguments, 1), 0);
    EXPECT_FALSE(loopRan);  // Run never started the loop
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_EQ(frmAbout, nullptr);
    Application->DestroyForms();
    QCoreApplication::processEvents();  // the pending timer, before loopRan goes

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Pinlatch");
    EXPECT_EQ(boxes[0].text, failure.expectedText);
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
    // The main window was never shown, so nothing was logged.
    EXPECT_EQ(ReadWholeFile(LogPath()), "");
  }
}

}  // namespace
