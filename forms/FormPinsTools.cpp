// The Pins window's tool tabs: recording with its waveforms and files,
// pulses, byte sequences and the connection finder, and the [Pins] keys that
// keep their settings. The pins themselves are in FormPins.cpp.
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "forms/ErrorBox.h"
#include "forms/FormPins.h"
#include "log/Log.h"
#include "pins/MonotonicClock.h"
#include "pins/RecordingFiles.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/MessageBox.h"

namespace {

// The trigger list's entries in order, and their [Pins] key values.
const char* const TriggerKeys[] = {"now", "rise", "fall", "change"};
// Indexed by the trigger list's position, like TriggerKeys, so the two arrays and the list must
// keep the same order and length. Position 0, "now", goes with pin 0 in
// RecordSettingsFromControls, and its Change merely fills the slot.
const TriggerEdge TriggerEdges[] = {TriggerEdge::Change, TriggerEdge::Rising, TriggerEdge::Falling,
                                    TriggerEdge::Change};

// The preset list's entries in order, without its entry 0, which stands for no preset: list index
// 1 is WalkingOne, Presets[0].
const SequencePreset Presets[] = {SequencePreset::WalkingOne, SequencePreset::WalkingZero,
                                  SequencePreset::CountUp, SequencePreset::Alternate};

// btnSaveRecordingClick compares the filter chosen in the dialog with these same strings to pick
// the format, so the dialog and the comparison must share them.
const QString VcdFilter = QStringLiteral("VCD files (*.vcd)");
const QString CsvFilter = QStringLiteral("CSV files (*.csv)");

// strerror answers in the locale's encoding, hence fromLocal8Bit and not fromUtf8.
QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Seconds or milliseconds in a spin box, as a duration.
std::chrono::nanoseconds FromUnits(double value, double nanosecondsPerUnit) {
  // Rounds, because a decimal fraction times the unit can land just under a whole number, which a
  // plain cast would cut down by one. 2.5 in a millisecond box, with 1e6, gives 2500000 ns.
  return std::chrono::nanoseconds(std::llround(value * nanosecondsPerUnit));
}

// Uses the waveform view's own formatter, so that times in the texts and the log read as they do
// in the waveforms.
QString TimeText(std::int64_t nanoseconds) {
  return TWaveformView::TimeText(static_cast<double>(nanoseconds));
}

// The wall-clock time of a moment on the monotonic clock.
QString WallClockText(std::int64_t monotonic) {
  // The two clocks share no origin, so the moment's age is measured on the monotonic clock and
  // taken off the present wall-clock time: a trigger 1.5 s ago gives now minus 1500 ms.
  const std::int64_t ago = MonotonicNow() - monotonic;
  return QDateTime::currentDateTime()
      .addMSecs(-ago / 1000000)
      .toString(QStringLiteral("HH:mm:ss.zzz"));
}

// No rate for fewer than two reads, nor for a file saved before files kept
// when the reads began.
QString FiguresText(const Recording& recording) {
  const double readRate = ReadRate(recording);
  const QString rate =
      readRate > 0 ? QStringLiteral(" at %1 reads/s").arg(std::lround(readRate)) : QString();
  // The time covered runs from the first kept change to the end, not from zero: a first change at
  // -0.5 s and an end at 2 s give 2.5 s. With no changes the end itself is shown.
  QString text =
      QStringLiteral("%1 reads%2; longest gap between two reads %3; %4 changes kept over %5.")
          .arg(recording.reads)
          .arg(rate)
          .arg(TimeText(recording.longestGap))
          .arg(recording.changes.size())
          .arg(TimeText(recording.end -
                        (recording.changes.empty() ? 0 : recording.changes.front().time)));
  if (recording.stoppedAtMemoryBound)
    text += QStringLiteral(" The memory bound of %1 changes was reached: the recording ends there.")
                .arg(RecordingChangeBound);
  if (!recording.triggered)
    text += QStringLiteral(" The trigger never came: this is the time before Stop.");
  if (recording.error)
    text += QStringLiteral(" The port failed: %1.").arg(SystemText(recording.error));
  return text;
}

// One line for the log. Unlike FiguresText, it gives the end time as the length and prints the
// rate even when there is none to speak of.
std::string RecordingLine(const Recording& recording) {
  return QStringLiteral(
             "recording %1: trigger %2, length %3, %4 reads/s, %5 changes, longest gap %6")
      .arg(QString::fromStdString(recording.port))
      .arg(recording.triggered ? WallClockText(recording.triggerTime) : QStringLiteral("none"))
      .arg(TimeText(recording.end))
      .arg(std::lround(ReadRate(recording)))
      .arg(recording.changes.size())
      .arg(TimeText(recording.longestGap))
      .toStdString();
}

}  // namespace

