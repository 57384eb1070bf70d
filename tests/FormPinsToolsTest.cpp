// The Pins window's timed tools driven as a user drives them, against a port
// in memory: recording with its figures, log line, files and the data pins as
// inputs; pulses, sequences and their Stop and Close; the connection finder;
// the [Pins] keys. The port worker runs for real on its thread; the tests wait
// for what the window shows, never for a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "forms/FormPins.h"
#include "forms/SignalPinsDialog.h"
#include "log/Log.h"
#include "pins/RecordingFiles.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/KnownRecording.h"
#include "tests/support/PinsWindowTest.h"

namespace {

constexpr std::uint8_t BusyBit = 0x80;  // inverted: set is pin 11 low

std::string Text(const QString& text) { return text.toStdString(); }

// The window with its port open, and file dialogs answered from answer.
class FormPinsToolsTest : public PinsWindowTest {
 protected:
  // The base class is set up first, since the form and port used here come from it. The dialog
  // recorder is in place before the port is opened, and the assertion stops a test whose port did
  // not open.
  void SetUp() override {
    PinsWindowTest::SetUp();
    // The lambda reads answer at the moment a dialog is asked for, so a test sets answer before
    // the click that leads to the dialog.
    SetFileDialogRecorder([this](const FileDialogCall& call) {
      dialogs.push_back(call);
      return answer;
    });
    Click(form.btnOpen);
    ASSERT_EQ(port->Opened(), "parport0");
    // Whatever opening the port logged is dropped, so the line counts in the tests start from
    // zero.
    lines.clear();
  }

  // The window is closed while the file dialogs are still answered. The recorder is then removed
  // because its lambda holds this fixture's address, which must not outlive the fixture.
  void TearDown() override {
    form.close();
    SetFileDialogRecorder(nullptr);
    PinsWindowTest::TearDown();
  }

  // The three ways a job ends with the window: its Stop button, Close, and
  // closing the window; each leaves the window shown and the port open again.
  std::vector<std::pair<const char*, std::function<void()>>> WaysToEnd(QWidget* stop) {
    // The stop button is held as a copied pointer, and the other two ways reach the form through
    // this, so the returned functions must be called while the fixture lives.
    return {{"Stop", [stop] { Click(stop); }},
            {"Close", [this] { Click(form.btnClose); }},
            {"closing the window", [this] { form.close(); }}};
  }
  // Run at the top of each round over WaysToEnd. In the first round SetUp has already opened the
  // port, so Open is clicked only if the port is found closed.
  void ShowOpen() {
    form.show();
    if (!port->IsOpen()) Click(form.btnOpen);
  }

  // The lines logged that start with start.
  std::vector<std::string> LinesStarting(const std::string& start) const {
    std::vector<std::string> found;
    // With position 0, rfind can match at the very start of the line and nowhere else, which makes
    // this a prefix test that does not search the rest.
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
  }

  // BUSY flips at every hundredth status read, for the first 10000 reads.
  void MakeBusyToggle() {
    // The condition holds for the counts 99, 199 and so on up to 9999, which is 100 values. The
    // limit keeps the number of changes small however long a recording runs, and it applies to the
    // port's own count of status reads, not to the recording's.
    port->SetStatusScript([](TestParallelPort::State& device) {
      if (device.statusReads % 100 == 99 && device.statusReads < 10000)
        device.hardware.status ^= BusyBit;
    });
  }

  // Records for 200 ms at once and waits for the recording to be shown: long
  // enough for hundreds of reads even in a sanitizer build, whose worker
  // spends milliseconds reserving the recording before its first read.
  const Recording& RecordShort() {
    MakeBusyToggle();
    // The length box is in seconds, so 0.200 is the 200 ms that the first test checks as
    // 200'000'000 ns.
    form.tabRecord->spnLength->setValue(0.200);
    form.tabRecord->cmbTrigger->setCurrentIndex(0);
    Click(form.tabRecord->btnRecord);
    // This is an EXPECT because a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns a reference.
    EXPECT_TRUE(Eventually([this] { return form.wavPins->ShownRecording() != nullptr; }));
    // The reference is to the recording the waveform view holds, not to a copy. Tests that go on
    // to save or open files copy it first, so that they compare against their own data.
    return *form.wavPins->ShownRecording();
  }

  // Starts a recording that only Stop or Close ends.
  void RecordLong() {
    MakeBusyToggle();
    // Sixty seconds is far longer than the tests need, so the recording is still running when they
    // press Stop or Close. The trigger is left as the test has it.
    form.tabRecord->spnLength->setValue(60);
    Click(form.tabRecord->btnRecord);
    // The state line is awaited because the worker starts on its own thread: a write made after
    // this point falls inside the recording, not before it.
    ASSERT_TRUE(Eventually(
        [this] { return form.tabRecord->lblRecordState->text().startsWith("Recording:"); }));
  }

  // Both halves are needed. An enabled Record button is also the state before any recording, and a
  // shown recording alone would not say that the controls are back.
  bool RecordingShown() const {
    return form.tabRecord->btnRecord->isEnabled() && form.wavPins->ShownRecording();
  }

