// The Pins window on the demo port, chosen from its port list, under the same
// behaviours as on the tests' port double wired as the same loopback plug:
// pins set and shown, a recording, a pulse, a sequence, the connection
// finder. Then what is the demo's alone: it is never chosen by itself, and
// the log and a saved file name it as the demo.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "pins/DemoPort.h"
#include "pins/PortsWithDemo.h"
#include "pins/RecordingFiles.h"
#include "platform/qt/FileDialog.h"
#include "tests/support/PinsWindowTest.h"

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

// The window's port, and which of its ports the tests open.
struct PortKind {
  const char* title;
  std::string name;
  // A factory rather than a port: every test needs a fresh port of its own, and a unique_ptr held
  // here would keep the struct from being copied into the test parameters.
  std::function<std::unique_ptr<CParallelPort>()> make;
};

std::unique_ptr<CParallelPort> PlugOnDouble() {
  auto port = std::make_unique<TestParallelPort>(std::vector<std::string>{"parport0", "parport1"},
                                                 LoopbackPlugWiring());
  // Both kinds start from the demo's own register values, so one table of expected levels and log
  // lines serves both. The temporary demo port is only asked for them.
  port->SetHardware(CDemoPort().Hardware());
  return port;
}

std::unique_ptr<CParallelPort> DemoBesideDouble() {
  return std::make_unique<CPortsWithDemo>(std::make_unique<TestParallelPort>());
}

const PortKind kDouble{"test double wired as the plug", "parport0", PlugOnDouble};
const PortKind kDemo{"demo port", CDemoPort::Name, DemoBesideDouble};

// googletest finds this by argument lookup when it prints a parameter; without it the struct would
// show as raw bytes.
void PrintTo(const PortKind& kind, std::ostream* out) { *out << kind.title; }

class FormPinsPortsTest : public PinsWindowTest, public ::testing::WithParamInterface<PortKind> {
 protected:
  // googletest sets the parameter before it constructs the fixture, so GetParam() may be called
  // here, and every test gets a newly made port.
  FormPinsPortsTest() : PinsWindowTest(GetParam().make()) {}

  void SetUp() override {
    PinsWindowTest::SetUp();
    SetFileDialogRecorder([](const FileDialogCall&) { return FileChoice{}; });
    // Looked up by item data because the shown text can differ: the demo's item reads "Demo:
    // loopback plug" while its data is "demo". A missing name gives index -1, and the assertion
    // below then stops the test before its body.
    form.cmbPort->setCurrentIndex(form.cmbPort->findData(QString::fromStdString(Name())));
    Click(form.btnOpen);
    ASSERT_EQ(Text(form.lblPortState->text()), Name() + " open");
  }
  void TearDown() override {
    form.close();
    SetFileDialogRecorder(nullptr);
    PinsWindowTest::TearDown();
  }

  const std::string& Name() const { return GetParam().name; }

  void TypeHex(const char* text) {
    // The field already shows the current byte, so without clearing, E9 typed after 1F would join
    // it. Return is what sends the text to the pins.
    form.edtHex->clear();
    QTest::keyClicks(form.edtHex, text);
    QTest::keyClick(form.edtHex, Qt::Key_Return);
  }

  // The status pins whose lamps are lit, in pin order.
  std::vector<int> LitInputs() const {
    std::vector<int> lit;
    for (const auto& [lamp, number] : {std::pair<QAbstractButton*, int>{form.chbAck, 10},
                                       {form.chbBusy, 11},
                                       {form.chbPaperOut, 12},
                                       {form.chbSelect, 13},
                                       {form.chbError, 15}})
      if (lamp->isChecked()) lit.push_back(number);
    return lit;
  }

  std::vector<std::string> LinesStarting(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
  }
};

// The table follows the plug's wires: D0 to ERROR, D1 to SELECT, D2 to PAPER-OUT, D3 to ACK, D4 to
// BUSY. E9 is 1110 1001, so D0 and D3 light pins 15 and 10, while D5 to D7 light nothing. The
// cases run on from each other: going from 1F to E9 drops D1, D2 and D4, so just those three
// inputs are logged, and reordering the rows would change the expected lines.
TEST_P(FormPinsPortsTest, DataPinsSetByHandShowOnThePlugsInputs) {
  const struct {
    const char* typed;
    std::vector<int> lit;
    std::vector<std::string> logged;
  } cases[] = {
      {"1F",
       {10, 11, 12, 13, 15},
       {"data 0x1F", "pin 10 ACK high", "pin 11 BUSY high", "pin 12 PAPER-OUT high",
        "pin 13 SELECT high", "pin 15 ERROR high"}},
      {"E9",
       {10, 15},
       {"data 0xE9", "pin 11 BUSY low", "pin 12 PAPER-OUT low", "pin 13 SELECT low"}},
      {"E0", {}, {"data 0xE0", "pin 10 ACK low", "pin 15 ERROR low"}},
  };
  lines.clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeHex(c.typed);
    // The inputs are read by polling, so the lamps follow the write later. The assertion is fatal
    // because the next row's log lines count from this state.
    ASSERT_TRUE(Eventually([&] { return LitInputs() == c.lit; }))
        << ::testing::PrintToString(LitInputs());
    EXPECT_EQ(lines, c.logged);
    lines.clear();
  }
  Click(form.chbStrobe);
  EXPECT_EQ(lines, std::vector<std::string>{"pin 1 STROBE low"});
  EXPECT_TRUE(LitInputs().empty()) << "STROBE reaches no input of the plug";
}