// Wires the tool tabs and fills the two pin lists. Run it once, as FillPulsePins appends without
// clearing, and before ShowToolSettings, which looks up the stored trigger pin in the filled list.
void TfrmPins::ConnectToolEvents() {
  ConnectEvent(btnRecord, &QPushButton::clicked, this, &TfrmPins::btnRecordClick);
  ConnectEvent(btnStopRecording, &QPushButton::clicked, this, &TfrmPins::btnStopRecordingClick);
  ConnectEvent(btnSaveRecording, &QPushButton::clicked, this, &TfrmPins::btnSaveRecordingClick);
  ConnectEvent(btnOpenRecording, &QPushButton::clicked, this, &TfrmPins::btnOpenRecordingClick);
  ConnectEvent(btnLive, &QPushButton::clicked, this, &TfrmPins::btnLiveClick);
  ConnectEvent(chbDataInputs, &QCheckBox::clicked, this, &TfrmPins::chbDataInputsClick);
  // currentIndexChanged also reports changes made by code, so the trigger controls are greyed
  // correctly when ShowToolSettings sets the index.
  ConnectEvent(cmbTrigger, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &TfrmPins::cmbTriggerChange);
  ConnectEvent(btnSendPulse, &QPushButton::clicked, this, &TfrmPins::btnSendPulseClick);
  ConnectEvent(btnSendPinPulse, &QPushButton::clicked, this, &TfrmPins::btnSendPinPulseClick);
  // activated reports the user's choice alone, and textEdited the user's typing alone. The two
  // handlers set each other's control, and with these signals neither sets off the other.
  ConnectEvent(cmbPreset, qOverload<int>(&QComboBox::activated), this, &TfrmPins::cmbPresetChange);
  ConnectEvent(edtSequence, &QLineEdit::textEdited, this, &TfrmPins::edtSequenceTextEdited);
  ConnectEvent(btnStartSequence, &QPushButton::clicked, this, &TfrmPins::btnStartSequenceClick);
  ConnectEvent(btnStopSequence, &QPushButton::clicked, this, &TfrmPins::btnStopSequenceClick);
  ConnectEvent(btnFindConnections, &QPushButton::clicked, this, &TfrmPins::btnFindConnectionsClick);
  FillTriggerPins();
  FillPulsePins();
}

// Updates the state line from a snapshot of the running recording. Until the trigger comes only
// the reads are counted out, as the changes kept say little yet.
void TfrmPins::ShowRecordingProgress(const WorkerSnapshot& now) {
  QString text =
      now.waitingForTrigger
          ? QStringLiteral("Waiting for the trigger (%1 reads)").arg(now.reads)
          : QStringLiteral("Recording: %1 reads, %2 changes").arg(now.reads).arg(now.changesKept);
  if (recordingAsked && recordingAsked->dataPinsAsInputs)
    text += QStringLiteral("; the data pins are inputs until it ends");
  lblRecordState->setText(text);
}

void TfrmPins::btnRecordClick(TObject*) {
  // recordingAsked is both the settings of the running recording and the sign that one runs: it is
  // set here once the worker accepts, and cleared in ShowRecordingResult.
  if (!worker || recordingAsked) return;
  const RecordSettings wanted = RecordSettingsFromControls();
  // Nothing in the window changes before the worker has accepted, so a refused start leaves the
  // last figures and settings as they were.
  if (const int error = worker->StartRecording(wanted, openPort)) {
    ShowError("Could not record", error);
    return;
  }
  recordingAsked = wanted;
  // The live waveforms must know the data pins' direction for as long as the recording lasts;
  // ShowRecordingResult sets it back.
  wavPins->SetLiveDataPinsAreInputs(wanted.dataPinsAsInputs);
  KeepToolSettings();
  lblFigures->clear();
  lblRecordState->setText(wanted.dataPinsAsInputs
                              ? QStringLiteral("Recording; the data pins are inputs until it ends")
                              : QStringLiteral("Recording"));
  ShowToolState();
}