  // The file dialogs asked for, in order. Tests check its size to prove that one click led to one
  // dialog.
  std::vector<FileDialogCall> dialogs;
  // What the next file dialog returns: the chosen path and the chosen filter.
  FileChoice answer;
};

TEST_F(FormPinsToolsTest, RecordingShowsItsFiguresWaveformsAndOneLogLine) {
  const Recording& recording = RecordShort();
  EXPECT_EQ(recording.port, "parport0");
  EXPECT_GT(recording.changes.size(), 2u);
  // BUSY changes at most once in a hundred status reads and a read that finds nothing new adds no
  // change, so the reads must outnumber the changes.
  EXPECT_GT(recording.reads, recording.changes.size());
  EXPECT_GE(recording.end, 200'000'000);
  // The expected parts are built from the recording itself, because the number of reads and
  // changes differs from run to run.
  const std::string figures = Text(form.tabRecord->lblFigures->text());
  EXPECT_NE(figures.find(std::to_string(recording.reads) + " reads at "), std::string::npos)
      << figures;
  EXPECT_NE(figures.find(std::to_string(recording.changes.size()) + " changes kept"),
            std::string::npos)
      << figures;
  EXPECT_NE(figures.find("longest gap"), std::string::npos) << figures;
  const std::vector<std::string> logged = LinesStarting("recording parport0: trigger ");
  ASSERT_EQ(logged.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(logged[0].find(", " + std::to_string(recording.changes.size()) + " changes"),
            std::string::npos)
      << logged[0];
  EXPECT_TRUE(form.tabRecord->btnSaveRecording->isEnabled());
  EXPECT_TRUE(form.tabRecord->btnRecord->isEnabled());
  EXPECT_FALSE(form.tabRecord->btnStopRecording->isEnabled());
}

TEST_F(FormPinsToolsTest, StopEndsARecordingAndKeepsWhatItHas) {
  RecordLong();
  // While the recording runs its settings are locked, so they cannot come to differ from what is
  // being recorded.
  EXPECT_FALSE(form.tabRecord->btnRecord->isEnabled());
  EXPECT_FALSE(form.tabRecord->spnLength->isEnabled());
  Click(form.tabRecord->btnStopRecording);
  // Stop is a request to the worker's thread, so the result is awaited, not read straight after
  // the click.
  ASSERT_TRUE(Eventually([this] { return RecordingShown(); }));
  const Recording& recording = *form.wavPins->ShownRecording();
  // The limit is the 60 s asked for, in nanoseconds. An end below it shows that Stop cut the
  // recording short.
  EXPECT_LT(recording.end, 60'000'000'000);
  EXPECT_GT(recording.changes.size(), 1u);
  EXPECT_EQ(LinesStarting("recording parport0").size(), 1u);
}

TEST_F(FormPinsToolsTest, WritesWhileRecordingGoThroughTheRecorderAndEnterTheRecording) {
  RecordLong();
  Click(form.chbD0);           // 0x81 -> 0x80
  Click(form.btnPulseStrobe);  // pin 1 low and back high
  Click(form.tabRecord->btnStopRecording);
  ASSERT_TRUE(Eventually([this] { return RecordingShown(); }));
  // The exact list proves order and count: one data write for D0, then the strobe pulse as two
  // control writes. Bit 0 of control drives pin 1 inverted, so 0x0C becomes 0x0D for low and goes
  // back to 0x0C.
  EXPECT_EQ(port->Writes(),
            (std::vector<std::string>{"data 0x80", "control 0x0D", "control 0x0C"}));
  EXPECT_EQ(port->Hardware().data, 0x80);
  const Recording& recording = *form.wavPins->ShownRecording();
  std::vector<std::uint8_t> data;
  // A change is also kept when BUSY flips, so the same data byte appears in many entries. Dropping
  // neighbours that are equal turns 0x81, 0x81, 0x80, 0x80 into 0x81, 0x80, which leaves just the
  // steps of the data register.
  for (const RecordedChange& change : recording.changes)
    if (data.empty() || data.back() != change.registers.data) data.push_back(change.registers.data);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0x81, 0x80}));
  EXPECT_EQ(LinesStarting("data 0x80").size(), 1u);
  EXPECT_EQ(LinesStarting("pin 1 STROBE pulse").size(), 1u);
  EXPECT_TRUE(form.chbStrobe->isChecked());
}

TEST_F(FormPinsToolsTest, AWriteThatFailsWhileRecordingShowsTheSystemsTextOnce) {
  RecordLong();
  // EIO is the error whose system text is "Input/output error", which the box must show word for
  // word.
  port->SetWriteError(EIO);
  Click(form.chbD0);
  ASSERT_TRUE(Eventually([this] { return !boxes.empty(); }));
  // That no second box appears is not an event that can be awaited, so the test gives one 100 ms
  // to turn up before it compares the whole list.
  QTest::qWait(100);
  Click(form.tabRecord->btnStopRecording);
  ASSERT_TRUE(Eventually([this] { return RecordingShown(); }));
  EXPECT_EQ(boxes,
            (std::vector<Box>{{"Write error", "Input/output error\n\nDevice /dev/parport0."}}));
}

TEST_F(FormPinsToolsTest, DataPinsAsInputsAreShownAndUndoneOnStopAndOnClose) {
  for (const auto& [how, end] : WaysToEnd(form.tabRecord->btnStopRecording)) {
    SCOPED_TRACE(how);
    ShowOpen();
    // Cleared in each round, so that the first and last writes checked below belong to this
    // round's job.
    port->ClearWrites();
    form.tabRecord->chbDataInputs->setChecked(true);
    // setChecked does not send the clicked signal, so the handler is called by hand, as a user's
    // click would have it called.
    form.tabRecord->chbDataInputsClick(form.tabRecord->chbDataInputs);
    // The data pins can be chosen as trigger pins once they are inputs; findText gives -1 for an
    // entry that is not there.
    EXPECT_GE(form.tabRecord->cmbTriggerPin->findText("pin 2 D0"), 0);
    RecordLong();
    EXPECT_FALSE(form.pnlData->isEnabled());
    EXPECT_NE(Text(form.tabRecord->lblRecordState->text()).find("data pins are inputs"),
              std::string::npos);
    end();
    // The disabled Stop button is the sign shared by all three endings that the job is over, so
    // one wait serves them all.
    ASSERT_TRUE(Eventually([this] { return !form.tabRecord->btnStopRecording->isEnabled(); }));
    EXPECT_FALSE(port->DataPinsAreInputs());
    ASSERT_FALSE(port->Writes().empty());
    // The order matters here: the pins are turned to inputs before anything else is written, and
    // turned back to outputs as the last write of all.
    EXPECT_EQ(port->Writes().front(), "data pins in");
    EXPECT_EQ(port->Writes().back(), "data pins out");
    EXPECT_TRUE(form.pnlData->isEnabled());
  }
}

