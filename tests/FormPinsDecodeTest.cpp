// The Pins window's Decode tab driven as a user drives it, with sigrok's own
// decoder library: the library loaded only once the tab is shown, decoders
// chosen, mapped, stacked and run on an opened recording, their annotations
// in lanes under the traces and in a table that follows the view, the
// cursors snapping to them, the table saved, the decoders kept in [Pins]; and
// where the library is missing, damaged or its Python cannot start, the tab
// saying why while the window goes on.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "decode/AnnotationFiles.h"
#include "decode/DecoderLibrary.h"
#include "forms/DecodeTab.h"
#include "platform/qt/FileDialog.h"
#include "samples/BitBanged.h"
#include "samples/SimulatedRuns.h"
#include "tests/support/BrokenDecoders.h"
#include "tests/support/PinsWindowTest.h"
#include "tests/support/TracePlace.h"

namespace {

// gtest prints a std::string readably when a comparison fails, so the tests compare what the
// window shows in this form.
std::string Text(const QString& text) { return text.toStdString(); }

// One second over 1200, cut to whole nanoseconds. The log expected below puts the decode at 1 MHz,
// so a bit is 833 samples and a third, and the edges drift 333 ns per bit against the samples.
constexpr std::int64_t UartBit = 833'333;  // 1200 baud
// 0x00 and 0xFF hold the line at one level for all eight data bits, so there the start and stop
// bits alone frame the byte.
const std::vector<std::uint8_t> Payload{0x3C, 0xA5, 0x00, 0xFF, 0x5A, 0x81, 0x17};

// UART 8N1 at 1200 baud on D0, sent by the program's own sequence run.
Recording UartRecording() {
  // The run is timed by the simulation and touches no real port, so the recording is the same each
  // time.
  TestParallelPort port;
  CSimulatedRuns runs(port);
  runs.Add(std::make_unique<CSequenceRun>(
      SequenceRequest{UartSteps(Payload), std::chrono::nanoseconds(UartBit), 1},
      SimulatedStart + 10'007));
  return runs.Record(5 * UartBit);
}

// Each test starts with the UART recording written to a VCD file and opened through the window's
// own button. The helpers build on one another: DecodeUart calls AddUart, which calls ShowTab.
// Those that assert return void, as gtest's ASSERT macros require; those that return a value use
// ADD_FAILURE and give back nullptr.
class FormPinsDecodeTest : public PinsWindowTest {
 protected:
  void SetUp() override {
    PinsWindowTest::SetUp();
    // The recorder reads answer when a dialog is asked for, so a test sets answer first and clicks
    // afterwards. Every window of the test gets its reply from here, not just form.
    SetFileDialogRecorder([this](const FileDialogCall&) { return answer; });
    // A fatal failure in SetUp keeps the test body from running, so the bodies can count on a
    // recording being shown.
    ASSERT_EQ(SaveVcd(QString::fromStdString(folder / "uart.vcd"), UartRecording()), 0);
    answer = {QString::fromStdString(folder / "uart.vcd"), "VCD files (*.vcd)"};
    Click(form.tabRecord->btnOpenRecording);
    ASSERT_NE(form.wavPins->ShownRecording(), nullptr);
  }

  // The recorder holds this fixture's address, so it is taken away before the fixture is
  // destroyed.
  void TearDown() override {
    SetFileDialogRecorder(nullptr);
    PinsWindowTest::TearDown();
  }

  TDecodeTab& Tab() { return *form.tabDecode; }

  // Shows the tab, which loads the library, and waits for its list.
  void ShowTab() {
    // The load goes on after the tab is shown, hence two waits: first for the library, then for
    // the list filled from it. More than 50 entries tells the full list from a single placeholder
    // line, without depending on how many decoders the installed library has.
    form.pgcTools->setCurrentWidget(form.tabDecode);
    ASSERT_TRUE(Eventually([this] { return form.Decoder().Library() != nullptr; }))
        << Text(form.Decoder().LoadError());
    ASSERT_TRUE(Eventually([this] { return Tab().cmbDecoder->count() > 50; }));
  }

  // Finds the decoder by the id kept as the item's data, since the visible text is a longer name.
  // findData gives -1 when the id is not in the list, as when a filter hides it.
  void Choose(const char* id) {
    const int index = Tab().cmbDecoder->findData(QString::fromLatin1(id));
    ASSERT_GE(index, 0) << id;
    Tab().cmbDecoder->setCurrentIndex(index);
  }

  // The setting of the selected decoder named label ("RX:", "Baud rate:").
  QWidget* Setting(const char* label) { return Setting(Tab(), label); }
  // Walks the form's rows and takes the first whose label begins with the text given, so "RX"
  // finds "RX:". The fields are those of the decoder selected in the tree, so select it first. A
  // caller gets nullptr, with a failure noted, when no label matches.
  static QWidget* Setting(TDecodeTab& tab, const char* label) {
    QFormLayout* layout = tab.layoutDecoderSettings;
    for (int row = 0; row < layout->rowCount(); ++row) {
      auto* name = qobject_cast<QLabel*>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
      if (name && name->text().startsWith(QString::fromLatin1(label)))
        return layout->itemAt(row, QFormLayout::FieldRole)->widget();
    }
    ADD_FAILURE() << "no setting " << label;
    return nullptr;
  }

  // Adds uart on D0 at 1200 baud and decodes; waits for the annotations.
  void DecodeUart() {
    // The wait ends at the first annotations shown, so it holds only while none are shown before
    // the click. To decode a second time, clear them first, as Decode does, or compare with the
    // old ones.
    AddUart();
    Click(Tab().btnDecode);
    ASSERT_TRUE(Eventually([this] { return form.wavPins->ShownAnnotations() != nullptr; }))
        << Text(Tab().lblDecodeState->text());
  }

  void AddUart() {
    ShowTab();
    Choose("uart");
    Click(Tab().btnAddDecoder);
    // A decoder just added is the selected one, so its settings are already in the form.
    auto* rx = qobject_cast<QComboBox*>(Setting("RX"));
    ASSERT_NE(rx, nullptr);
    rx->setCurrentIndex(rx->findText("pin 2 D0"));
    auto* baud = qobject_cast<QLineEdit*>(Setting("Baud rate"));
    ASSERT_NE(baud, nullptr);
    // Typing adds to what the field holds, so a default baud rate left in it would run together
    // with 1200.
    baud->clear();
    QTest::keyClicks(baud, "1200");
    // Drops what was logged up to here, so that a test can compare lines with the decode's own
    // output alone.
    lines.clear();
  }

  // The bytes in the table's rows of the uart's RX lane, in order (its start
  // and stop bits are in the same lane).
  std::vector<std::string> RxData() {
    // Reads the table, not the decode behind it, so it sees just the rows the table holds at the
    // time. A byte is told from the start and stop bits by its text of two characters, such as
    // "3C".
    std::vector<std::string> bytes;
    QAbstractItemModel* model = Tab().tblAnnotations->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      const std::string text = Text(model->index(row, TAnnotationModel::Text).data().toString());
      if (Text(model->index(row, TAnnotationModel::Decoder).data().toString()) == "UART: RX" &&
          text.size() == 2)
        bytes.push_back(text);
    }
    return bytes;
  }

  // The height of the lanes above this one that share its place.
  int LanesAbove(std::size_t index) {
    // Adds up every lane before this one. That is its offset under the trace only while all of
    // those lanes belong to the same trace, as they do with uart alone on D0.
    int height = 0;
    for (std::size_t lane = 0; lane < index; ++lane)
      height += form.wavPins->LaneRect(lane).height();
    return height;
  }

  // The uart's RX lane in the decode shown, and its place among the lanes.
  const AnnotationLane* RxLane(std::size_t* index = nullptr) {
    // A decode must be shown before this is called. The pointer returned reaches into that decode
    // and does not keep it alive, so a test that holds on to it keeps its own SharedDecode as
    // well.
    const SharedDecode& decoded = form.wavPins->ShownAnnotations();
    for (std::size_t i = 0; i < decoded->lanes.size(); ++i)
      if (decoded->lanes[i].Label() == "UART: RX") {
        if (index) *index = i;
        return &decoded->lanes[i];
      }
    ADD_FAILURE() << "no RX lane";
    return nullptr;
  }

  FileChoice answer;
};

TEST_F(FormPinsDecodeTest, TheLibraryLoadsOnlyOnceTheTabIsShown) {
  // A library loaded by an earlier test stays in the process, and then there is no load left to
  // observe.
  if (form.Decoder().Library()) GTEST_SKIP() << "an earlier test in this process loaded it";
  // Lets the event loop run, so that a load queued while the window was opening would have had
  // time to show.
  QTest::qWait(100);
  EXPECT_EQ(form.Decoder().Library(), nullptr) << "nothing loads it at start";
  ShowTab();
  EXPECT_GE(Tab().cmbDecoder->findData(QStringLiteral("spi")), 0);
  Choose("spi");
  EXPECT_EQ(Text(Tab().lblDecoderInfo->text()), "Full-duplex, synchronous, serial bus.");
}

TEST_F(FormPinsDecodeTest, DecodedBytesShowInTheTableAndInLanesUnderTheTraces) {
  DecodeUart();
  EXPECT_EQ(RxData(), (std::vector<std::string>{"3C", "A5", "00", "FF", "5A", "81", "17"}));
  std::size_t index = 0;
  const AnnotationLane* lane = RxLane(&index);
  ASSERT_NE(lane, nullptr);
  // The lanes lie under D0, the pin uart reads: scrolled there, the lane is
  // in view, and its second box (a start bit) is drawn where it is.
  TWaveformView& view = *form.wavPins;
  const std::size_t d0 = TraceOf(2);
  // QRect's bottom is its last row, not the one after it: a trace at top 40 and 20 high has bottom
  // 59, and the first lane under it starts at 60. Hence the 1.
  EXPECT_EQ(view.LaneRect(index).top(), view.TraceRect(d0).bottom() + 1 + LanesAbove(index));
  const int tracesTop = view.TraceRect(0).top();
  // Scrolling by this distance would bring the lane to where the first trace was. The scroll bar
  // stops at its maximum, so the lane may end up lower; the checks therefore ask for it to be
  // inside the viewport, not at an exact height.
  view.verticalScrollBar()->setValue(view.LaneRect(index).top() - tracesTop);
  const QRect shown = view.LaneRect(index);
  ASSERT_GE(shown.top(), tracesTop) << "the lane scrolls into view";
  ASSERT_LT(shown.bottom(), view.viewport()->height()) << "the lane scrolls into view";
  const QImage image = form.wavPins->viewport()->grab().toImage();
  // The middle of the box in time, turned into a column, keeps the pixel looked at away from the
  // box's edges. The column counts from the lane's left side, so that is added.
  const std::int64_t middle = (lane->starts[1] + lane->ends[1]) / 2;
  const int x = shown.left() + static_cast<int>(form.wavPins->Axis().Column(middle));
  const QColor background = QApplication::palette().color(QPalette::Base);
  EXPECT_NE(image.pixelColor(x, shown.top() + 3), background);
  const SharedDecode& decoded = form.wavPins->ShownAnnotations();
  // The number of annotations comes from the decode itself, as it depends on the installed
  // decoder. The rest must match exactly, and it must be the one line logged since AddUart cleared
  // them.
  const std::vector<std::string> logged{"decoded parport0 with uart(rx=2)[baudrate=1200]: " +
                                        std::to_string(decoded->byStart.size()) +
                                        " annotations at 1.000 MHz"};
  EXPECT_EQ(lines, logged);
}

TEST_F(FormPinsDecodeTest, TheDecodersAreKeptInPinsAndComeBackInTheNextWindow) {
  DecodeUart();
  // Read straight from the settings file while the first window is still open, so the decoders
  // must have been written by then and not at closing.
  char kept[256] = "";
  GetPrivateProfileStringA("Pins", "Decoders", "", kept, sizeof kept, IniPath().c_str());
  EXPECT_STREQ(kept, "uart(rx=2)[baudrate=1200]");

  // The second window has a port of its own but the same settings file. The path is set before
  // show, because the window reads its settings by the time show returns.
  TfrmPins next(nullptr, std::make_unique<TestParallelPort>());
  next.iniPath = IniPath();
  next.show();
  next.pgcTools->setCurrentWidget(next.tabDecode);
  // The tree fills some time after the tab is shown, so the item is waited for.
  ASSERT_TRUE(
      Eventually([&next] { return next.tabDecode->treDecoders->topLevelItemCount() == 1; }));
  EXPECT_EQ(Text(next.tabDecode->treDecoders->topLevelItem(0)->text(0)),
            "UART (Universal Asynchronous Receiver/Transmitter)");
}

// A settings file that names a program for arm_itm to start, as a decode
// starts, with a file of the test's for it to make.
class FormPinsProgramOptionsTest : public FormPinsDecodeTest {
 protected:
  // The file that touch makes if it is run. Whether it exists tells a test whether the program was
  // started.
  std::string Started() const { return folder / "started"; }

  // The window that the settings file opens, its decoders shown.
  void OpenWithSettingsFile(TfrmPins& window) {
    // The > stacks arm_itm on uart. If its options were used, the command would be touch with -m
    // and the path, which creates the file.
    const std::string line = "uart(rx=2)[baudrate=1200] > arm_itm[elffile='" + Escaped(Started()) +
                             "',objdump='touch',objdump_opts='-m']";
    WritePrivateProfileStringA("Pins", "Decoders", line.c_str(), IniPath().c_str());
    window.iniPath = IniPath();
    window.show();
    // The recording comes from the same file as in SetUp, as answer still names it.
    Click(window.tabRecord->btnOpenRecording);
    window.pgcTools->setCurrentWidget(window.tabDecode);
    ASSERT_TRUE(Eventually([&window] {
      return window.tabDecode->treDecoders->topLevelItemCount() == 1 &&
             window.Decoder().Library() != nullptr;
    }));
  }

  // Slashes are written as %2F inside a quoted option, so "/tmp/a" becomes "%2Ftmp%2Fa". The log
  // lines expected below hold the plain path again, so reading the settings turns them back.
  static std::string Escaped(const std::string& path) {
    return QString::fromStdString(path).replace('/', "%2F").toStdString();
  }

  // Decodes and waits for its end.
  void Decode(TfrmPins& window) {
    // Annotations left from an earlier decode would end the wait at once, before the new decode
    // had run.
    window.wavPins->ShowAnnotations(nullptr);
    Click(window.tabDecode->btnDecode);
    ASSERT_TRUE(Eventually([&window] { return window.wavPins->ShownAnnotations() != nullptr; }))
        << Text(window.tabDecode->lblDecodeState->text());
  }

  // The labels and buttons the tab shows for the selected decoder.
  static std::vector<std::string> Notes(TDecodeTab& tab) {
    std::vector<std::string> notes;
    for (QLabel* label : tab.findChildren<QLabel*>())
      if (label->text().startsWith("Not taken")) notes.push_back(Text(label->text()));
    return notes;
  }
};

TEST_F(FormPinsProgramOptionsTest, TheSettingsFilesProgramIsShownWholeAndStartsOnlyOnceTaken) {
  TfrmPins window(nullptr, std::make_unique<TestParallelPort>());
  OpenWithSettingsFile(window);
  TDecodeTab& tab = *window.tabDecode;
  // The stacked decoder is a child of the one it stands on, so arm_itm is the first child of uart.
  QTreeWidgetItem* itm = tab.treDecoders->topLevelItem(0)->child(0);
  ASSERT_NE(itm, nullptr);
  EXPECT_EQ(Text(itm->text(0)),
            "ARM ITM (ARM Instrumentation Trace Macroblock) (settings not taken)");
  // rfind from position 0 can match nowhere but at the start, so 0 means the text begins with
  // these words.
  EXPECT_EQ(Text(tab.lblDecodeState->text()).rfind("Options naming a program or a file", 0), 0u);
  // One line for each option held back. The log names the .elf path first, whereas the tab's notes
  // compared further down have it last.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "not taken from the settings file: arm_itm's .elf path: " + Started(),
                       "not taken from the settings file: arm_itm's objdump path: touch",
                       "not taken from the settings file: arm_itm's objdump options: -m"}));

  // The missing file proves something only after the decode has ended, which Decode waits for. The
  // decode must also succeed without the options held back.
  Decode(window);
  EXPECT_FALSE(std::filesystem::exists(Started())) << "nothing a settings file says starts";

  // Selecting the decoder brings its settings into the form, and with them the notes and the
  // buttons that take the values.
  tab.treDecoders->setCurrentItem(itm);
  const std::string taken = "Not taken from the settings file, as it names a program or a file: ";
  EXPECT_EQ(Notes(tab),
            (std::vector<std::string>{taken + "touch", taken + "-m", taken + Started()}))
      << "each in its option's place, whole";
  // The buttons are collected once, before the first click, so taking one option must leave the
  // others' buttons in place.
  for (QPushButton* use : tab.findChildren<QPushButton*>())
    if (use->text() == "Use it") Click(use);
  auto* objdump = qobject_cast<QLineEdit*>(Setting(tab, "objdump path"));
  ASSERT_NE(objdump, nullptr);
  EXPECT_EQ(Text(objdump->text()), "touch") << "shown as chosen";
  // The same decode as before, with the options now taken, so they are all that can have made the
  // difference.
  Decode(window);
  EXPECT_TRUE(std::filesystem::exists(Started())) << "taken by the user";
}

