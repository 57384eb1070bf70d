// The Pins window driven as a user drives it, against a port in memory: what
// opening shows, what each click and typed byte writes, what a status change
// logs, when the status pins are read, failures, the INI file, the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "forms/FormMain.h"
#include "forms/FormPins.h"
#include "log/Log.h"
#include "platform/qt/Application.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/PinsWindowTest.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"
#include "tests/support/TestParallelPort.h"
#include "tests/support/WarningBoxes.h"

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

// Tests begin with no port open and call OpenAt for a known state. The double stays reachable
// through port, so writes, errors and read counts can be checked behind the window.
class FormPinsTest : public PinsWindowTest {
 protected:
  // Opens the port with the hardware at registers, forgetting what came before.
  void OpenAt(const PortRegisters& registers) {
    // With no port open, Close is greyed and the click does nothing. The hardware is set while the
    // port is closed, because opening is when the window takes over the data and control levels.
    // Writes and lines are cleared last, so a test's expectations start from the open port. A
    // failed assertion here leaves this helper only; the calling test runs on.
    Click(form.btnClose);
    port->SetHardware(registers);
    Click(form.btnOpen);
    ASSERT_EQ(port->Opened(), "parport0");
    port->ClearWrites();
    lines.clear();
  }

  void TypeHex(const char* text) {
    // Cleared first, or the keys would join the byte already shown, as 3c would the 81. Nothing is
    // written until Return.
    form.edtHex->clear();
    QTest::keyClicks(form.edtHex, text);
    QTest::keyClick(form.edtHex, Qt::Key_Return);
  }

  // The index is the data bit, so element 3 is D3 on pin 5.
  std::vector<QCheckBox*> DataBoxes() const {
    return {form.chbD0, form.chbD1, form.chbD2, form.chbD3,
            form.chbD4, form.chbD5, form.chbD6, form.chbD7};
  }

  // Every pin's box in pin order, with its pin number.
  std::vector<std::pair<QCheckBox*, int>> PinBoxes() const {
    // The order matters: HighPins returns numbers in this order and the tests compare whole
    // vectors. The status lamps are included, so inputs and outputs are read alike.
    return {{form.chbStrobe, 1},  {form.chbD0, 2},        {form.chbD1, 3},
            {form.chbD2, 4},      {form.chbD3, 5},        {form.chbD4, 6},
            {form.chbD5, 7},      {form.chbD6, 8},        {form.chbD7, 9},
            {form.chbAck, 10},    {form.chbBusy, 11},     {form.chbPaperOut, 12},
            {form.chbSelect, 13}, {form.chbAutoFeed, 14}, {form.chbError, 15},
            {form.chbInit, 16},   {form.chbSelectIn, 17}};
  }

  // The pins whose boxes are ticked, in pin order.
  std::vector<int> HighPins() const {
    std::vector<int> high;
    for (const auto& [box, number] : PinBoxes())
      if (box->isChecked()) high.push_back(number);
    return high;
  }

  bool HexFieldIsRed() const {
    // Compares with the window's own field colour, so it tells marked from unmarked whatever shade
    // is used.
    return form.edtHex->palette().color(QPalette::Base) != form.palette().color(QPalette::Base);
  }

  // The widgets focused by count - 1 presses of Tab, starting at first; the
  // last press comes round to first again.
  static std::vector<QWidget*> TabOrderFrom(QWidget* first, size_t count) {
    // Each press goes to whichever widget has the focus at that moment, so the walk follows the
    // real order. For three controls it visits A, B, C and A again; the repeated A proves that the
    // ring closes and is then dropped. The check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    first->setFocus();
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (size_t step = 1; step <= count; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited.back(), first) << "Tab does not come round";
    visited.pop_back();
    return visited;
  }

  QColor PinColour(int number) {
    return form.pnlConnector->grab().toImage().pixelColor(form.pnlConnector->PinCentre(number) +
                                                          QPoint(0, 7));
  }
};