TEST_P(FormPinsPortsTest, ARecordingHoldsTheWritesAndTheInputsThatFollowThem) {
  // A length well above what the test needs, so that the Stop button ends the recording.
  form.tabRecord->spnLength->setValue(60);
  Click(form.tabRecord->btnRecord);
  // Typing before the recording has begun could leave the write out of its changes.
  ASSERT_TRUE(Eventually(
      [this] { return form.tabRecord->lblRecordState->text().startsWith("Recording:"); }));
  TypeHex("05");  // D0 and D2: ERROR and PAPER-OUT
  // Stopping sooner could end the recording before the inputs have followed, and the last change
  // would then lack them.
  ASSERT_TRUE(Eventually([this] { return LitInputs() == std::vector<int>{12, 15}; }));
  Click(form.tabRecord->btnStopRecording);
  ASSERT_TRUE(Eventually([this] { return form.tabRecord->btnRecord->isEnabled(); }));
  ASSERT_NE(form.wavPins->ShownRecording(), nullptr);
  const Recording& recording = *form.wavPins->ShownRecording();
  EXPECT_EQ(recording.port, Name());
  // A change carries the whole register set, so the last one shows the written byte and the inputs
  // together. PinLevel turns status bits into levels, which matters for BUSY, whose bit is
  // inverted.
  const RecordedChange& last = recording.changes.back();
  EXPECT_EQ(last.registers.data, 0x05);
  for (const auto& [number, high] :
       {std::pair{10, false}, {11, false}, {12, true}, {13, false}, {15, true}})
    EXPECT_EQ(PinLevel(*PinNumbered(number), last.registers), high) << number;
  EXPECT_EQ(LinesStarting("recording " + Name() + ": trigger ").size(), 1u)
      << ::testing::PrintToString(lines);
}

TEST_P(FormPinsPortsTest, APinPulseReturnsAndAFinishedSequenceStaysOnItsLastByte) {
  form.tabPulse->cmbPulsePin->setCurrentIndex(form.tabPulse->cmbPulsePin->findText("pin 2 D0"));
  form.tabPulse->spnPulseWidth->setValue(0.3);
  Click(form.tabPulse->btnSendPinPulse);
  ASSERT_TRUE(Eventually([this] { return form.tabPulse->btnSendPulse->isEnabled(); }));
  EXPECT_EQ(LinesStarting("pulse pin 2 D0 for 0.300 ms: held ").size(), 1u)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(Text(form.edtHex->text()), "00");

  // Five bytes played once make 5 steps. Unlike the pulse, which returned to 00, the sequence
  // leaves its last byte on the pins: 10 is D4 alone, so pin 11 is the one lamp lit.
  form.tabSequence->edtSequence->setText("01 02 04 08 10");
  form.tabSequence->spnStep->setValue(0.3);
  form.tabSequence->spnRepeats->setValue(1);
  Click(form.tabSequence->btnStartSequence);
  ASSERT_TRUE(Eventually([this] { return form.tabSequence->btnStartSequence->isEnabled(); }));
  EXPECT_EQ(Text(form.tabSequence->lblSequenceState->text()), "Done: 5 steps");
  EXPECT_EQ(LinesStarting("sequence 01 02 04 08 10 every 0.300 ms, 1 times: 5 steps").size(), 1u)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(Text(form.edtHex->text()), "10");
  ASSERT_TRUE(Eventually([this] { return LitInputs() == std::vector<int>{11}; }))
      << "D4 drives BUSY";
}