// The counterpart of the settings file's case: values typed into the fields need no further
// consent. They are typed plain, without the %2F of the settings file.
TEST_F(FormPinsProgramOptionsTest, AProgramTheUserTypesIsUsed) {
  AddUart();
  Choose("arm_itm");
  Click(Tab().btnStackDecoder);
  // The first pair is spelled out because the list's element type is deduced from it; the two bare
  // braces are then converted to the same type.
  for (const auto& [label, value] : {std::pair{"objdump path", std::string("touch")},
                                     {"objdump options", "-m"},
                                     {".elf path", Started()}}) {
    auto* field = qobject_cast<QLineEdit*>(Setting(label));
    ASSERT_NE(field, nullptr) << label;
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(value));
  }
  // Works on the fixture's own window, in which AddUart put the decoder together.
  Decode(form);
  EXPECT_TRUE(std::filesystem::exists(Started()));
}

TEST_F(FormPinsDecodeTest, ADecoderStacksOnlyWhereTheLibraryAllows) {
  ShowTab();
  Choose("spi");
  Click(Tab().btnAddDecoder);
  // Choosing in the list leaves the tree's selection alone, so spi stays the decoder that Stack
  // would build on.
  Choose("spiflash");
  EXPECT_FALSE(Tab().btnAddDecoder->isEnabled()) << "spiflash takes no samples";
  EXPECT_TRUE(Tab().btnStackDecoder->isEnabled());
  Choose("uart");
  EXPECT_FALSE(Tab().btnStackDecoder->isEnabled()) << "uart does not take spi";
  Choose("spiflash");
  Click(Tab().btnStackDecoder);
  ASSERT_EQ(Tab().treDecoders->topLevelItemCount(), 1);
  EXPECT_EQ(Tab().treDecoders->topLevelItem(0)->childCount(), 1);
  // Stacking may have moved the selection, so the lowest decoder is selected before Remove is
  // clicked.
  Tab().treDecoders->setCurrentItem(Tab().treDecoders->topLevelItem(0));
  Click(Tab().btnRemoveDecoder);
  EXPECT_EQ(Tab().treDecoders->topLevelItemCount(), 0) << "the stack goes with its lowest";
}