// Turns the controls into a request. With "rise" chosen and 0.5 s before the trigger, the edge is
// Rising and preTrigger 500000000 ns; with "now" the pin is 0 and preTrigger keeps the default of
// RecordSettings.
RecordSettings TfrmPins::RecordSettingsFromControls() const {
  RecordSettings wanted;
  wanted.length = FromUnits(spnLength->value(), 1e9);
  const int trigger = cmbTrigger->currentIndex();
  wanted.trigger.pin = trigger > 0 ? cmbTriggerPin->currentData().toInt() : 0;
  wanted.trigger.edge = TriggerEdges[trigger];
  wanted.preTrigger = trigger > 0 ? FromUnits(spnPreTrigger->value(), 1e9) : wanted.preTrigger;
  wanted.dataPinsAsInputs = chbDataInputs->isChecked();
  return wanted;
}

void TfrmPins::btnStopRecordingClick(TObject*) {
  // Asks the worker to stop and changes no state here: the controls stay locked until the result
  // reaches ShowRecordingResult.
  if (worker && recordingAsked) worker->StopRecording();
}

void TfrmPins::ShowRecordingResult(Recording result) {
  // Read before the reset below, which discards the settings this answer comes from.
  const bool dataWereInputs = recordingAsked && recordingAsked->dataPinsAsInputs;
  recordingAsked.reset();
  wavPins->SetLiveDataPinsAreInputs(false);
  Log()->Log("%s", RecordingLine(result).c_str());
  lblFigures->setText(FiguresText(result));
  lblRecordState->setText(dataWereInputs
                              ? QStringLiteral("Recorded; the data pins are outputs again")
                              : QStringLiteral("Recorded"));
  // The result is moved into the view, so the log line and the figures above have to be made
  // first. ShowToolState follows, since Save and Live depend on the view holding a recording.
  wavPins->ShowRecording(std::move(result));
  ShowToolState();
}

void TfrmPins::btnSaveRecordingClick(TObject*) {
  const Recording* shown = wavPins->ShownRecording();
  if (!shown) return;
  const FileChoice choice =
      AskForFile({this, true, QStringLiteral("Save recording"), {VcdFilter, CsvFilter}});
  if (choice.path.isEmpty()) return;
  // The format follows the filter chosen, not the name typed.
  const bool csv = choice.filter == CsvFilter;
  QString path = choice.path;
  // A name without a suffix gets the one of its format: "scan" becomes "scan.csv" under the CSV
  // filter and "scan.vcd" otherwise. A suffix already there is kept.
  if (QFileInfo(path).suffix().isEmpty())
    path += csv ? QStringLiteral(".csv") : QStringLiteral(".vcd");
  if (const int error = csv ? SaveCsv(path, *shown) : SaveVcd(path, *shown)) {
    ShowSystemMessage(HandleOf(this), "Could not save the recording", static_cast<DWORD>(error));
    return;
  }
  Log()->Log("recording saved as %s", path.toLocal8Bit().constData());
  lblRecordState->setText(QStringLiteral("Saved as %1").arg(path));
}

