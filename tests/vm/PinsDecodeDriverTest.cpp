// A recording made in the Pins window against the kernel's ppdev driver
// inside the test machine, decoded in the window's Decode tab by sigrok's own
// decoders (Debian's libsigrokdecode4, which the guest reads from the host's
// root): bytes sent from the Sequence tab during the recording must come back
// from the parallel decoder in their order, each at the time its write
// entered the recording.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/DecoderLibrary.h"
#include "forms/AnnotationModel.h"
#include "forms/DecodeTab.h"
#include "forms/FormPins.h"
#include "forms/RecordTab.h"
#include "forms/SequenceTab.h"
#include "log/Log.h"
#include "pins/MonotonicClock.h"
#include "platform/qt/MessageBox.h"
#include "tests/support/LogWindowStandIn.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double Ms = 1e6;
constexpr size_t StampLength = 25;  // the time stamp before each log line
// The emulated machine loads Python and every decoder in tens of seconds.
constexpr int LoadLimitMs = 180000;
constexpr int EventLimitMs = 60000;

const char* const SequenceTyped = "3C A5 5A C3 0F F0";
const std::vector<int> Sequence{0x3C, 0xA5, 0x5A, 0xC3, 0x0F, 0xF0};
constexpr double StepMs = 3.7;
// parallel with no clock takes a byte at every change of d0..d7 and ends it
// at the next change, so the pins go back to rest after the sequence.
const char* const RestTyped = "81";
constexpr int Rest = 0x81;
const char* const Decoders = "parallel(d0=2,d1=3,d2=4,d3=5,d4=6,d5=7,d6=8,d7=9)";
const char* const ItemsLane = "Parallel: Items";

struct DataChange {
  std::int64_t time;
  int byte;
};

// The recording's changes of the data pins, the first entry's byte first.
std::vector<DataChange> DataChanges(const Recording& recording) {
  std::vector<DataChange> changes;
  for (const RecordedChange& change : recording.changes)
    if (changes.empty() || change.registers.data != changes.back().byte)
      changes.push_back({change.time, change.registers.data});
  return changes;
}

std::vector<int> Bytes(const std::vector<DataChange>& changes) {
  std::vector<int> bytes;
  for (const DataChange& change : changes) bytes.push_back(change.byte);
  return bytes;
}

// As parallel writes a byte: "3c".
std::string ParallelText(int byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", byte);
  return text;
}

const AnnotationLane* LaneLabelled(const DecodedRecording& decode, const std::string& label) {
  for (const AnnotationLane& lane : decode.lanes)
    if (lane.Label() == label) return &lane;
  return nullptr;
}

class PinsDecodeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxRecorder([this](const MessageBoxCall& call) {
      boxes.push_back(call.caption + ": " + call.text);
      return IDOK;
    });
    CLog::Instance()->LineSink = TClosure<const char*>::Bind<&PinsDecodeDriverTest::TakeLine>(this);
    WriteWholeFile(folder / "pinlatch.ini", std::string("[Pins]\nDecoders=") + Decoders + "\n");
    pins.iniPath = folder / "pinlatch.ini";
    pins.show();
  }

  void TearDown() override {
    QTest::mouseClick(pins.btnClose, Qt::LeftButton);
    SetMessageBoxRecorder(nullptr);
  }

  void TakeLine(const char* line) { lines.emplace_back(std::string(line).substr(StampLength)); }

  void OpenAtRest(const char* port) {
    pins.cmbPort->setCurrentIndex(pins.cmbPort->findText(port));
    QTest::mouseClick(pins.btnOpen, Qt::LeftButton);
    ASSERT_EQ(pins.lblPortState->text().toStdString(), std::string(port) + " open")
        << ::testing::PrintToString(boxes);
    TypeHex(RestTyped);
  }

  // At once, and longer than the test can need: StopRecording ends it.
  void StartRecording() {
    TRecordTab& record = *pins.tabRecord;
    record.spnLength->setValue(30.0);
    record.cmbTrigger->setCurrentIndex(0);
    QTest::mouseClick(record.btnRecord, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&record] { return record.lblRecordState->text().startsWith("Recording: "); },
        EventLimitMs))
        << "the recorder never read: " << record.lblRecordState->text().toStdString();
  }

  // One run of the bytes from the Sequence tab, until it is done.
  void SendSequence() {
    TSequenceTab& sequence = *pins.tabSequence;
    pins.pgcTools->setCurrentWidget(&sequence);
    sequence.edtSequence->setText(SequenceTyped);
    sequence.spnStep->setValue(StepMs);
    sequence.spnRepeats->setValue(1);
    lines.clear();
    QTest::mouseClick(sequence.btnStartSequence, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&sequence] { return sequence.lblSequenceState->text().startsWith("Done: "); },
        EventLimitMs))
        << sequence.lblSequenceState->text().toStdString();
    EXPECT_EQ(sequence.lblSequenceState->text().toStdString(), "Done: 6 steps");
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }

  // Stop, until the recording is shown.
  void StopRecording() {
    TRecordTab& record = *pins.tabRecord;
    QTest::mouseClick(record.btnStopRecording, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&record] { return record.btnRecord->isEnabled(); }, EventLimitMs))
        << "the recording never ended: " << record.lblRecordState->text().toStdString();
    const Recording* recording = pins.wavPins->ShownRecording();
    ASSERT_NE(recording, nullptr);
    std::printf("window's recording: %llu reads, longest gap %.3f ms, %zu changes\n",
                static_cast<unsigned long long>(recording->reads),
                static_cast<double>(recording->longestGap) / Ms, recording->changes.size());
  }

  // The Decode tab shown, which loads sigrok's decoders, then Decode with
  // the decoder [Pins] Decoders gave, until the annotations are shown.
  void Decode() {
    TDecodeTab& decode = *pins.tabDecode;
    pins.pgcTools->setCurrentWidget(&decode);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return pins.Decoder().Library() || !pins.Decoder().LoadError().isEmpty(); },
        LoadLimitMs))
        << "sigrok's decoders neither loaded nor failed to";
    ASSERT_NE(pins.Decoder().Library(), nullptr) << pins.Decoder().LoadError().toStdString();
    ASSERT_EQ(decode.treDecoders->topLevelItemCount(), 1) << "the decoder from [Pins] Decoders";
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(decode.btnDecode, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pins.wavPins->ShownAnnotations() != nullptr; },
                                EventLimitMs))
        << "no annotations: " << decode.lblDecodeState->text().toStdString();
    std::printf(
        "decoded in %lld ms: %s\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()),
        decode.lblDecodeState->text().toUtf8().constData());
  }

  void TypeHex(const char* text) {
    pins.edtHex->clear();
    QTest::keyClicks(pins.edtHex, text);
    QTest::keyClick(pins.edtHex, Qt::Key_Return);
  }

  // The texts in the annotation table's rows of the lane, in their order.
  std::vector<std::string> TableTexts(const std::string& lane) const {
    std::vector<std::string> texts;
    const QAbstractItemModel* model = pins.tabDecode->tblAnnotations->model();
    for (int row = 0; row < model->rowCount(); ++row)
      if (model->index(row, TAnnotationModel::Decoder).data().toString().toStdString() == lane)
        texts.push_back(model->index(row, TAnnotationModel::Text).data().toString().toStdString());
    return texts;
  }

  MessageLanguage untranslated{""};
  LogWindowStandIn logWindow;  // also releases the log core afterwards
  TempFolder folder;
  TfrmPins pins{nullptr};
  std::vector<std::string> boxes;
  std::vector<std::string> lines;
};