TEST_F(FormPinsDecodeTest, TheTableFollowsTheViewAndTheCursorsSnapToAnnotations) {
  DecodeUart();
  // A copy, not a reference, so the decode and the lane taken from it stay alive for the whole
  // test.
  const SharedDecode decoded = form.wavPins->ShownAnnotations();
  ASSERT_NE(RxLane(), nullptr);
  const AnnotationLane& lane = *RxLane();
  // Zoomed in on the fourth byte: the table's top row is the first
  // annotation that begins in view.
  for (int zoom = 0; zoom < 3; ++zoom) QTest::keyClick(form.wavPins, Qt::Key_Plus);
  const CTimeAxis& axis = form.wavPins->Axis();
  // The scroll bar counts pixels from the earliest start. At 10,000 ns a pixel, an annotation
  // 2,500,000 ns after it needs the value 250. The cast cuts off the fraction, so the view begins
  // at the annotation or less than a pixel before it.
  form.wavPins->horizontalScrollBar()->setValue(static_cast<int>(
      (static_cast<double>(lane.starts[3]) - axis.MinStart()) / axis.NsPerPixel()));
  // The index at the table's upper left corner is the row scrolled to the top. With all rows
  // shown, row numbers are places in byStart.
  const QModelIndex top = Tab().tblAnnotations->indexAt(QPoint(2, 2));
  ASSERT_TRUE(top.isValid());
  const LanePlace& first = decoded->byStart[static_cast<std::size_t>(top.row())];
  EXPECT_GE(decoded->lanes[first.lane].starts[first.index], std::llround(axis.Start()));
  // The row above must begin before the view does. Together with the check before it, this makes
  // the top row the first in view and not merely one of those in view.
  if (top.row() > 0) {
    const LanePlace& before = decoded->byStart[static_cast<std::size_t>(top.row() - 1)];
    EXPECT_LT(decoded->lanes[before.lane].starts[before.index], std::llround(axis.Start()));
  }

  // A click three pixels off the byte's start sets the cursor on it.
  const double x = axis.XOf(static_cast<double>(lane.starts[3])) + 3.4;
  // The click is on a trace, not in the lane, so snapping has to work from there too.
  const QRect trace = form.wavPins->TraceRect(1);
  QTest::mouseClick(form.wavPins->viewport(), Qt::LeftButton, {},
                    QPoint(trace.left() + static_cast<int>(x), trace.center().y()));
  EXPECT_EQ(form.wavPins->Cursor(0), lane.starts[3]);
}