TEST_F(FormPinsTest, OpenShowsEachPinsLevelWithTheInversionsAndWritesNothing) {
  struct Case {
    PortRegisters hardware;
    std::vector<int> high;
    const char* hex;
    const char* decimal;
    const char* binary;
  };
  // BUSY, STROBE, AUTOFEED and SELECT-IN are inverted: a 0 bit means a high pin. In the last row
  // 0x5A sets D1, D3, D4 and D6, which are pins 3, 5, 6 and 8. Control 0x0B leaves INIT low and
  // the three inverted outputs low. Status 0x28 has the bits of PAPER-OUT and ERROR set, pins 12
  // and 15, and the BUSY bit clear, which makes pin 11 high.
  const Case cases[] = {
      {kAtRest, {1, 2, 9, 10, 13, 14, 16}, "81", "129", "1000 0001"},
      {{0x00, 0x00, 0x00}, {1, 11, 14, 17}, "00", "0", "0000 0000"},
      {{0xFF, 0x0F, 0xF8}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16}, "FF", "255", "1111 1111"},
      {{0x5A, 0x0B, 0x28}, {3, 5, 6, 8, 11, 12, 15}, "5A", "90", "0101 1010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(HexText(c.hardware.data)));
    OpenAt(c.hardware);
    EXPECT_TRUE(port->Writes().empty());
    EXPECT_EQ(HighPins(), c.high);
    EXPECT_EQ(Text(form.edtHex->text()), c.hex);
    EXPECT_EQ(Text(form.lblDecimal->text()), c.decimal);
    EXPECT_EQ(Text(form.lblBinary->text()), c.binary);
    EXPECT_EQ(Text(form.lblPortState->text()), "parport0 open");
  }
}