TEST_P(FormPinsPortsTest, TheFinderNamesThePlugsWiringAndNothingElse) {
  SetMessageBoxRecorder([](const MessageBoxCall&) { return IDYES; });
  Click(form.tabFinder->btnFindConnections);
  ASSERT_TRUE(Eventually([this] { return form.tabFinder->btnFindConnections->isEnabled(); }));
  const std::string shown = Text(form.tabFinder->txtConnections->toPlainText());
  // The expected lines are built from the same wiring the double was given, so they follow a
  // change to the plug. The two checks after the loop rule out broken wires and extra ones.
  for (const PinConnection& wire : LoopbackPlugWiring())
    EXPECT_NE(shown.find("loopback plug " + DescribeConnection(wire) + ": passes"),
              std::string::npos)
        << shown;
  EXPECT_EQ(shown.find("fails"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("not in the loopback plug"), std::string::npos) << shown;
  EXPECT_EQ(Text(form.edtHex->text()), "00") << "the outputs are put back";
}

INSTANTIATE_TEST_SUITE_P(BothPorts, FormPinsPortsTest, ::testing::Values(kDouble, kDemo),
                         [](const ::testing::TestParamInfo<PortKind>& info) {
                           // Test name suffixes may hold only letters, digits and underscores and
                           // must differ, so the titles, which contain spaces, cannot serve.
                           return info.param.name == CDemoPort::Name ? "Demo" : "Double";
                         });

// A kept demo is not chosen again: with parport0 and parport1 present the first real port is,
// index 0, and with no real port nothing is, index -1. A kept real port that is listed is chosen,
// so parport1 gives index 1.
TEST(FormPinsDemo, IsListedLastAndNeverChosenByItself) {
  const std::string alone =
      "No parallel port found: load the drivers with sudo modprobe parport_pc ppdev, or choose "
      "Demo: loopback plug to try the window without one";
  const struct {
    std::vector<std::string> hardware;
    const char* kept;  // [Pins] Port
    int chosen;
    std::string state;
  } cases[] = {
      {{"parport0", "parport1"}, "demo", 0, "No port open"},
      {{"parport0", "parport1"}, "parport1", 1, "No port open"},
      {{"parport3"}, "", 0, "No port open"},
      {{}, "demo", -1, alone},
      {{}, "", -1, alone},
  };
  for (const auto& [hardware, kept, chosen, state] : cases) {
    SCOPED_TRACE(::testing::PrintToString(hardware) + " " + kept);
    TempFolder folder;
    WriteWholeFile(folder / "pinlatch.ini", std::string("[Pins]\r\nPort=") + kept + "\r\n");
    TfrmPins form(nullptr,
                  std::make_unique<CPortsWithDemo>(std::make_unique<TestParallelPort>(hardware)));
    // Must be set before show(), since the choice checked below depends on the kept port read from
    // this file.
    form.iniPath = folder / "pinlatch.ini";
    form.show();
    ASSERT_EQ(form.cmbPort->count(), static_cast<int>(hardware.size()) + 1);
    EXPECT_EQ(Text(form.cmbPort->itemText(form.cmbPort->count() - 1)), "Demo: loopback plug");
    EXPECT_EQ(form.cmbPort->currentIndex(), chosen);
    EXPECT_EQ(form.btnOpen->isEnabled(), chosen >= 0);
    EXPECT_EQ(Text(form.lblPortState->text()), state);
    form.cmbPort->setCurrentIndex(form.cmbPort->count() - 1);
    EXPECT_TRUE(form.btnOpen->isEnabled()) << "the user may choose it";
  }
}

// The window over the machine's ports, here the double's, and the demo.
class FormPinsDemoTest : public PinsWindowTest {
 protected:
  FormPinsDemoTest() : PinsWindowTest(DemoBesideDouble()) {}

  void TearDown() override {
    form.close();
    SetFileDialogRecorder(nullptr);
    PinsWindowTest::TearDown();
  }
};

TEST_F(FormPinsDemoTest, TheLogAndASavedFileNameItAsTheDemoAndTheSettingsKeepTheLastRealPort) {
  // Opening parport0, the first in the list, is what stores it under [Pins] Port; opening the demo
  // later must leave that value alone.
  Click(form.btnOpen);
  Click(form.btnClose);
  form.cmbPort->setCurrentIndex(form.cmbPort->findData(QStringLiteral("demo")));
  Click(form.btnOpen);
  EXPECT_EQ(Text(form.lblPortState->text()), "demo open");
  // Short enough to run out by itself: the test waits for the finished recording to be shown
  // instead of pressing Stop.
  form.tabRecord->spnLength->setValue(0.050);
  Click(form.tabRecord->btnRecord);
  ASSERT_TRUE(Eventually([this] { return form.wavPins->ShownRecording() != nullptr; }));
  const std::string saved = folder / "made-on-the-demo.vcd";
  SetFileDialogRecorder([&saved](const FileDialogCall&) {
    return FileChoice{QString::fromStdString(saved), "VCD files (*.vcd)"};
  });
  Click(form.tabRecord->btnSaveRecording);
  Click(form.btnClose);

  const std::string text = ReadWholeFile(saved);
  EXPECT_NE(text.find("\n  port demo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("$scope module demo $end"), std::string::npos) << text;
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "parport0 opened");
  EXPECT_EQ(lines[1], "parport0 closed");
  EXPECT_EQ(lines[2], "demo opened");
  EXPECT_EQ(lines[3].rfind("recording demo: trigger ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "recording saved as " + saved);
  EXPECT_EQ(lines[5], "demo closed");
  char kept[32] = "";
  GetPrivateProfileStringA("Pins", "Port", "", kept, sizeof kept, IniPath().c_str());
  EXPECT_STREQ(kept, "parport0");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