TEST_F(FormPinsDecodeTest, TheAnnotationsSaveAsCsv) {
  DecodeUart();
  // The name has no extension. The file is expected as annotations.csv, the extension following
  // from the filter chosen.
  answer = {QString::fromStdString(folder / "annotations"), "CSV files (*.csv)"};
  Click(Tab().btnSaveAnnotations);
  // The file is read once the save has ended, as writing goes on after the click returns.
  ASSERT_TRUE(Eventually([this] { return !form.Decoder().Saving(); }));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadWholeFile(folder / "annotations.csv"),
            AnnotationsCsvText(*form.wavPins->ShownAnnotations()));
  EXPECT_EQ(lines.back(), "annotations saved as " + folder / "annotations.csv");
}

TEST_F(FormPinsDecodeTest, ARecordingBeyondTheSampleBoundDecodesBetweenTheCursorsOrInView) {
  // The bytes 3 ms after the earliest time, in a recording through the latest.
  constexpr std::int64_t Latest = std::numeric_limits<std::int64_t>::max();
  // The earliest time is -Latest, not the type's minimum, whose negation would overflow. The sum
  // on the right is worked out first and stays in range, since 3,000,000 is added to the most
  // negative value used.
  Recording recording = UartRecording();
  for (RecordedChange& change : recording.changes) change.time += -Latest + 3'000'000;
  // A change at the earliest time with the first change's registers gives the line its level up to
  // the bytes, so the recording does span the whole range.
  recording.changes.insert(recording.changes.begin(), {-Latest, recording.changes[0].registers});
  recording.end = Latest;
  form.wavPins->ShowRecording(Traced(recording));
  AddUart();
  const std::string beyond = "the whole recording needs more than 200000000 samples even at 1 Hz";
  // Waits for annotations to be shown, so those of the cursors' decode are cleared before the next
  // part uses it again.
  const auto decoded = [this] {
    return Eventually([this] { return form.wavPins->ShownAnnotations() != nullptr; });
  };

  // The refusal is there as soon as the click returns, so the text is read without waiting. Twice
  // Latest is 18,446,744,073.71 s, at 1 Hz as many samples; divided by 200,000,000 that is 92.2,
  // rounded up to 93.
  Click(Tab().btnDecode);
  EXPECT_EQ(Text(Tab().lblDecodeState->text()),
            "Not decoded: " + beyond +
                ", and so does the 18446744073.710 s in view: zoom in at least 93 times");
  EXPECT_FALSE(form.Decoder().Decoding());

  // Half the range is still too long: 9,223,372,036 samples at 1 Hz. The bound of 200,000,000
  // samples allows as many seconds between the cursors at that rate.
  form.wavPins->SetCursor(0, -Latest);
  form.wavPins->SetCursor(1, 0);
  Click(Tab().btnDecode);
  EXPECT_EQ(Text(Tab().lblDecodeState->text()),
            "Not decoded: " + beyond +
                ", and so do the 9223372036.855 s between the cursors: set them less than "
                "200000000.000 s apart");

  // Seven bytes of ten bits take 70 times 833,333 ns, about 58.3 ms. Beginning some 3 ms in, they
  // fit between cursors 77 ms apart.
  form.wavPins->SetCursor(1, -Latest + 77'000'000);
  Click(Tab().btnDecode);
  ASSERT_TRUE(decoded()) << Text(Tab().lblDecodeState->text());
  EXPECT_EQ(RxData(), (std::vector<std::string>{"3C", "A5", "00", "FF", "5A", "81", "17"}));
  EXPECT_NE(Text(Tab().lblDecodeState->text())
                .find("decoded from -9223372036.855 s to -9223372036.778 s: " + beyond),
            std::string::npos)
      << Text(Tab().lblDecodeState->text());

  // In view: the first 134 ms at the earliest end.
  form.wavPins->ShowAnnotations(nullptr);
  // Escape takes the cursors away, without which the decode would run between them again. Home
  // goes to the earliest end, where the bytes are.
  QTest::keyClick(form.wavPins, Qt::Key_Escape);
  QTest::keyClick(form.wavPins, Qt::Key_Home);
  for (int zoom = 0; zoom < 36; ++zoom) QTest::keyClick(form.wavPins, Qt::Key_Plus);
  Click(Tab().btnDecode);
  ASSERT_TRUE(decoded()) << Text(Tab().lblDecodeState->text());
  EXPECT_EQ(RxData(), (std::vector<std::string>{"3C", "A5", "00", "FF", "5A", "81", "17"}));
  // The text is compared up to the start of the range, as its end depends on how much time the
  // view's width covers.
  EXPECT_NE(Text(Tab().lblDecodeState->text()).find("decoded from -9223372036.855 s to "),
            std::string::npos)
      << Text(Tab().lblDecodeState->text());
}