TEST_F(FormPinsTest, ClickingAToggleWritesItsPinAtOnceAndLogsTheWrite) {
  struct Case {
    QCheckBox* box;
    bool byKeyboard;
    const char* write;
    const char* line;
  };
  // Each row starts from data 0x81 and control 0x0C. D0 clears bit 0, giving 0x80; D3 sets bit 3,
  // giving 0x89. STROBE is inverted, so taking it low sets bit 0 and gives 0x0D, while INIT is
  // not, so taking it low clears bit 2 and gives 0x08. A data write logs the byte, a control write
  // the pin.
  const Case cases[] = {
      {form.chbD0, false, "data 0x80", "data 0x80"},
      {form.chbD3, false, "data 0x89", "data 0x89"},
      {form.chbD7, true, "data 0x01", "data 0x01"},
      {form.chbStrobe, false, "control 0x0D", "pin 1 STROBE low"},
      {form.chbAutoFeed, true, "control 0x0E", "pin 14 AUTOFEED low"},
      {form.chbInit, false, "control 0x08", "pin 16 INIT low"},
      {form.chbSelectIn, false, "control 0x04", "pin 17 SELECT-IN high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    OpenAt(kAtRest);
    const bool wasHigh = c.box->isChecked();
    if (c.byKeyboard) {
      c.box->setFocus();
      QTest::keyClick(c.box, Qt::Key_Space);
    } else {
      Click(c.box);
    }
    EXPECT_EQ(port->Writes(), std::vector<std::string>{c.write});
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    EXPECT_EQ(c.box->isChecked(), !wasHigh);
  }
}

TEST_F(FormPinsTest, ConnectorPinsClickLikeTheirTogglesAndShowTheSameLevels) {
  OpenAt(kAtRest);
  // Data 0x81 has D0 high and D1 low, so pins 2 and 3 give the reference colours without naming
  // any shade.
  const QColor high = PinColour(2);
  const QColor low = PinColour(3);
  EXPECT_NE(high, low);
  EXPECT_EQ(PinColour(9), high);
  EXPECT_EQ(PinColour(17), low) << "SELECT-IN is low at rest";

  QTest::mouseClick(form.pnlConnector, Qt::LeftButton, {}, form.pnlConnector->PinCentre(3));
  EXPECT_EQ(port->Writes(), std::vector<std::string>{"data 0x83"});
  EXPECT_TRUE(form.chbD1->isChecked());
  EXPECT_EQ(PinColour(3), high);

  QTest::mouseClick(form.pnlConnector, Qt::LeftButton, {}, form.pnlConnector->PinCentre(1));
  EXPECT_FALSE(form.chbStrobe->isChecked());
  EXPECT_EQ(PinColour(1), low);

  port->ClearWrites();
  for (int inputOrGround : {10, 11, 15, 18, 25})
    QTest::mouseClick(form.pnlConnector, Qt::LeftButton, {},
                      form.pnlConnector->PinCentre(inputOrGround));
  EXPECT_TRUE(port->Writes().empty());

  Click(form.btnClose);
  EXPECT_EQ(PinColour(2), PinColour(3)) << "no levels without an open port";
  EXPECT_NE(PinColour(2), high);
}

TEST_F(FormPinsTest, TypedHexSetsAllEightDataPinsInOneWriteOrIsRefusedInPlace) {
  struct Case {
    const char* text;
    int value;  // -1: refused
  };
  // Small letters, a 0x prefix, a leading blank and a single digit are accepted. Refused are a
  // character that is no hex digit, a value above FF, a prefix without digits and an empty field.
  const Case cases[] = {{"3c", 0x3C}, {"0xA5", 0xA5}, {" 7", 0x07}, {"0", 0x00},
                        {"1G", -1},   {"100", -1},    {"0x", -1},   {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenAt(kAtRest);
    TypeHex(c.text);
    if (c.value < 0) {
      EXPECT_TRUE(port->Writes().empty());
      EXPECT_TRUE(lines.empty());
      EXPECT_TRUE(HexFieldIsRed());
      EXPECT_EQ(HighPins(), (std::vector<int>{1, 2, 9, 10, 13, 14, 16}));
      continue;
    }
    // Two capital digits: 3c is written as data 0x3C and 7 as data 0x07, and the log line has the
    // same text.
    char line[16];
    std::snprintf(line, sizeof line, "data 0x%02X", c.value);
    EXPECT_EQ(port->Writes(), std::vector<std::string>{line});
    EXPECT_EQ(lines, std::vector<std::string>{line});
    EXPECT_FALSE(HexFieldIsRed());
    for (int bit = 0; bit < 8; ++bit)
      EXPECT_EQ(DataBoxes()[bit]->isChecked(), ((c.value >> bit) & 1) != 0) << bit;
    EXPECT_EQ(Text(form.lblDecimal->text()), std::to_string(c.value));
  }
}

TEST_F(FormPinsTest, HexFieldTurnsRedAsSoonAsTheTextCanNoLongerBeAByte) {
  OpenAt(kAtRest);
  form.edtHex->clear();
  // 0x may still grow into a byte, so it is not marked while typing, though Return on it is
  // refused, as the test above has it.
  QTest::keyClicks(form.edtHex, "0x");
  EXPECT_FALSE(HexFieldIsRed());
  QTest::keyClicks(form.edtHex, "g");
  EXPECT_TRUE(HexFieldIsRed());
  EXPECT_TRUE(port->Writes().empty()) << "typing alone writes nothing";
  // Takes D0 low, 0x81 to 0x80, and the field is rewritten from the pins, which also clears the
  // mark.
  Click(form.chbD0);
  EXPECT_FALSE(HexFieldIsRed()) << "a write shows the byte the pins now hold";
  EXPECT_EQ(Text(form.edtHex->text()), "80");
}

TEST_F(FormPinsTest, PulseStrobeTakesPin1LowAndBackHigh) {
  // STROBE starts high at control 0x0C and already low at 0x0D. Both runs write the same two
  // values, so a pulse ends with the pin high even if it began low.
  for (const PortRegisters& start : {kAtRest, PortRegisters{0x81, 0x0D, 0xD0}}) {
    OpenAt(start);
    Click(form.btnPulseStrobe);
    EXPECT_EQ(port->Writes(), (std::vector<std::string>{"control 0x0D", "control 0x0C"}));
    EXPECT_EQ(lines, std::vector<std::string>{"pin 1 STROBE pulse"});
    EXPECT_TRUE(form.chbStrobe->isChecked());
  }
}

TEST_F(FormPinsTest, StatusChangeLogsOneLinePerChangedPinAndShowsIt) {
  struct Case {
    std::uint8_t status;
    std::vector<std::string> lines;
  };
  // Compared with 0xD0 at rest, 0x50 differs in bit 7, BUSY, whose cleared bit means high. 0x98
  // differs in bits 6 and 3, so ACK and ERROR are logged. 0x2F differs in all eight bits, yet
  // gives five lines, because the lowest three carry no status pin. 0xD0 is no change and must log
  // nothing.
  const Case cases[] = {
      {0xD0, {}},
      {0x50, {"pin 11 BUSY high"}},
      {0x98, {"pin 10 ACK low", "pin 15 ERROR high"}},
      {0x2F,
       {"pin 10 ACK low", "pin 11 BUSY high", "pin 12 PAPER-OUT high", "pin 13 SELECT low",
        "pin 15 ERROR high"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.status});
    OpenAt(kAtRest);
    port->SetStatus(c.status);
    PortRegisters expected = kAtRest;
    expected.status = c.status;
    // BUSY and ACK are enough to wait on, since each row that changes anything changes at least
    // one of them. The row without a change passes at once.
    ASSERT_TRUE(Eventually([&] {
      return form.chbBusy->isChecked() == PinLevel(*PinNumbered(11), expected) &&
             form.chbAck->isChecked() == PinLevel(*PinNumbered(10), expected);
    })) << "the change never showed";
    QTest::qWait(3 * PollInterval.count());  // more polls: nothing more to log
    EXPECT_EQ(lines, c.lines);
    for (const auto& [box, number] : PinBoxes())
      EXPECT_EQ(box->isChecked(), PinLevel(*PinNumbered(number), expected)) << number;
    EXPECT_TRUE(port->Writes().empty());
  }
}

TEST_F(FormPinsTest, StatusPinsAreReadOnlyWhileShownWithAPortOpen) {
  const auto readsIn = [this](int milliseconds) {
    const std::uint64_t before = port->StatusReads();
    QTest::qWait(milliseconds);
    return port->StatusReads() - before;
  };
  EXPECT_EQ(readsIn(100), 0u) << "no port open";
  OpenAt(kAtRest);
  // 230 ms have room for about eleven polls; three are asked for, so a slow machine still passes.
  EXPECT_GE(readsIn(230), 3u) << "read every 20 ms while shown";

  form.hide();
  QTest::qWait(50);  // a read on its way may still come
  EXPECT_EQ(readsIn(150), 0u) << "no reads while hidden";
  // Changed while hidden, so the new level must wait for the first read after show() and be logged
  // then.
  port->SetStatus(0x50);
  EXPECT_TRUE(lines.empty());

  form.show();
  QTRY_COMPARE_WITH_TIMEOUT(lines, std::vector<std::string>{"pin 11 BUSY high"}, 2000);
  EXPECT_TRUE(form.chbBusy->isChecked());

  Click(form.btnClose);
  EXPECT_EQ(readsIn(100), 0u) << "none after Close";
}

TEST_F(FormPinsTest, FailedOpenShowsTheSystemsTextAndTheDeviceAndChangesNothing) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "no such port, or its driver is not loaded (sudo modprobe parport_pc ppdev)"},
      {EACCES, "add your user to the group lp (sudo usermod -aG lp $USER) and log in again"},
      {EBUSY, "another program or window holds the port"}};
  // No case opens the port, so each starts from the closed window. Each expects the system's own
  // text for the error first, then the device with advice for that error.
  for (const auto& [error, help] : cases) {
    SCOPED_TRACE(error);
    boxes.clear();
    port->SetOpenError(error);
    Click(form.btnOpen);
    EXPECT_EQ(
        boxes,
        (std::vector<Box>{{"Could not open port", std::string(strerror(error)) +
                                                      "\n\nDevice /dev/parport0: " + help + "."}}));
    EXPECT_TRUE(port->Writes().empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(HighPins().empty());
    EXPECT_FALSE(form.btnClose->isEnabled());
    EXPECT_FALSE(form.chbD0->isEnabled());
    EXPECT_EQ(Text(form.lblPortState->text()), "No port open");
    // The port is remembered on a successful open, not on an attempt.
    EXPECT_TRUE(Snapshot(folder.Path()).empty()) << "no INI file written";
  }
}