void TfrmPins::btnOpenRecordingClick(TObject*) {
  const FileChoice choice =
      AskForFile({this, false, QStringLiteral("Open recording"), {VcdFilter}});
  if (choice.path.isEmpty()) return;
  Recording opened;
  // Opening can fail in two ways: a system error with its number, or a refusal with its own text.
  // The file is read into a local recording, so either failure leaves the waveforms and figures
  // shown as they were.
  const OpenResult result = OpenVcd(choice.path, opened);
  if (result.systemError) {
    ShowSystemMessage(HandleOf(this), "Could not open the recording",
                      static_cast<DWORD>(result.systemError));
    return;
  }
  if (!result.refusal.isEmpty()) {
    MessageBoxWithHeading(HandleOf(this), "Could not open the recording",
                          result.refusal.toLocal8Bit().toStdString(),
                          "Could not open the recording", MB_OK | MB_ICONWARNING);
    return;
  }
  // Made before the move below empties the recording.
  lblFigures->setText(FiguresText(opened));
  lblRecordState->setText(QStringLiteral("Opened %1").arg(choice.path));
  wavPins->ShowRecording(std::move(opened));
  ShowToolState();
}

// Leaves the recording for the live levels and clears its figures and state line, which would
// otherwise describe something no longer shown.
void TfrmPins::btnLiveClick(TObject*) {
  wavPins->ShowLive();
  lblFigures->clear();
  lblRecordState->clear();
  ShowToolState();
}

// The box changes which pins count as inputs, and so which ones can be a trigger.
void TfrmPins::chbDataInputsClick(TObject*) { FillTriggerPins(); }

void TfrmPins::cmbTriggerChange(TObject*) { ShowToolState(); }

// Rebuilds the list and keeps the chosen pin by its number, since its position shifts as pins come
// and go. If the pin is no longer an input, findData gives -1 and the first entry is taken.
void TfrmPins::FillTriggerPins() {
  const QVariant chosen = cmbTriggerPin->currentData();
  cmbTriggerPin->clear();
  for (const Pin& pin : SignalPins())
    if (pin.IsInput(chbDataInputs->isChecked()))
      cmbTriggerPin->addItem(QString::fromStdString(PinText(pin)), pin.number);
  cmbTriggerPin->setCurrentIndex(std::max(cmbTriggerPin->findData(chosen), 0));
}

void TfrmPins::FillPulsePins() {
  for (const Pin& pin : SignalPins())
    if (pin.IsOutput()) cmbPulsePin->addItem(QString::fromStdString(PinText(pin)), pin.number);
}

// Gives the byte typed, or nothing after putting the reason on the state line, so callers need not
// report it again.
std::optional<std::uint8_t> TfrmPins::PulseByte() {
  const std::optional<std::uint8_t> byte = ParseDataByte(edtPulseByte->text());
  if (!byte)
    lblPulseState->setText(QStringLiteral("The byte is one or two hex digits, such as 81"));
  return byte;
}

void TfrmPins::btnSendPulseClick(TObject*) {
  // Parsed before the worker is looked at, so a bad byte is reported even when there is nothing to
  // send it with.
  const std::optional<std::uint8_t> byte = PulseByte();
  if (!worker || !byte) return;
  PulseRequest request;
  request.byte = *byte;
  // The box is in milliseconds: 0.5 becomes 500000 ns.
  request.width = FromUnits(spnPulseWidth->value(), 1e6);
  StartOutputs(worker->StartPulse(request),
               QStringLiteral("Sending 0x%1 for %2").arg(HexText(*byte), spnPulseWidth->text()),
               lblPulseState);
}

// Like btnSendPulseClick, but sets the request's pin in place of its byte, taking the pin number
// kept as the list entry's data.
void TfrmPins::btnSendPinPulseClick(TObject*) {
  if (!worker) return;
  PulseRequest request;
  request.pin = cmbPulsePin->currentData().toInt();
  request.width = FromUnits(spnPulseWidth->value(), 1e6);
  StartOutputs(
      worker->StartPulse(request),
      QStringLiteral("Pulsing %1 for %2").arg(cmbPulsePin->currentText(), spnPulseWidth->text()),
      lblPulseState);
}

// The common end of starting a pulse or a sequence. The caller has already called the worker and
// passes its answer as error; only on zero is the run marked, the text shown and the settings
// kept. ShowPulseResult or ShowSequenceResult ends the run.
void TfrmPins::StartOutputs(int error, const QString& running, QLabel* state) {
  // Busy is an ordinary answer with a remedy, so it gets a sentence of its own in place of the
  // system's text.
  if (error == EBUSY) {
    state->setText(QStringLiteral("A pulse or a sequence runs: wait for it or stop it first"));
    return;
  }
  if (error) {
    state->setText(SystemText(error));
    return;
  }
  outputsRunning = true;
  state->setText(running);
  KeepToolSettings();
  ShowToolState();
}