// A library or a Python that would end the process where it loads: the tab
// says why, and the window goes on, its recording saved and logged. Run
// where nothing loaded the library yet (each test has a process of its own).
class FormPinsDecodeBrokenTest : public FormPinsDecodeTest {
 protected:
  void SetUp() override {
    // Asked before the rest of the set-up, so that a process already holding the library opens no
    // window contents for a test it cannot run.
    if (DecoderLibraryInProcess()) GTEST_SKIP() << "an earlier test in this process loaded it";
    FormPinsDecodeTest::SetUp();
  }

  // Waits for the refusal of decoder's library, which tab shown loads.
  void ExpectRefused(CRecordingDecoder& decoder, TDecodeTab& tab, const std::string& reason) {
    ASSERT_TRUE(Eventually([&] { return !decoder.LoadError().isEmpty(); }))
        << "the library was not refused: " << (decoder.Library() ? "it loaded" : "no answer");
    EXPECT_EQ(Text(tab.cmbDecoder->currentText()), "sigrok's decoders are not installed");
    EXPECT_EQ(Text(tab.lblDecodeState->text()),
              std::string(CDecoderLibrary::InstallHint) + ": " + reason);
    EXPECT_FALSE(tab.btnDecode->isEnabled());
  }

  // The rest of the window answers: the recording saves, and the log says so.
  void ExpectTheWindowGoesOn() {
    // Saving uses the file dialog, the recording and the log, none of which may depend on the
    // decoder library. The lines are cleared first, so the wait ends at the save's own line and
    // not at one logged earlier.
    form.pgcTools->setCurrentWidget(form.tabRecord);
    answer = {QString::fromStdString(folder / "kept.vcd"), "VCD files (*.vcd)"};
    lines.clear();
    Click(form.tabRecord->btnSaveRecording);
    ASSERT_TRUE(Eventually([this] { return !lines.empty(); }));
    EXPECT_EQ(lines.back(), "recording saved as " + folder / "kept.vcd");
    EXPECT_NE(ReadWholeFile(folder / "kept.vcd"), "");
    EXPECT_TRUE(boxes.empty());
  }
};