TEST_F(FormPinsTest, RefusedWriteLeavesEachBoxAsItsPinIs) {
  OpenAt(kAtRest);
  port->SetWriteError(EIO);
  Click(form.chbD0);
  Click(form.chbInit);
  // A pulse is two writes, yet ends at the first refusal, so it adds one box like the other
  // actions.
  Click(form.btnPulseStrobe);
  TypeHex("55");
  const Box refused{"Write error", "Input/output error\n\nDevice /dev/parport0."};
  EXPECT_EQ(boxes, (std::vector<Box>{refused, refused, refused, refused}));
  EXPECT_TRUE(lines.empty());
  // A box follows its pin, not the click: after the refusals D0 and INIT are still high here.
  EXPECT_EQ(HighPins(), (std::vector<int>{1, 2, 9, 10, 13, 14, 16}));
  EXPECT_EQ(Text(form.edtHex->text()), "55") << "the typed text stays to be corrected";
}

// The failure reaches the window as a queued call: however long its box
// stays open, with the polls' time passing meanwhile, it is the only one.
TEST_F(FormPinsTest, FailedStatusReadClosesThePortAndShowsOneBoxHoweverLongItStaysOpen) {
  OpenAt(kAtRest);
  int shown = 0;
  // The nested loop keeps this box open for 100 ms, about five poll intervals, while the window's
  // timers and queued calls still run. If polling went on after the failure, further boxes would
  // come up meanwhile and be added to boxes.
  SetMessageBoxRecorder([&](const MessageBoxCall& call) {
    ++shown;
    boxes.push_back({call.caption, call.text});
    QEventLoop stillOpen;  // as a real box: the window's events go on under it
    QTimer::singleShot(100, &stillOpen, &QEventLoop::quit);
    stillOpen.exec();
    return IDOK;
  });
  port->SetReadError(EIO);
  ASSERT_TRUE(Eventually([&] { return shown > 0; })) << "the failure never showed";
  // Waits past the box's own 100 ms, so late extra boxes would also be caught.
  QTest::qWait(200);
  EXPECT_EQ(boxes,
            (std::vector<Box>{{"Read error", "Input/output error\n\nDevice /dev/parport0."}}));
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(lines, std::vector<std::string>{"parport0 closed"});
  EXPECT_FALSE(form.btnClose->isEnabled());
}