void TfrmPins::ShowPulseResult(const PulseOutcome& outcome) {
  // Cleared first, so that ShowToolState at the end enables sending again, whether or not the
  // pulse failed.
  outputsRunning = false;
  const std::string line = DescribePulse(outcome);
  Log()->Log("%s", line.c_str());
  lblPulseState->setText(QString::fromStdString(line));
  if (outcome.error) ShowError("Write error", outcome.error);
  ShowToolState();
}

void TfrmPins::cmbPresetChange(TObject*) {
  const int preset = cmbPreset->currentIndex();
  // Entry 0 is no preset and leaves the sequence alone; the others are one ahead of Presets.
  if (preset > 0) edtSequence->setText(SequenceText(PresetBytes(Presets[preset - 1])));
}

// Typed text is no longer the preset's, so the list goes back to entry 0.
void TfrmPins::edtSequenceTextEdited(TObject*) { cmbPreset->setCurrentIndex(0); }

void TfrmPins::btnStartSequenceClick(TObject*) {
  QString error;
  // The text is parsed before the worker is checked; on failure ParseSequence's own message goes
  // to the state line.
  const std::optional<std::vector<std::uint8_t>> bytes = ParseSequence(edtSequence->text(), error);
  if (!bytes) {
    lblSequenceState->setText(error);
    return;
  }
  if (!worker) return;
  SequenceRequest request;
  request.bytes = *bytes;
  request.step = FromUnits(spnStep->value(), 1e6);
  request.repeats = spnRepeats->value();
  StartOutputs(worker->StartSequence(request), QStringLiteral("Starting"), lblSequenceState);
}

void TfrmPins::btnStopSequenceClick(TObject*) {
  // A pulse sets outputsRunning too, so this also reaches the worker while a pulse runs.
  if (worker && outputsRunning) worker->StopOutputs();
}

void TfrmPins::ShowSequenceResult(const SequenceOutcome& outcome) {
  outputsRunning = false;
  Log()->Log("%s", DescribeSequence(outcome).c_str());
  // An error outranks a stop. The stopped text needs at least one step sent, or there would be no
  // byte to name. stepReached counts from 0, so 4 is shown as step 5.
  if (outcome.error)
    lblSequenceState->setText(
        QStringLiteral("Stopped by the port: %1").arg(SystemText(outcome.error)));
  else if (outcome.stopped && outcome.stepsSent > 0)
    lblSequenceState->setText(QStringLiteral("Stopped at step %1: the pins stay at 0x%2")
                                  .arg(outcome.stepReached + 1)
                                  .arg(HexText(outcome.byteReached)));
  else
    lblSequenceState->setText(QStringLiteral("Done: %1 steps").arg(outcome.stepsSent));
  ShowToolState();
}