TEST_F(FormPinsDecodeBrokenTest, PythonWithoutItsStandardLibrary) {
  // Made before the tab is shown, because showing it starts the load, and kept until the test ends
  // so that Python starts under it.
  const ScopedPythonHomeNowhere pythonHomeNowhere;
  form.pgcTools->setCurrentWidget(form.tabDecode);
  ExpectRefused(form.Decoder(), Tab(), PythonDidNotStart);
  ExpectTheWindowGoesOn();
}

TEST_F(FormPinsDecodeBrokenTest, ALibraryFileCutShort) {
  // Reading a mapped page beyond the end of its file raises SIGBUS, which is signal 7 on Linux for
  // x86 and ARM. The reason expected names the probe as what ended, so the load was tried there
  // and this process lives on.
  const std::string cutShort = CutShortLibrary(folder);
  // Locals are destroyed in reverse order, so the tab, which was given pointers to the decoder and
  // the view, goes first.
  CRecordingDecoder decoder(nullptr, cutShort);
  TWaveformView view;
  TDecodeTab tab;
  tab.Use(&decoder, &view);
  tab.show();
  ExpectRefused(decoder, tab, cutShort + ": loading it ended the probe with signal 7 (Bus error)");
  ExpectTheWindowGoesOn();
}

TEST_F(FormPinsDecodeTest, ThePinPanelGivesWayToARecordingAndComesBackForTheLivePort) {
  ASSERT_TRUE(Eventually([this] { return !form.pnlPins->isVisible(); }));
  Click(form.tabRecord->btnLive);
  EXPECT_TRUE(form.pnlPins->isVisible());
  EXPECT_TRUE(form.chbD0->isVisible());
  // The height is used as the measure to compare with, so it is read after the layout has made
  // room for the pins.
  QApplication::processEvents();  // the layout settles
  const int withPins = form.splTools->height();
  // Opens the same file again, as answer has not changed since SetUp.
  Click(form.tabRecord->btnOpenRecording);
  EXPECT_FALSE(form.pnlPins->isVisible());
  ASSERT_TRUE(Eventually([&] { return form.splTools->height() > withPins; }))
      << "the tools and waveforms take the pins' room";
}