TEST_F(FormPinsTest, LastPortIsKeptInItsOwnSectionAndEveryOtherByteStays) {
  // A comment, CRLF line ends and other sections, but no [Pins]: the section has to be added
  // behind this text, which the prefix comparison below checks byte for byte.
  const std::string before =
      "; hand-written\r\n[frmMain]\r\nAppPositionX=10\r\n\r\n[Logging]\r\nLogToFile=1\r\n";
  WriteWholeFile(IniPath(), before);
  form.cmbPort->setCurrentIndex(1);
  Click(form.btnOpen);
  ASSERT_EQ(port->Opened(), "parport1");
  const std::string after = ReadWholeFile(IniPath());
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_NE(after.find("[Pins]"), std::string::npos);
  char value[32] = "";
  GetPrivateProfileStringA("Pins", "Port", "", value, sizeof value, IniPath().c_str());
  EXPECT_STREQ(value, "parport1");

  // A second window on the same file shows that the value is read back. Its iniPath is set before
  // show(), as the choice is made from it.
  TfrmPins next(nullptr, std::make_unique<TestParallelPort>());
  next.iniPath = IniPath();
  next.show();
  EXPECT_EQ(Text(next.cmbPort->currentText()), "parport1");
}

TEST_F(FormPinsTest, TabReachesEveryControlAndEachPinIsAnnouncedAsACheckBox) {
  // Keyboard focus needs an active window; without one focusWidget() may be null.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // With no port open only the port controls, the tools' tab bar and the
  // recorder's settings take part; with one open, the pins do and the port
  // list waits for Close. The tab bar comes before the controls of the tab
  // shown (their tests are beside them), the waveforms last.
  QWidget* const tabs = form.pgcTools->findChild<QTabBar*>();
  const std::vector<QWidget*> tools = {tabs,
                                       form.tabRecord->spnLength,
                                       form.tabRecord->cmbTrigger,
                                       form.tabRecord->chbDataInputs,
                                       form.tabRecord->btnRecord,
                                       form.tabRecord->btnOpenRecording,
                                       form.wavPins};
  std::vector<QWidget*> closed = {form.cmbPort, form.btnOpen};
  // btnRecord is greyed while no port is open, and Tab skips a disabled control.
  for (QWidget* control : tools)
    if (control != form.tabRecord->btnRecord) closed.push_back(control);
  EXPECT_EQ(TabOrderFrom(form.cmbPort, closed.size()), closed);
  OpenAt(kAtRest);
  std::vector<QWidget*> order = {form.btnClose};
  for (QCheckBox* box : DataBoxes()) order.push_back(box);
  // The casts give the braced list one element type; the controls are of several classes, so it
  // could not be deduced otherwise.
  for (QWidget* control :
       {static_cast<QWidget*>(form.edtHex), static_cast<QWidget*>(form.chbStrobe),
        static_cast<QWidget*>(form.chbAutoFeed), static_cast<QWidget*>(form.chbInit),
        static_cast<QWidget*>(form.chbSelectIn), static_cast<QWidget*>(form.btnPulseStrobe),
        static_cast<QWidget*>(form.chbAck), static_cast<QWidget*>(form.chbBusy),
        static_cast<QWidget*>(form.chbPaperOut), static_cast<QWidget*>(form.chbSelect),
        static_cast<QWidget*>(form.chbError)})
    order.push_back(control);
  order.insert(order.end(), tools.begin(), tools.end());
  EXPECT_EQ(TabOrderFrom(form.btnClose, order.size()), order);

  const std::pair<QWidget*, const char*> names[] = {
      {form.chbD0, "Data pin 2 (D0)"},
      {form.chbD7, "Data pin 9 (D7)"},
      {form.chbStrobe, "Control pin 1 (STROBE)"},
      {form.chbSelectIn, "Control pin 17 (SELECT-IN)"},
      {form.chbBusy, "Status pin 11 (BUSY)"},
      {form.chbError, "Status pin 15 (ERROR)"},
      {form.btnPulseStrobe, "Pulse STROBE"},

      {form.edtHex, "Data byte in hexadecimal"}};
  for (const auto& [control, name] : names) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(Text(accessible->text(QAccessible::Name)), name);
  }
  // A screen reader names a drop-down list on Linux by its label.
  const auto labels =
      QAccessible::queryAccessibleInterface(form.cmbPort)->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(Text(labels[0].first->text(QAccessible::Name)), "Port:");
  for (const auto& [box, number] : PinBoxes()) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox) << number;
    EXPECT_EQ(accessible->state().checked, box->isChecked()) << number;
  }
}