TEST_F(FormPinsToolsTest, SaveWritesTheShownRecordingInTheFormatOfTheChosenFilter) {
  // Taken as a copy, since the expected file texts are made from it and must not depend on what
  // the window shows later.
  const Recording recording = RecordShort();
  // The filter decides the format, and the name decides just the extension. "rec" has none and
  // gets the filter's, while "kept.txt" keeps its own and is still written as CSV.
  const struct {
    const char* name;
    QString filter;
    const char* saved;
    std::string text;
  } cases[] = {
      {"rec", "VCD files (*.vcd)", "rec.vcd", VcdText(recording)},
      {"rec", "CSV files (*.csv)", "rec.csv", CsvText(recording)},
      {"kept.txt", "CSV files (*.csv)", "kept.txt", CsvText(recording)},
  };
  for (const auto& [name, filter, saved, text] : cases) {
    SCOPED_TRACE(saved);
    answer = {QString::fromStdString(folder / name), filter};
    dialogs.clear();
    // Cleared for each case, so the comparison below also proves that a save logs nothing besides
    // its one line.
    lines.clear();
    Click(form.tabRecord->btnSaveRecording);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].filters, (QStringList{"VCD files (*.vcd)", "CSV files (*.csv)"}));
    EXPECT_EQ(ReadWholeFile(folder / saved), text);
    EXPECT_EQ(lines, (std::vector<std::string>{"recording saved as " + folder / saved}));
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FormPinsToolsTest, SaveOrOpenThatFailsShowsTheSystemsTextAndChangesNothing) {
  const Recording recording = RecordShort();
  lines.clear();
  // The folder "missing" does not exist, so the save fails with the system's "No such file or
  // directory". The open below fails the same way on a file that is not there.
  answer = {QString::fromStdString(folder / "missing/rec.vcd"), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnSaveRecording);
  answer = {QString::fromStdString(folder / "missing.vcd"), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnOpenRecording);
  EXPECT_EQ(boxes,
            (std::vector<Box>{{"Could not save the recording", "No such file or directory\n"},
                              {"Could not open the recording", "No such file or directory\n"}}));
  EXPECT_TRUE(lines.empty());
  // A failed open must leave the earlier recording on show, so its number of changes is compared
  // with the copy taken before.
  ASSERT_NE(form.wavPins->ShownRecording(), nullptr);
  EXPECT_EQ(form.wavPins->ShownRecording()->changes.size(), recording.changes.size());
}

TEST_F(FormPinsToolsTest, OpenShowsAPinlatchVcd) {
  Recording saved;
  saved.port = "parport1";
  // Times are in nanoseconds, so the second change comes at 2 ms. It differs from the first in its
  // registers, as otherwise it would not be a change.
  saved.changes = {{0, kAtRest}, {2'000'000, {0x81, 0x0C, 0x50}}};
  saved.end = 5'000'000;
  saved.reads = 1001;
  saved.firstRead = -995'000'000;  // 1000 reads a second over the second up to the end
  ASSERT_EQ(SaveVcd(QString::fromStdString(folder / "ours.vcd"), saved), 0);

  answer = {QString::fromStdString(folder / "ours.vcd"), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnOpenRecording);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(dialogs[0].save);
  ASSERT_NE(form.wavPins->ShownRecording(), nullptr);
  const Recording& shown = *form.wavPins->ShownRecording();
  EXPECT_EQ(shown.port, "parport1");
  ASSERT_EQ(shown.changes.size(), 2u);
  EXPECT_EQ(shown.changes[1].time, 2'000'000);
  // The mask keeps bits 3 to 7, the five status bits that stand for input pins. The lower three
  // carry no pin and may differ after a round trip through the file.
  EXPECT_EQ(shown.changes[1].registers.status & 0xF8, 0x50);
  // The rate counts the intervals between reads: 1001 reads make 1000 intervals, and from
  // -995'000'000 to 5'000'000 ns is one second, which gives 1000 reads/s.
  EXPECT_NE(Text(form.tabRecord->lblFigures->text()).find("1001 reads at 1000 reads/s;"),
            std::string::npos)
      << Text(form.tabRecord->lblFigures->text());

  // Live drops the opened recording, and with nothing shown there is nothing to save.
  Click(form.tabRecord->btnLive);
  EXPECT_EQ(form.wavPins->ShownRecording(), nullptr);
  EXPECT_FALSE(form.tabRecord->btnSaveRecording->isEnabled());
}