TEST_F(FormPinsDecodeTest, TheTracesArrangementIsKeptInPinsAndReadByTheNextWindow) {
  TWaveformView& view = *form.wavPins;
  // Pin 12 hidden from its name's menu, D0 dragged onto ACK, the rows three
  // notches taller.
  const QRect paperOut = view.TraceRect(TraceOf(12));
  // The menu is made but not opened, as an open menu would wait for a user. The test owns it. The
  // position 5 pixels from the left falls on the trace's name.
  std::unique_ptr<QMenu> menu(view.MakeTraceMenu({5, paperOut.center().y()}));
  ASSERT_EQ(Text(menu->actions().front()->text()), "Hide 12 PAPER-OUT");
  menu->actions().front()->trigger();
  // Both places are measured after the hiding, which takes a row out of the view.
  const QPoint d0(5, view.TraceRect(TraceOf(2)).center().y());
  const QPoint ack(5, view.TraceRect(TraceOf(10)).center().y());
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, d0);
  // Built by hand so that it carries the left button as held, which makes the movement a drag.
  QMouseEvent move(QEvent::MouseMove, ack, view.viewport()->mapToGlobal(ack), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, ack);
  const int line = view.TraceHeight();
  // Qt gives 120 for a notch of the wheel, so 360 is three notches with Ctrl held. The rows grow
  // by 12 pixels, 4 for each notch.
  QWheelEvent wheel(d0, view.viewport()->mapToGlobal(d0), QPoint(), QPoint(0, 360), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  ASSERT_EQ(view.TraceHeight(), line + 12);

  const auto key = [this](const char* name) {
    char value[256] = "";
    GetPrivateProfileStringA("Pins", name, "", value, sizeof value, IniPath().c_str());
    return std::string(value);
  };
  // D0 takes ACK's place at the front and the others keep their order behind it. Pin 12 stays in
  // this list though hidden, so it has a place to come back to.
  EXPECT_EQ(key("TraceOrder"), "2,10,11,12,13,15,3,4,5,6,7,8,9,1,14,16,17");
  EXPECT_EQ(key("HiddenPins"), "12");
  EXPECT_EQ(key("TraceHeight"), std::to_string(line + 12));
  const QStringList arranged = view.RowLabels();
  ASSERT_EQ(arranged.front(), QStringLiteral("2 D0"));

  // Read straight after show, with no wait: the arrangement is in place when the window appears.
  TfrmPins next(nullptr, std::make_unique<TestParallelPort>());
  next.iniPath = IniPath();
  next.show();
  EXPECT_EQ(next.wavPins->RowLabels(), arranged);
  EXPECT_EQ(next.wavPins->TraceHeight(), line + 12);
  next.close();

  // Damaged keys: the pins as they come, every one shown, a line of text high.
  for (const auto& [name, value] :
       {std::pair{"TraceOrder", "2,3,2"}, {"HiddenPins", "12,"}, {"TraceHeight", "999"}})
    WritePrivateProfileStringA("Pins", name, value, IniPath().c_str());
  // The order names pin 2 twice and leaves most pins out, the hidden pins end in a comma, and the
  // height is out of range. Each key is dropped whole, with no part of it used.
  TfrmPins damaged(nullptr, std::make_unique<TestParallelPort>());
  damaged.iniPath = IniPath();
  damaged.show();
  QStringList defaults;
  for (const Pin* pin : TracePins())
    defaults << QStringLiteral("%1 %2").arg(pin->number).arg(pin->name);
  EXPECT_EQ(damaged.wavPins->RowLabels(), defaults);
  EXPECT_EQ(damaged.wavPins->TraceHeight(), line);
}

TEST_F(FormPinsDecodeTest, TheTableShowsOneAnnotationRowAtATime) {
  DecodeUart();
  std::size_t index = 0;
  ASSERT_NE(RxLane(&index), nullptr);
  // Kept for the whole test, so the later comparison with a new decode is against an object that
  // still exists.
  const SharedDecode decoded = form.wavPins->ShownAnnotations();
  QComboBox& rows = *Tab().cmbAnnotationRows;
  // One entry for each lane, and "All rows" in front of them at 0.
  ASSERT_EQ(rows.count(), static_cast<int>(decoded->lanes.size()) + 1);
  EXPECT_EQ(Text(rows.itemText(0)), "All rows");
  const int rx = rows.findText(QStringLiteral("UART: RX"));
  ASSERT_GE(rx, 1);
  rows.setCurrentIndex(rx);
  auto* model = static_cast<TAnnotationModel*>(Tab().tblAnnotations->model());
  ASSERT_EQ(model->rowCount(), static_cast<int>(decoded->lanes[index].Size()));
  for (int row = 0; row < model->rowCount(); ++row)
    EXPECT_EQ(Text(model->index(row, TAnnotationModel::Decoder).data().toString()), "UART: RX");
  // The first row that begins at or after the time given: the fourth start itself gives row 3, and
  // a nanosecond later gives row 4.
  EXPECT_EQ(model->FirstRowFrom(decoded->lanes[index].starts[3]), 3);
  EXPECT_EQ(model->FirstRowFrom(decoded->lanes[index].starts[3] + 1), 4);
  rows.setCurrentIndex(0);
  EXPECT_EQ(model->rowCount(), static_cast<int>(decoded->byStart.size()));
  // Another decode shows all its rows again.
  rows.setCurrentIndex(rx);
  Click(Tab().btnDecode);
  // The old annotations may still be shown after the click, so the wait is for a different decode,
  // not just for one.
  ASSERT_TRUE(Eventually([&] { return form.wavPins->ShownAnnotations() != decoded; }));
  EXPECT_EQ(rows.currentIndex(), 0);
  EXPECT_EQ(model->rowCount(), static_cast<int>(decoded->byStart.size()));
}