TEST_F(FormPinsTest, StatusIndicatorsIgnoreClicksTheSpaceBarAndScreenReaders) {
  OpenAt(kAtRest);
  for (TPinLamp* lamp : {form.chbAck, form.chbBusy}) {
    const bool before = lamp->isChecked();
    Click(lamp);
    lamp->setFocus();
    QTest::keyClick(lamp, Qt::Key_Space);
    // The toggle action is missing from the list and is still called by name, as a screen reader
    // might. Events are then processed because a toggle would take effect only after the call had
    // returned.
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(lamp)->actionInterface();
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(lamp->isChecked(), before);
  }
  EXPECT_TRUE(port->Writes().empty());
}

TEST_F(FormPinsTest, ToggleActionSetsThePinAsAClickDoesAndIsRefusedInPlaceAsOne) {
  OpenAt(kAtRest);
  const auto toggle = [](QWidget* box) {
    QAccessible::queryAccessibleInterface(box)->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();  // the click comes once the action has returned
  };
  toggle(form.chbD1);
  toggle(form.chbInit);
  EXPECT_EQ(port->Writes(), (std::vector<std::string>{"data 0x83", "control 0x08"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"data 0x83", "pin 16 INIT low"}));
  EXPECT_TRUE(form.chbD1->isChecked());
  EXPECT_FALSE(form.chbInit->isChecked());

  port->SetWriteError(EIO);
  toggle(form.chbD2);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(form.chbD2->isChecked()) << "the box shows the pin, not the refused toggle";
  // A refused write is not among the double's writes, so the count stays at two.
  EXPECT_EQ(port->Writes().size(), 2u);
}