void TfrmPins::btnFindConnectionsClick(TObject*) {
  if (!worker || JobRunning()) return;
  // Asked before anything is driven, because the finder changes the levels of all output pins
  // under whatever is attached.
  if (MessageBoxA(HandleOf(this),
                  "The connection finder sets each data and control pin in turn high and low "
                  "and then puts every pin back as it was. Whatever is attached to the port "
                  "sees these changes.\n\nFind connections now?",
                  "Find connections", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (const int error = worker->StartFinder()) {
    ShowError("Could not find connections", error);
    return;
  }
  finderRunning = true;
  txtConnections->setPlainText(QStringLiteral("Finding connections..."));
  ShowToolState();
}

void TfrmPins::ShowFinderResult(const FinderOutcome& outcome) {
  finderRunning = false;
  QStringList lines;
  // A failure goes on top, and the lines DescribeFinder gives for the outcome still follow it.
  if (outcome.error) lines << QStringLiteral("The port failed: %1").arg(SystemText(outcome.error));
  for (const std::string& line : DescribeFinder(outcome)) {
    Log()->Log("finder: %s", line.c_str());
    lines << QString::fromStdString(line);
  }
  txtConnections->setPlainText(lines.join(QLatin1Char('\n')));
  ShowToolState();
}

// Fills the controls from the settings, in the boxes' larger units: 1500 ms shows as 1.5 s, and
// 250 us as 0.25 ms. KeepToolSettings is the inverse, so a unit changed in one must change in the
// other.
void TfrmPins::ShowToolSettings() {
  spnLength->setValue(settings.RecordLengthMs / 1e3);
  const auto trigger = std::find(std::begin(TriggerKeys), std::end(TriggerKeys), settings.Trigger);
  // An unknown key in the file falls back to entry 0, "now".
  cmbTrigger->setCurrentIndex(
      trigger == std::end(TriggerKeys) ? 0 : static_cast<int>(trigger - std::begin(TriggerKeys)));
  cmbTriggerPin->setCurrentIndex(std::max(cmbTriggerPin->findData(settings.TriggerPin), 0));
  spnPreTrigger->setValue(settings.PreTriggerMs / 1e3);
  edtPulseByte->setText(QString::fromStdString(settings.PulseByte));
  spnPulseWidth->setValue(settings.PulseWidthUs / 1e3);
  edtSequence->setText(QString::fromStdString(settings.Sequence));
  spnStep->setValue(settings.StepUs / 1e3);
  spnRepeats->setValue(settings.Repeats);
}

// Reads all the tools' controls and writes the file at once. It runs when a recording or an output
// has been accepted, so the values kept are ones that worked. Rounding keeps 1.5 s at 1500 ms
// despite binary fractions.
void TfrmPins::KeepToolSettings() {
  settings.RecordLengthMs = static_cast<std::int32_t>(std::lround(spnLength->value() * 1e3));
  settings.Trigger = TriggerKeys[cmbTrigger->currentIndex()];
  settings.TriggerPin = cmbTriggerPin->currentData().toInt();
  settings.PreTriggerMs = static_cast<std::int32_t>(std::lround(spnPreTrigger->value() * 1e3));
  settings.PulseByte = edtPulseByte->text().toStdString();
  settings.PulseWidthUs = static_cast<std::int32_t>(std::lround(spnPulseWidth->value() * 1e3));
  settings.Sequence = edtSequence->text().toStdString();
  settings.StepUs = static_cast<std::int32_t>(std::lround(spnStep->value() * 1e3));
  settings.Repeats = spnRepeats->value();
  settings.Write(iniPath);
}

// The one place that works out which tools take input, from registers (set while a port is open),
// recordingAsked, outputsRunning, finderRunning and the view's recording. It keeps nothing itself,
// so whatever changes one of these must call it afterwards.
void TfrmPins::ShowToolState() {
  const bool open = registers.has_value();
  const bool recordingRuns = recordingAsked.has_value();
  for (QWidget* control : {static_cast<QWidget*>(spnLength), static_cast<QWidget*>(cmbTrigger),
                           static_cast<QWidget*>(chbDataInputs)})
    control->setEnabled(!recordingRuns);
  cmbTriggerPin->setEnabled(!recordingRuns && cmbTrigger->currentIndex() > 0);
  spnPreTrigger->setEnabled(cmbTriggerPin->isEnabled());
  // Running outputs do not block recording, nor does a recording block canSend below, so a pulse
  // or sequence can be recorded as it is sent. The finder excludes both.
  btnRecord->setEnabled(open && !recordingRuns && !finderRunning);
  btnStopRecording->setEnabled(recordingRuns);
  btnSaveRecording->setEnabled(wavPins->ShownRecording() != nullptr);
  btnLive->setEnabled(wavPins->ShownRecording() != nullptr);
  // Writes to the data pins would not show while they are inputs.
  pnlData->setEnabled(!(recordingRuns && recordingAsked->dataPinsAsInputs));
  const bool canSend = open && !outputsRunning && !finderRunning;
  btnSendPulse->setEnabled(canSend);
  btnSendPinPulse->setEnabled(canSend);
  btnStartSequence->setEnabled(canSend);
  btnStopSequence->setEnabled(outputsRunning);
  btnFindConnections->setEnabled(open && !JobRunning());
}