TEST_F(FormPinsDecodeTest, TheDecoderListFiltersByNameAndDescription) {
  ShowTab();
  const int all = Tab().cmbDecoder->count();
  // Capitals find the lower-case id or name, so the filter ignores case.
  QTest::keyClicks(Tab().edtDecoderFilter, "FLASH");
  QStringList ids;
  for (int item = 0; item < Tab().cmbDecoder->count(); ++item)
    ids << Tab().cmbDecoder->itemData(item).toString();
  EXPECT_TRUE(ids.contains(QStringLiteral("spiflash"))) << Text(ids.join(' '));
  EXPECT_FALSE(ids.contains(QStringLiteral("uart")));
  // A loose bound, since the number of matches depends on the decoders installed.
  EXPECT_LT(ids.size(), 10);
  Tab().edtDecoderFilter->clear();
  QTest::keyClicks(Tab().edtDecoderFilter, "asynchronous receiver");  // uart's long name
  EXPECT_EQ(Tab().cmbDecoder->currentData().toString(), QStringLiteral("uart"));
  EXPECT_TRUE(Tab().btnAddDecoder->isEnabled());
  // Added to the text already in the field, which then matches nothing. The list keeps one line
  // saying so, which is no decoder and cannot be added.
  QTest::keyClicks(Tab().edtDecoderFilter, "zzz");
  EXPECT_EQ(Tab().cmbDecoder->count(), 1);
  EXPECT_EQ(Text(Tab().cmbDecoder->currentText()), "No decoder matches");
  EXPECT_FALSE(Tab().btnAddDecoder->isEnabled());
  Tab().edtDecoderFilter->clear();
  EXPECT_EQ(Tab().cmbDecoder->count(), all);
  EXPECT_EQ(Tab().cmbDecoder->currentData().toString(), QStringLiteral("uart"))
      << "the decoder chosen stays chosen";
}

TEST_F(FormPinsDecodeTest, AGreyedAddOrStackSaysWhy) {
  ShowTab();
  // Reads the label anew at each call, so it gives the reason for the latest choice.
  const auto why = [this] { return Text(Tab().lblDecoderInfo->text()); };
  Choose("spiflash");
  EXPECT_FALSE(Tab().btnAddDecoder->isEnabled());
  // The same text goes to the button's accessible description, so a screen reader can give the
  // reason as well.
  EXPECT_EQ(why(), "spiflash takes no samples: stack it on SPI");
  EXPECT_EQ(Text(Tab().btnAddDecoder->accessibleDescription()), why());
  Choose("lm75");
  EXPECT_EQ(why(), "lm75 takes no samples: stack it on I²C or I²C filter");
  Choose("spi");
  Click(Tab().btnAddDecoder);
  Choose("uart");
  EXPECT_TRUE(Tab().btnAddDecoder->isEnabled());
  EXPECT_FALSE(Tab().btnStackDecoder->isEnabled());
  EXPECT_EQ(why(), "uart does not take SPI's output");
  Choose("spiflash");
  EXPECT_TRUE(Tab().btnStackDecoder->isEnabled());
  // Stacking is allowed here, yet the label explains Add: its reason comes before the plain
  // description while either button is greyed.
  EXPECT_EQ(why(), "spiflash takes no samples: stack it on SPI") << "Add is greyed still";
  Choose("spi");
  EXPECT_EQ(why(), "spi does not take SPI's output");
  // With nothing selected there is no decoder whose output could be refused, so the description
  // comes back.
  Tab().treDecoders->clearSelection();
  EXPECT_EQ(why(), "Full-duplex, synchronous, serial bus.") << "nothing greyed: what it decodes";
}

// Needs no window and no port, just the tab with a decoder whose library path does not exist, so
// it runs whether or not sigrok is installed.
TEST(DecodeTabWithoutTheLibrary, SaysHowToInstallIt) {
  CRecordingDecoder decoder(nullptr, "/nonexistent/libsigrokdecode.so.4");
  TWaveformView view;
  TDecodeTab tab;
  // The decoder is handed over before show, as showing the tab starts the load.
  tab.Use(&decoder, &view);
  tab.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !decoder.LoadError().isEmpty(); }, 20000));
  EXPECT_EQ(Text(tab.cmbDecoder->currentText()), "sigrok's decoders are not installed");
  EXPECT_EQ(Text(tab.lblDecoderInfo->text()),
            "Install sigrok's decoders: sudo apt install libsigrokdecode4");
  EXPECT_FALSE(tab.btnDecode->isEnabled());
  EXPECT_FALSE(tab.btnAddDecoder->isEnabled());
}

}  // namespace