TEST(FormPinsWithoutPorts, SaysHowToLoadTheDrivers) {
  TfrmPins form(nullptr, std::make_unique<TestParallelPort>(std::vector<std::string>{}));
  form.show();
  EXPECT_EQ(Text(form.lblPortState->text()),
            "No parallel port found: load the drivers with sudo modprobe parport_pc ppdev");
  EXPECT_FALSE(form.btnOpen->isEnabled());
}

// With no port open, each greyed tool says why beside it; the reason goes
// once the tool can be used.
TEST_F(FormPinsTest, GreyedToolsSayWhyUntilAPortIsOpen) {
  const std::pair<QLabel*, const char*> reasons[] = {
      {form.tabRecord->lblRecordState, "Open a port to record"},
      {form.tabPulse->lblPulseState, "Open a port to send pulses"},
      {form.tabSequence->lblSequenceState, "Open a port to send a sequence"},
  };
  for (const auto& [label, reason] : reasons) EXPECT_EQ(Text(label->text()), reason);
  // The finder gives its reason as placeholder text, which leaves the result text itself empty.
  EXPECT_EQ(Text(form.tabFinder->txtConnections->placeholderText()),
            "Open a port to find connections");
  EXPECT_EQ(Text(form.wavPins->CursorText()), "Live: open a port to see its pins");
  EXPECT_FALSE(form.tabRecord->btnRecord->isEnabled());
  OpenAt(kAtRest);
  for (const auto& [label, reason] : reasons) EXPECT_EQ(Text(label->text()), "") << reason;
  EXPECT_TRUE(form.tabRecord->btnRecord->isEnabled());
  EXPECT_EQ(Text(form.wavPins->CursorText()), "Live: the last minute of the port's pins");
}

TEST_F(FormPinsTest, ClosingReleasesThePortAndOpenWorksAgain) {
  OpenAt(kAtRest);
  Click(form.btnClose);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(lines, std::vector<std::string>{"parport0 closed"});
  EXPECT_TRUE(HighPins().empty());
  EXPECT_TRUE(form.btnOpen->isEnabled());
  // Changed while closed: showing 42 proves that reopening reads the hardware instead of reusing
  // the 81 from before.
  port->SetHardware({0x42, kAtRest.control, kAtRest.status});
  Click(form.btnOpen);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(Text(form.edtHex->text()), "42");
}

// The main window's View › Pins makes the one Pins window and shows it, with
// the main window's own INI file.
TEST(FormPinsFromMainWindow, ViewPinsShowsTheOneWindow) {
  frmPins = nullptr;  // an earlier test's window, which the application has let go
  TempFolder folder;
  // The INI path is derived from this name, so it is set before the main window exists. It is
  // global to the process, hence the reset at the end.
  Application->SetExeNameForTests(folder / "pinlatch");
  // Declared before the main window so that it outlives it.
  LogWindowStandIn logWindow;
  TfrmMain main(nullptr);
  main.FormCreate(&main);
  main.actShowPins->trigger();
  ASSERT_NE(frmPins, nullptr);
  TfrmPins* first = frmPins;
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->iniPath, folder / "pinlatch.ini");
  // Hidden, not closed; the second trigger must show the same object again instead of making
  // another.
  first->hide();
  main.actShowPins->trigger();
  EXPECT_EQ(frmPins, first);
  EXPECT_TRUE(first->isVisible());
  Application->SetExeNameForTests("");
}

}  // namespace