TEST_F(PinsDecodeDriverTest, ParallelGivesTheBytesSentDuringARecordingInOrderAtTheirTimes) {
  ASSERT_NO_FATAL_FAILURE(OpenAtRest("parport0"));
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  ASSERT_NO_FATAL_FAILURE(SendSequence());
  const std::int64_t asked = MonotonicNow();
  TypeHex(RestTyped);
  const std::int64_t shown = MonotonicNow();
  ASSERT_NO_FATAL_FAILURE(StopRecording());

  // The outputs entered the recording in their order, the last one while
  // the window's write to it ran.
  const std::vector<DataChange> changes = DataChanges(*pins.wavPins->ShownRecording());
  std::vector<int> walk{Rest};
  walk.insert(walk.end(), Sequence.begin(), Sequence.end());
  walk.push_back(Rest);
  ASSERT_EQ(Bytes(changes), walk);
  const std::int64_t written = pins.wavPins->ShownRecording()->triggerTime + changes.back().time;
  EXPECT_GE(written, asked);
  EXPECT_LE(written, shown);
  for (size_t k = 1; k <= Sequence.size(); ++k)
    std::printf("step %zu, %02X, at %8.3f ms from the first (due at %6.3f ms)\n", k,
                changes[k].byte, static_cast<double>(changes[k].time - changes[1].time) / Ms,
                static_cast<double>(k - 1) * StepMs);
  std::printf("rest byte typed: entered %.3f ms after it was asked for\n",
              static_cast<double>(written - asked) / Ms);

  ASSERT_NO_FATAL_FAILURE(Decode());
  const DecodedRecording& decoded = *pins.wavPins->ShownAnnotations();
  EXPECT_EQ(decoded.result.error, "");
  std::vector<std::string> expected;
  for (int byte : Sequence) expected.push_back(ParallelText(byte));
  const std::vector<std::string> texts = TableTexts(ItemsLane);
  std::printf("decoded bytes:");
  for (const std::string& text : texts) std::printf(" %s", text.c_str());
  std::printf("\n");
  EXPECT_EQ(texts, expected);

  // Each byte from the first sample that shows its write to the first that
  // shows the next.
  const AnnotationLane* items = LaneLabelled(decoded, ItemsLane);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->Size(), Sequence.size());
  const SampleClock& clock = decoded.result.clock;
  const auto sampleTime = [&clock](std::int64_t time) {
    return clock.TimeOf(clock.FirstSampleShowing(time));
  };
  for (size_t k = 0; k < items->Size(); ++k) {
    SCOPED_TRACE(expected[k]);
    EXPECT_EQ(items->starts[k], sampleTime(changes[k + 1].time));
    EXPECT_EQ(items->ends[k], sampleTime(changes[k + 2].time));
  }
  EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
}

}  // namespace