// Another program's file: its signals' pins asked for once and kept, the
// file shown read-only with what it does not show, saved as Pinlatch's own;
// one that cannot be read refused with its line and reason.
TEST_F(FormPinsToolsTest, OpenShowsAnotherProgramsVcdOnThePinsChosenAndSavesItAsOurs) {
  // With a timescale of 1 ns, clk is 0 at 0, 1 at 13 and 0 at 29, so three changes over 29 ns are
  // expected. The four-bit nibble cannot go on one pin and must be named as not shown.
  WriteWholeFile(folder / "theirs.vcd",
                 "$timescale 1ns $end\n$scope module top $end\n$var wire 1 ! clk $end\n"
                 "$var reg 4 \" nibble $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n"
                 "b0000 \"\n#13\n1!\n#29\n0!\n");
  std::vector<SignalsOnPins> asked;
  // This stands in for the dialog that asks for pins. It notes the guess it is given and answers
  // with clk on pin 11, whatever the guess was.
  SetSignalPinsRecorder([&asked](const SignalsOnPins& guessed) {
    asked.push_back(guessed);
    return SignalsOnPins{{"clk", 11}};
  });
  answer = {QString::fromStdString(folder / "theirs.vcd"), "VCD files (*.vcd)"};
  // The same file is opened twice: the first open asks for the pins, and the second must reach the
  // same result without asking.
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    Click(form.tabRecord->btnOpenRecording);
    EXPECT_EQ(boxes.size(), 0u);
    ASSERT_NE(form.wavPins->ShownRecording(), nullptr);
    const Recording& shown = *form.wavPins->ShownRecording();
    EXPECT_FALSE(shown.hasReadFigures);
    ASSERT_EQ(shown.changes.size(), 3u);
    EXPECT_EQ(shown.changes[1].time, 13);
    // At 13 ns clk is 1, so the pin must read high, although pin 11 is BUSY and its register bit
    // is then 0.
    EXPECT_TRUE(PinLevel(*PinNumbered(11), shown.changes[1].registers));
    EXPECT_EQ(Text(form.tabRecord->lblFigures->text()),
              "3 changes over 29 ns. Reads and the gaps between them: not in this file, which "
              "another program wrote. Not shown: 1 vector (nibble).");
    EXPECT_NE(Text(form.tabRecord->lblRecordState->text()).find("read-only"), std::string::npos);
  }
  // Asked the first time only: the choice is kept for the same signals.
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].size(), 1u);
  EXPECT_EQ(asked[0][0].signal, "clk");
  char kept[64] = "";
  // The choice is read back from the file itself, as pin, colon, signal name. The empty default
  // makes a missing key fail the comparison.
  GetPrivateProfileStringA("Pins", "VcdSignalPins", "", kept, sizeof kept, IniPath().c_str());
  EXPECT_STREQ(kept, "11:clk");
  {
    // A second window on the same ini file but with its own port, which is not opened: showing a
    // file needs no open port. The recorders are not tied to one window, so its dialogs get the
    // same answers and a second question would be counted in asked.
    TfrmPins next(nullptr, std::make_unique<TestParallelPort>());
    next.iniPath = IniPath();
    next.show();
    Click(next.tabRecord->btnOpenRecording);
    ASSERT_NE(next.wavPins->ShownRecording(), nullptr);
    EXPECT_EQ(next.wavPins->ShownRecording()->changes.size(), 3u);
    EXPECT_EQ(asked.size(), 1u) << "the pins kept in [Pins] are taken in the next window";
  }

  answer = {QString::fromStdString(folder / "saved.vcd"), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnSaveRecording);
  Recording again;
  // Opened directly, without the window, so the check is on what the saved file itself holds.
  const OpenResult reopened = OpenVcd(QString::fromStdString(folder / "saved.vcd"), again);
  ASSERT_TRUE(reopened.Opened()) << Text(reopened.refusal);
  EXPECT_NE(ReadWholeFile(folder / "saved.vcd").find("Pinlatch recording"), std::string::npos);
  EXPECT_EQ(again.changes.size(), 3u);
  // Saving as Pinlatch's own must not invent read figures. The other program's file had none, and
  // that has to survive the round trip.
  EXPECT_FALSE(again.hasReadFigures);

  WriteWholeFile(folder / "broken.vcd", "$scope module top $end\n$var wire 1 ! clk $end\n");
  answer = {QString::fromStdString(folder / "broken.vcd"), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnOpenRecording);
  // The recorder refers to the local variable asked, so it is removed before that goes out of
  // scope, and ahead of the ASSERT below, which can leave the test early.
  SetSignalPinsRecorder(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Could not open the recording");
  EXPECT_EQ(boxes[0].text,
            "This file cannot be shown: line 3, the file ends before \"$enddefinitions\", so it "
            "holds no changes; it may not be a value change dump.");
  // The count is still one: the broken file is refused before any question about pins.
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(FormPinsToolsTest, PulsesReturnToWhatWasThereAndLogWhatWasAchieved) {
  // A pulse is two writes, the new value and then the one that was there: data 0x24 and back to
  // 0x81, or control 0x0D and back to 0x0C.
  const struct {
    const char* what;
    QWidget* send;
    std::vector<std::string> writes;
    const char* logged;
  } cases[] = {
      {"byte",
       form.tabPulse->btnSendPulse,
       {"data 0x24", "data 0x81"},
       "pulse data 24 for 0.100 ms: held "},
      {"pin",
       form.tabPulse->btnSendPinPulse,
       {"control 0x0D", "control 0x0C"},
       "pulse pin 1 STROBE for 0.100 ms: held "},
  };
  form.tabPulse->edtPulseByte->setText("24");
  // The box is in milliseconds, so 0.1 is what the log lines give as 0.100 ms.
  form.tabPulse->spnPulseWidth->setValue(0.1);
  form.tabPulse->cmbPulsePin->setCurrentIndex(form.tabPulse->cmbPulsePin->findText("pin 1 STROBE"));
  for (const auto& [what, send, writes, logged] : cases) {
    SCOPED_TRACE(what);
    port->ClearWrites();
    lines.clear();
    Click(send);
    // One button serves as the sign for both cases, because the two Send buttons are disabled
    // together while a pulse runs.
    ASSERT_TRUE(Eventually([this] { return form.tabPulse->btnSendPulse->isEnabled(); }));
    EXPECT_EQ(port->Writes(), writes);
    const std::vector<std::string> pulses = LinesStarting("pulse ");
    ASSERT_EQ(pulses.size(), 1u) << ::testing::PrintToString(lines);
    // Only the start of the line is compared, up to "held ", since the time achieved varies from
    // run to run.
    EXPECT_EQ(pulses[0].rfind(logged, 0), 0u) << pulses[0];
    EXPECT_EQ(Text(form.tabPulse->lblPulseState->text()), pulses[0]);
  }
  EXPECT_EQ(form.edtHex->text(), "81");
  EXPECT_TRUE(form.chbStrobe->isChecked());
}

TEST_F(FormPinsToolsTest, ASecondSendWhileOneRunsIsRefusedInPlaceAndClosingEndsIt) {
  form.tabPulse->edtPulseByte->setText("24");
  // Ten seconds, so the pulse cannot end by itself before the window is closed.
  form.tabPulse->spnPulseWidth->setValue(10000);
  Click(form.tabPulse->btnSendPulse);
  // Checked straight after the click, without waiting: the buttons must be disabled by the time
  // the click handler returns, not when the worker gets going.
  EXPECT_FALSE(form.tabPulse->btnSendPulse->isEnabled());
  EXPECT_FALSE(form.tabPulse->btnSendPinPulse->isEnabled());
  EXPECT_FALSE(form.tabSequence->btnStartSequence->isEnabled());
  // A press that reaches the handler all the same is refused by the worker.
  form.tabPulse->btnSendPinPulseClick(form.tabPulse->btnSendPinPulse);
  EXPECT_NE(Text(form.tabPulse->lblPulseState->text()).find("runs"), std::string::npos);
  // The window showing 24 means that the pulse's first write has been made, so the close that
  // follows interrupts a pulse under way.
  ASSERT_TRUE(Eventually([this] { return form.edtHex->text() == "24"; }));
  form.close();
  // There is no wait here, so close may return only after the worker has written 0x81 back and the
  // pulse has been logged.
  EXPECT_EQ(port->Writes(), (std::vector<std::string>{"data 0x24", "data 0x81"}));
  const std::vector<std::string> pulses = LinesStarting("pulse data 24");
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_NE(pulses[0].find("stopped early"), std::string::npos) << pulses[0];
}

TEST_F(FormPinsToolsTest, SequenceSendsItsBytesInOrderForEachRun) {
  form.tabSequence->cmbPreset->setCurrentIndex(1);
  // Setting the index in code does not send the activated signal that a user's choice sends, so
  // the handler is called by hand.
  form.tabSequence->cmbPresetChange(form.tabSequence->cmbPreset);
  EXPECT_EQ(form.tabSequence->edtSequence->text(), "01 02 04 08 10 20 40 80");
  // Typed as real key presses, because QLineEdit sends textEdited for typing but not for setText.
  // The text no longer matches the preset, so the list goes back to its first entry.
  QTest::keyClicks(form.tabSequence->edtSequence, " 01");
  EXPECT_EQ(form.tabSequence->cmbPreset->currentIndex(), 0);
  form.tabSequence->edtSequence->setText("01 02 04 08");
  form.tabSequence->spnStep->setValue(0.1);
  form.tabSequence->spnRepeats->setValue(2);
  Click(form.tabSequence->btnStartSequence);
  ASSERT_TRUE(Eventually([this] { return form.tabSequence->btnStartSequence->isEnabled(); }));
  // Four bytes sent twice make the 8 steps reported below. Unlike a pulse, a sequence writes
  // nothing back at its end, so the last byte, 0x08, stays on the pins and in the hex box.
  EXPECT_EQ(port->Writes(),
            (std::vector<std::string>{"data 0x01", "data 0x02", "data 0x04", "data 0x08",
                                      "data 0x01", "data 0x02", "data 0x04", "data 0x08"}));
  EXPECT_EQ(Text(form.tabSequence->lblSequenceState->text()), "Done: 8 steps");
  const std::vector<std::string> runs =
      LinesStarting("sequence 01 02 04 08 every 0.100 ms, 2 times: 8 steps");
  EXPECT_EQ(runs.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(form.edtHex->text(), "08");
}

TEST_F(FormPinsToolsTest, BadSequenceTextIsRefusedInPlace) {
  form.tabSequence->edtSequence->setText("01 xyz");
  Click(form.tabSequence->btnStartSequence);
  // Bytes are counted from 1, so the second word is byte 2. The whole text is checked before
  // anything is sent: the valid 01 in front is not written either.
  EXPECT_EQ(Text(form.tabSequence->lblSequenceState->text()),
            "\"xyz\" (byte 2) is not a byte in hex: use 00 to FF");
  EXPECT_TRUE(form.tabSequence->btnStartSequence->isEnabled());
  EXPECT_TRUE(port->Writes().empty());
}

TEST_F(FormPinsToolsTest, StopAndCloseLeaveTheSequenceAtTheStepReachedAndSayWhich) {
  for (const auto& [how, end] : WaysToEnd(form.tabSequence->btnStopSequence)) {
    SCOPED_TRACE(how);
    ShowOpen();
    lines.clear();
    form.tabSequence->edtSequence->setText("11 22 33");
    form.tabSequence->spnStep->setValue(5);
    // Zero repeats means that the sequence runs until it is stopped, which the log line gives as
    // "until Stop".
    form.tabSequence->spnRepeats->setValue(0);
    Click(form.tabSequence->btnStartSequence);
    // Waiting for a step to be reported makes sure that the job is ended in the middle of sending,
    // not before its first byte.
    ASSERT_TRUE(Eventually(
        [this] { return form.tabSequence->lblSequenceState->text().startsWith("Sending step"); }));
    EXPECT_TRUE(form.tabSequence->btnStopSequence->isEnabled());
    end();
    ASSERT_TRUE(Eventually([this] { return !form.tabSequence->btnStopSequence->isEnabled(); }));
    const std::vector<std::string> runs =
        LinesStarting("sequence 11 22 33 every 5.000 ms, until Stop");
    ASSERT_EQ(runs.size(), 1u) << ::testing::PrintToString(lines);
    char reached[8];
    // Where the sequence stops depends on timing and may be any of 0x11, 0x22 and 0x33, so the
    // expected byte is read from the port. The log line and the state line must both name that
    // byte.
    std::snprintf(reached, sizeof reached, "%02X", port->Hardware().data);
    EXPECT_NE(runs[0].find(std::string("(") + reached + ")"), std::string::npos) << runs[0];
    EXPECT_NE(
        Text(form.tabSequence->lblSequenceState->text()).find(std::string("stay at 0x") + reached),
        std::string::npos)
        << Text(form.tabSequence->lblSequenceState->text());
  }
}

// Status bits that a loopback plug drives from D0..D4: ERROR, SELECT,
// PAPER-OUT, ACK, BUSY (inverted in the register).
void LoopbackPlug(TestParallelPort::State& device) {
  // The status is worked out afresh from the data at each call, so no earlier state lingers. Data
  // 0x01 gives 0x80 | 0x08 = 0x88. Data 0x12, with D1 and D4 high, gives 0x80 | 0x10 = 0x90 and
  // then, with the BUSY bit cleared, 0x10.
  const std::uint8_t data = device.hardware.data;
  std::uint8_t status = 0x80;  // BUSY low
  if (data & 0x01) status |= 0x08;
  if (data & 0x02) status |= 0x10;
  if (data & 0x04) status |= 0x20;
  if (data & 0x08) status |= 0x40;
  // The other way round from the lines above: D4 high drives pin 11 high, which the inverted bit
  // shows as 0.
  if (data & 0x10) status &= ~0x80;
  device.hardware.status = status;
}

TEST_F(FormPinsToolsTest, FinderAsksFirstThenShowsTheMapAndThePlugsVerdict) {
  std::vector<MessageBoxCall> asked;
  // The recorder holds reply by reference, so the same recorder answers No the first time and Yes
  // once the variable is changed.
  int reply = IDNO;
  SetMessageBoxRecorder([&](const MessageBoxCall& call) {
    asked.push_back(call);
    return reply;
  });
  port->SetStatusScript(LoopbackPlug);
  Click(form.tabFinder->btnFindConnections);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(asked[0].owner, HandleOf(&form));
  // After No, nothing may have been written to the port: the question has to come before the first
  // write, since the finder drives output pins that may have a device on them.
  EXPECT_TRUE(port->Writes().empty());
  EXPECT_TRUE(form.tabFinder->txtConnections->toPlainText().isEmpty());

  reply = IDYES;
  Click(form.tabFinder->btnFindConnections);
  ASSERT_TRUE(Eventually([this] { return form.tabFinder->btnFindConnections->isEnabled(); }));
  const std::string shown = Text(form.tabFinder->txtConnections->toPlainText());
  EXPECT_NE(shown.find("pin 2 D0 → pin 15 ERROR"), std::string::npos) << shown;
  EXPECT_NE(shown.find("pin 6 D4 → pin 11 BUSY"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("fails"), std::string::npos) << shown;
  EXPECT_EQ(LinesStarting("finder: pin 2 D0 → pin 15 ERROR").size(), 1u);
  // The finder changes the outputs to do its work, so data and control must be back at their
  // values at rest when it is done.
  EXPECT_EQ(port->Hardware().data, kAtRest.data);
  EXPECT_EQ(port->Hardware().control, kAtRest.control);
}

TEST_F(FormPinsToolsTest, FinderWithNothingAttachedSaysSo) {
  SetMessageBoxRecorder([](const MessageBoxCall&) { return IDYES; });
  // No status script is set here, so the inputs do not follow the outputs and the map stays empty.
  // The loopback plug's verdict is still given, as a failure.
  Click(form.tabFinder->btnFindConnections);
  ASSERT_TRUE(Eventually([this] { return form.tabFinder->btnFindConnections->isEnabled(); }));
  const std::string shown = Text(form.tabFinder->txtConnections->toPlainText());
  EXPECT_NE(shown.find("no output reaches an input"), std::string::npos) << shown;
  EXPECT_NE(shown.find("loopback plug pin 2 D0 → pin 15 ERROR: fails"), std::string::npos) << shown;
}

TEST_F(FormPinsToolsTest, ToolSettingsAreKeptInPinsAndEveryOtherByteStays) {
  // A comment, another section and CRLF line ends: things that rewriting the file from parsed
  // values could lose.
  const std::string before = "; hand-written\r\n[frmMain]\r\nAppPositionX=10\r\n";
  WriteWholeFile(IniPath(), before);
  form.tabRecord->spnLength->setValue(2.5);
  form.tabRecord->cmbTrigger->setCurrentIndex(2);
  form.tabRecord->cmbTriggerPin->setCurrentIndex(
      form.tabRecord->cmbTriggerPin->findText("pin 13 SELECT"));
  form.tabRecord->spnPreTrigger->setValue(0.25);
  form.tabPulse->edtPulseByte->setText("a5");
  form.tabPulse->spnPulseWidth->setValue(0.3);
  form.tabSequence->edtSequence->setText("55 AA");
  form.tabSequence->spnStep->setValue(12.5);
  form.tabSequence->spnRepeats->setValue(0);
  // Recording and stopping is what puts the settings in the file here. No script moves pin 13, so
  // the trigger does not come and it is Stop that ends the wait. For that reason the test waits
  // for the button and not for a recording.
  Click(form.tabRecord->btnRecord);
  Click(form.tabRecord->btnStopRecording);
  ASSERT_TRUE(Eventually([this] { return form.tabRecord->btnRecord->isEnabled(); }));

  const std::string after = ReadWholeFile(IniPath());
  // The old text must still be the start of the file, byte for byte, so the new section can only
  // have been added after it.
  EXPECT_EQ(after.substr(0, before.size()), before);
  // Values are stored as whole numbers in the unit the key names: 2.5 s becomes 2500 ms, 0.25 s
  // becomes 250 ms, 0.3 ms becomes 300 µs and 12.5 ms becomes 12500 µs. The trigger is stored as a
  // word, not as its index in the list.
  const std::pair<const char*, const char*> keys[] = {
      {"RecordLengthMs", "2500"}, {"Trigger", "fall"}, {"TriggerPin", "13"},
      {"PreTriggerMs", "250"},    {"PulseByte", "a5"}, {"PulseWidthUs", "300"},
      {"Sequence", "55 AA"},      {"StepUs", "12500"}, {"Repeats", "0"},
  };
  for (const auto& [key, value] : keys) {
    char read[64] = "";
    GetPrivateProfileStringA("Pins", key, "", read, sizeof read, IniPath().c_str());
    EXPECT_STREQ(read, value) << key;
  }

  TfrmPins next(nullptr, std::make_unique<TestParallelPort>());
  // The path is set before show, because straight after show the stored settings must already be
  // in the controls.
  next.iniPath = IniPath();
  next.show();
  EXPECT_DOUBLE_EQ(next.tabRecord->spnLength->value(), 2.5);
  EXPECT_EQ(Text(next.tabRecord->cmbTrigger->currentText()), "Pin falls");
  EXPECT_EQ(Text(next.tabRecord->cmbTriggerPin->currentText()), "pin 13 SELECT");
  EXPECT_DOUBLE_EQ(next.tabRecord->spnPreTrigger->value(), 0.25);
  EXPECT_EQ(Text(next.tabPulse->edtPulseByte->text()), "a5");
  EXPECT_DOUBLE_EQ(next.tabPulse->spnPulseWidth->value(), 0.3);
  EXPECT_EQ(Text(next.tabSequence->edtSequence->text()), "55 AA");
  EXPECT_DOUBLE_EQ(next.tabSequence->spnStep->value(), 12.5);
  // The stored 0 comes back as the box's special text, so text() is compared here and not the
  // number.
  EXPECT_EQ(Text(next.tabSequence->spnRepeats->text()), "Until Stop");
}

TEST_F(FormPinsToolsTest, EveryToolControlIsReachedWithTabAndNamed) {
  form.activateWindow();
  // Without an active window there is no focus widget, and the key presses below would have
  // nowhere to go.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.tabRecord->cmbTrigger->setCurrentIndex(1);
  for (QWidget* tab :
       std::vector<QWidget*>{form.tabRecord, form.tabPulse, form.tabSequence, form.tabFinder}) {
    form.pgcTools->setCurrentWidget(tab);
    SCOPED_TRACE(Text(form.pgcTools->tabText(form.pgcTools->currentIndex())));
    std::vector<QWidget*> reached;
    form.btnClose->setFocus();
    // Sixty presses are the limit for reaching the controls of one tab page, starting from Close.
    // A control missing from this list fails below.
    for (int press = 0; press < 60; ++press) {
      // The key goes to whichever widget has the focus at that moment, so the walk follows the
      // real tab order.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      reached.push_back(QApplication::focusWidget());
    }
    for (QWidget* control : tab->findChildren<QWidget*>()) {
      // Left out are widgets the Tab key is not expected to stop at: those that take no focus, are
      // disabled or hidden, or pass their focus on to another widget.
      if (control->focusPolicy() == Qt::NoFocus || !control->isEnabled() || !control->isVisible() ||
          control->focusProxy())
        continue;
      if (qobject_cast<QLabel*>(control)) continue;
      const std::string name = Text(control->objectName());
      // Names starting with "qt_" belong to the inner parts that Qt builds into its own widgets,
      // which are reached through the control around them.
      if (name.empty() || name.rfind("qt_", 0) == 0) continue;
      EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end()) << name;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      ASSERT_NE(accessible, nullptr) << name;
      EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << name;
    }
    // The tab bar itself must be in the tab order too, or the other pages could not be reached by
    // keyboard.
    EXPECT_NE(std::find(reached.begin(), reached.end(), form.pgcTools->findChild<QTabBar*>()),
              reached.end());
  }
}

}  // namespace

namespace {

TEST_F(FormPinsToolsTest, TriggerWaitsForItsPinAndKeepsAWriteBeforeItInThePreTriggerPart) {
  // Shared with the port: the worker may read once more after the test body.
  const auto play = std::make_shared<std::atomic<bool>>(false);
  // BUSY stays still until play is set, so the trigger cannot come before the test has made its
  // own write.
  port->SetStatusScript([play](TestParallelPort::State& device) {
    if (*play && device.statusReads % 100 == 99) device.hardware.status ^= BusyBit;
  });
  form.tabRecord->spnLength->setValue(0.010);
  form.tabRecord->cmbTrigger->setCurrentIndex(1);  // rises
  form.tabRecord->cmbTriggerPin->setCurrentIndex(
      form.tabRecord->cmbTriggerPin->findText("pin 11 BUSY"));
  // One second of pre-trigger leaves ample room for the D3 write, which is made just before BUSY
  // starts to move, while the part after the trigger is just 10 ms long.
  form.tabRecord->spnPreTrigger->setValue(1);
  Click(form.tabRecord->btnRecord);
  ASSERT_TRUE(
      Eventually([this] { return form.tabRecord->lblRecordState->text().startsWith("Waiting"); }));
  // D3 is bit 3, so the data goes from 0x81 to 0x89, the value searched for below. The state line
  // has already said "Waiting", so the write falls before the trigger.
  Click(form.chbD3);
  *play = true;
  ASSERT_TRUE(Eventually([this] { return RecordingShown(); }));
  const Recording& recording = *form.wavPins->ShownRecording();
  EXPECT_TRUE(recording.triggered);
  ASSERT_GE(recording.changes.size(), 3u);
  // Time zero is the trigger, so whatever came before it has a negative time.
  EXPECT_LT(recording.changes.front().time, 0);
  const auto written =
      std::find_if(recording.changes.begin(), recording.changes.end(),
                   [](const RecordedChange& change) { return change.registers.data == 0x89; });
  ASSERT_NE(written, recording.changes.end());
  EXPECT_LT(written->time, 0) << "in the pre-trigger part";
}

}  // namespace

namespace {

// Makes a recording whose figures follow from its changes, as if each change had been found by one
// read. The list must not be empty, as its first and last times are used. These are taken from the
// recording, since the parameter has been moved from by then.
Recording WithChanges(std::vector<RecordedChange> changes) {
  Recording recording;
  recording.port = "parport0";
  recording.changes = std::move(changes);
  recording.end = recording.changes.back().time;
  recording.firstRead = recording.changes.front().time;
  recording.reads = recording.changes.size();
  return recording;
}

// Files made to break a reader or a painter: each is opened and drawn at
// every zoom, or refused with its reason, and none hangs.
TEST_F(FormPinsToolsTest, HostileFilesAreOpenedOrRefusedAndNoneHangs) {
  // The two states differ in data bit 0 and in the BUSY bit (0x58 ^ 0xD8 = 0x80), so alternating
  // between them makes every entry a real change.
  const PortRegisters low{0x00, 0x04, 0x58}, high{0x01, 0x04, 0xD8};
  std::vector<RecordedChange> apart, random;
  for (int i = 0; i < 600000; ++i) apart.push_back({i, i % 2 ? high : low});
  // The seed is fixed, so each run draws the same times and a failure can be repeated.
  std::mt19937_64 generator(20261215);
  std::vector<std::int64_t> times(20000);
  for (std::int64_t& time : times) time = static_cast<std::int64_t>(generator() % 1000000);
  // Sorting comes first because unique drops only equal neighbours. The times then rise strictly,
  // so fewer than 20000 may be left, and the check below uses the list's own size.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  for (std::size_t i = 0; i < times.size(); ++i) random.push_back({times[i], i % 2 ? high : low});
  const struct {
    const char* name;
    Recording recording;
  } opened[] = {
      {"times near 2^63", WithChanges({{0, low}, {INT64_MAX - 1000, high}})},
      {"600000 changes 1 ns apart", WithChanges(apart)},
      {"20000 random times within 1 ms", WithChanges(random)},
  };
  for (const auto& [name, recording] : opened) {
    SCOPED_TRACE(name);
    const std::string path = folder / (std::string(name) + ".vcd");
    ASSERT_EQ(SaveVcd(QString::fromStdString(path), recording), 0);
    answer = {QString::fromStdString(path), "VCD files (*.vcd)"};
    Click(form.tabRecord->btnOpenRecording);
    ASSERT_NE(form.wavPins->ShownRecording(), nullptr) << ::testing::PrintToString(boxes);
    EXPECT_EQ(form.wavPins->ShownRecording()->changes.size(), recording.changes.size());
    for (int zoom = 0; zoom < 30; ++zoom) {
      QTest::keyClick(form.wavPins, Qt::Key_Plus);
      // repaint draws at once, while update would let Qt merge the steps, so each of the 30 zoom
      // levels is really painted.
      form.wavPins->viewport()->repaint();
    }
    QTest::keyClick(form.wavPins, Qt::Key_End);
    form.wavPins->viewport()->repaint();
  }
  EXPECT_TRUE(boxes.empty());

  const std::string huge = folder / "huge.vcd";
  // The file starts as a valid recording, so its size is the one reason left to refuse it.
  WriteWholeFile(huge, VcdText(KnownRecording()));
  // Growing a file with truncate takes almost no disk space. The shift is done in off_t, since 2
  // << 30 is 2^31, one more than a 32-bit int can hold. The result, 2147483648 bytes, is the
  // 2147.5 MB of the message.
  ASSERT_EQ(truncate(huge.c_str(), off_t{2} << 30), 0);  // 2 GiB, most of it a hole
  answer = {QString::fromStdString(huge), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnOpenRecording);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "This file is 2147.5 MB, bigger than any recording Pinlatch saves (302.1 MB at most), "
            "so it is not read.");
}

// Opening runs beside the window's events: a timer still fires while it
// reads, and Cancel, pressed then, stops it with nothing changed and no box.
TEST_F(FormPinsToolsTest, TheWindowAnswersDuringALongOpenAndCancelStopsIt) {
  const PortRegisters low{0x00, 0x04, 0x58}, high{0x01, 0x04, 0xD8};
  std::vector<RecordedChange> changes;
  for (int i = 0; i < 1000003; ++i) changes.push_back({i * 7, i % 2 ? high : low});
  const std::string path = folder / "long.vcd";
  ASSERT_EQ(SaveVcd(QString::fromStdString(path), WithChanges(changes)), 0);
  answer = {QString::fromStdString(path), "VCD files (*.vcd)"};
  bool answered = false, clickReturned = false;
  // A timer of 0 ms fires when events are next handled. The click below does not return until the
  // open is over, so the timer can fire before that only if the opening lets events through.
  QTimer::singleShot(0, &form, [&] {
    // True only if the click had not yet returned, which tells an event handled during the open
    // from one handled after it.
    answered = !clickReturned;
    EXPECT_TRUE(form.tabRecord->btnCancelFileWork->isVisible());
    EXPECT_FALSE(form.tabRecord->btnOpenRecording->isEnabled()) << "one file at a time";
    Click(form.tabRecord->btnCancelFileWork);
  });
  Click(form.tabRecord->btnOpenRecording);
  clickReturned = true;
  EXPECT_TRUE(answered) << "the window's events waited for the file";
  // The cancelled open leaves the view as it was, with no recording, and puts the buttons back
  // without an error box.
  EXPECT_EQ(form.wavPins->ShownRecording(), nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(form.tabRecord->btnCancelFileWork->isVisible());
  EXPECT_TRUE(form.tabRecord->btnOpenRecording->isEnabled());
}

}  // namespace

namespace {

// A path longer than the window is wide is cut in the middle on the state
// line, whole in its tool tip and description: the window keeps its width.
TEST_F(FormPinsToolsTest, OpeningFromAFolder300CharactersDeepLeavesTheWindowsWidth) {
  std::string deep = folder.Path();
  // The length is built from nested folders because Linux file systems commonly limit one name to
  // 255 bytes. A level adds about 30 characters, so ten or so are made, one at a time, as mkdir
  // does not create missing parents.
  while (deep.size() < folder.Path().size() + 300) {
    deep += "/a-folder-with-a-long-name-" + std::to_string(deep.size());
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep;
  }
  const std::string path = deep + "/recording.vcd";
  ASSERT_EQ(SaveVcd(QString::fromStdString(path), KnownRecording()), 0);
  // Pending layout work is finished before the width is measured, and again after the open, so
  // that any widening the long text causes has happened before the comparison.
  QCoreApplication::processEvents();
  const int width = form.width();
  answer = {QString::fromStdString(path), "VCD files (*.vcd)"};
  Click(form.tabRecord->btnOpenRecording);
  QCoreApplication::processEvents();
  const QString whole = QString::fromStdString("Opened " + path);
  EXPECT_EQ(form.width(), width);
  // The label's text() still gives the whole path, so the shortening is a matter of drawing and
  // code that reads the label is not affected.
  EXPECT_EQ(form.tabRecord->lblRecordState->text(), whole);
  EXPECT_EQ(form.tabRecord->lblRecordState->toolTip(), whole);
  EXPECT_EQ(form.tabRecord->lblRecordState->accessibleDescription(), whole);
  EXPECT_LE(form.tabRecord->lblRecordState->width(), width);
}

}  // namespace
