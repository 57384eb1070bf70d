/*
 * Makes recordings through the session, saves and opens them as files, and hands the waveform view
 * what to show. Recording is asynchronous: btnRecordClick only starts it, and ShowProgress and
 * ShowMade follow from the session's signals. File work reads as if it were synchronous: the
 * caller connects a lambda for the result, starts the job and sits in WaitForFileWork, whose
 * nested event loop keeps the window alive. Opening can take two rounds, when ShowOpened has to
 * ask for pins and OpenFile runs again with the answer. Use must be called before the buttons can
 * work.
 */
#include "forms/RecordTab.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "forms/ErrorBox.h"
#include "forms/GreyedReason.h"
#include "forms/SignalPinsDialog.h"
#include "log/Log.h"
#include "pins/MonotonicClock.h"
#include "pins/SampleFolder.h"
#include "pins/Units.h"
#include "platform/qt/Application.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/MessageBox.h"

namespace {

// The trigger list's entries in order, and their [Pins] key values.
const char* const TriggerKeys[] = {"now", "rise", "fall", "change"};
// Indexed by the same list row as TriggerKeys, so both arrays and the list must keep one order.
// Row 0, "now", has an edge just to keep the rows aligned: SettingsFromControls sends it with pin
// 0.
const TriggerEdge TriggerEdges[] = {TriggerEdge::Change, TriggerEdge::Rising, TriggerEdge::Falling,
                                    TriggerEdge::Change};

// These texts are also compared: btnSaveRecordingClick picks the format by testing the returned
// filter against CsvFilter, so the dialog must be offered these same constants.
const QString VcdFilter = QStringLiteral("VCD files (*.vcd)");
const QString CsvFilter = QStringLiteral("CSV files (*.csv)");

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString TimeText(std::int64_t nanoseconds) {
  return TWaveformView::TimeText(static_cast<double>(nanoseconds));
}

// The wall-clock time of a moment on the monotonic clock.
QString WallClockText(std::int64_t monotonic) {
  // Counts back from the present on both clocks, as the monotonic one has no date: a moment
  // 2,500,000,000 ns ago becomes the current time minus 2500 ms. The wall clock is read now, so
  // setting the clock in between shifts the result.
  const std::int64_t ago = MonotonicNow() - monotonic;
  return QDateTime::currentDateTime()
      .addMSecs(-ago / 1000000)
      .toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Measured from the first change kept, not from time zero: a first change at -200 ms and an end at
// 1 s give 1.2 s. With no changes the span is the end itself, as front() on an empty list is
// undefined.
QString SpanText(const Recording& recording) {
  return TimeText(recording.end - (recording.changes.empty() ? 0 : recording.changes.front().time));
}

// No rate for fewer than two reads, nor for a file saved before files kept
// when the reads began; no figures of reads for another program's file.
QString FiguresText(const Recording& recording) {
  if (!recording.hasReadFigures)
    return QStringLiteral(
               "%1 changes over %2. Reads and the gaps between them: not in this file, which "
               "another program wrote.")
        .arg(recording.changes.size())
        .arg(SpanText(recording));
  const double readRate = ReadRate(recording);
  const QString rate =
      readRate > 0 ? QStringLiteral(" at %1 reads/s").arg(std::lround(readRate)) : QString();
  QString text =
      QStringLiteral("%1 reads%2; longest gap between two reads %3; %4 changes kept over %5.")
          .arg(recording.reads)
          .arg(rate)
          .arg(TimeText(recording.longestGap))
          .arg(recording.changes.size())
          .arg(SpanText(recording));
  // These notes are independent and can appear together. A port failure does not discard the
  // recording: the figures up to it are shown, with the reason behind them.
  if (recording.stoppedAtMemoryBound)
    text += QStringLiteral(" The memory bound of %1 changes was reached: the recording ends there.")
                .arg(RecordingChangeBound);
  if (!recording.triggered)
    text += QStringLiteral(" The trigger never came: this is the time before Stop.");
  if (recording.error)
    text += QStringLiteral(" The port failed: %1.").arg(SystemText(recording.error));
  return text;
}

// The length here is the end time counted from zero, while FiguresText gives the span from the
// first change, so the two can differ for one recording. A rate that FiguresText would leave out
// is still printed.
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

CLog* Log() { return CSingleton<CLog>::Instance(); }

}  // namespace

TRecordTab::TRecordTab(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  ConnectEvent(btnRecord, &QPushButton::clicked, this, &TRecordTab::btnRecordClick);
  ConnectEvent(btnStopRecording, &QPushButton::clicked, this, &TRecordTab::btnStopRecordingClick);
  ConnectEvent(btnSaveRecording, &QPushButton::clicked, this, &TRecordTab::btnSaveRecordingClick);
  ConnectEvent(btnOpenRecording, &QPushButton::clicked, this, &TRecordTab::btnOpenRecordingClick);
  ConnectEvent(btnLive, &QPushButton::clicked, this, &TRecordTab::btnLiveClick);
  ConnectEvent(chbDataInputs, &QCheckBox::clicked, this, &TRecordTab::chbDataInputsClick);
  // currentIndexChanged also fires when code changes the row, so ShowSettings refreshes the greyed
  // controls through this connection too.
  ConnectEvent(cmbTrigger, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &TRecordTab::cmbTriggerChange);
  FillTriggerPins();
}

void TRecordTab::Use(CPinsSession* used, TWaveformView* shownIn) {
  session = used;
  view = shownIn;
  connect(session, &CPinsSession::RecordingProgressed, this, &TRecordTab::ShowProgress);
  connect(session, &CPinsSession::RecordingMade, this, &TRecordTab::ShowMade);
  connect(session, &CPinsSession::JobsChanged, this, &TRecordTab::ShowState);
  // The session reports a fraction, the bar takes whole percent: 0.5 becomes 50.
  connect(session, &CPinsSession::FileWorkProgressed, prgFileWork,
          [this](double done) { prgFileWork->setValue(static_cast<int>(done * 100)); });
  connect(btnCancelFileWork, &QPushButton::clicked, session, &CPinsSession::CancelFileWork);
  ShowState();
}

void TRecordTab::ShowSettings(const PinsSettings& settings) {
  spnLength->setValue(units::InSeconds(std::chrono::milliseconds(settings.RecordLengthMs)));
  // A key that is not in the table, such as a mistyped one, falls back to row 0, "now", instead of
  // an invalid row.
  const auto trigger = std::find(std::begin(TriggerKeys), std::end(TriggerKeys), settings.Trigger);
  cmbTrigger->setCurrentIndex(
      trigger == std::end(TriggerKeys) ? 0 : static_cast<int>(trigger - std::begin(TriggerKeys)));
  // findData gives -1 for a pin that is not in the list, and max turns that into the first row.
  // This happens to a kept data pin while chbDataInputs is unticked; the tick itself is not among
  // the settings.
  cmbTriggerPin->setCurrentIndex(std::max(cmbTriggerPin->findData(settings.TriggerPin), 0));
  spnPreTrigger->setValue(units::InSeconds(std::chrono::milliseconds(settings.PreTriggerMs)));
  recordingFolder = QFile::decodeName(settings.RecordingFolder.c_str());
  vcdSignalPins = settings.VcdSignalPins;
}

void TRecordTab::KeepSettings(PinsSettings& settings) const {
  settings.RecordLengthMs = units::WholeMilliseconds(units::FromSeconds(spnLength->value()));
  settings.Trigger = TriggerKeys[cmbTrigger->currentIndex()];
  settings.TriggerPin = cmbTriggerPin->currentData().toInt();
  settings.PreTriggerMs = units::WholeMilliseconds(units::FromSeconds(spnPreTrigger->value()));
  // encodeName here and decodeName in ShowSettings are a pair: changing just one would garble
  // folder names with non-ASCII letters.
  settings.RecordingFolder = QFile::encodeName(recordingFolder).toStdString();
  settings.VcdSignalPins = vcdSignalPins;
}

// ---- Recording ----

void TRecordTab::btnRecordClick(TObject*) {
  const RecordSettings wanted = SettingsFromControls();
  // A nonzero result is a system error number and means that nothing was started, so the labels
  // keep their text and the settings are not announced as used.
  if (const int error = session->StartRecording(wanted)) {
    ShowPortError(this, "Could not record", error, session->DevicePath(session->PortName()));
    return;
  }
  emit SettingsUsed();
  lblFigures->clear();
  lblRecordState->setText(wanted.dataPinsAsInputs
                              ? QStringLiteral("Recording; the data pins are inputs until it ends")
                              : QStringLiteral("Recording"));
}

// Translates the controls into a request. Row 0 records at once: pin 0 and the default pre-trigger
// of RecordSettings, whatever the greyed controls hold. Row 2 gives TriggerEdge::Falling, the
// chosen pin and the typed pre-trigger. The row indexes TriggerEdges directly, so it must be 0 to
// 3.
RecordSettings TRecordTab::SettingsFromControls() const {
  RecordSettings wanted;
  wanted.length = units::FromSeconds(spnLength->value());
  const int trigger = cmbTrigger->currentIndex();
  wanted.trigger.pin = trigger > 0 ? cmbTriggerPin->currentData().toInt() : 0;
  wanted.trigger.edge = TriggerEdges[trigger];
  wanted.preTrigger = trigger > 0 ? units::FromSeconds(spnPreTrigger->value()) : wanted.preTrigger;
  wanted.dataPinsAsInputs = chbDataInputs->isChecked();
  return wanted;
}

void TRecordTab::btnStopRecordingClick(TObject*) { session->StopRecording(); }

void TRecordTab::ShowProgress(const RecordingProgress& progress) {
  QString text = progress.waitingForTrigger
                     ? QStringLiteral("Waiting for the trigger (%1 reads)").arg(progress.reads)
                     : QStringLiteral("Recording: %1 reads, %2 changes")
                           .arg(progress.reads)
                           .arg(progress.changesKept);
  // The progress report does not say how the data pins are used, so this comes from the request
  // being recorded. The optional has to be tested, as it is empty while no recording is asked for.
  const std::optional<RecordSettings>& asked = session->RecordingAsked();
  if (asked && asked->dataPinsAsInputs)
    text += QStringLiteral("; the data pins are inputs until it ends");
  lblRecordState->setText(text);
}

void TRecordTab::ShowMade(SharedRecording made) {
  const Recording& recording = made->recording;
  Log()->Log("%s", RecordingLine(recording).c_str());
  lblFigures->setText(FiguresText(recording));
  lblRecordState->setText(recording.dataPinsAreInputs
                              ? QStringLiteral("Recorded; the data pins are outputs again")
                              : QStringLiteral("Recorded"));
  // Handed over last: recording refers into what made holds, so it must not be read after this
  // line. ShowState follows because Save and Live depend on what the view now shows.
  view->ShowRecording(std::move(made));
  ShowState();
}

// ---- Files ----

void TRecordTab::WaitForFileWork() {
  prgFileWork->setValue(0);
  prgFileWork->show();
  btnCancelFileWork->show();
  // Greys Save, Open and Live before the loop starts. The nested loop still delivers clicks, and
  // one of these would otherwise start a second file job inside the first.
  ShowState();
  QEventLoop loop;
  const auto ended = [&loop] { loop.quit(); };
  const QMetaObject::Connection saved = connect(session, &CPinsSession::RecordingSaved, ended);
  const QMetaObject::Connection opened = connect(session, &CPinsSession::RecordingOpened, ended);
  // Tested after connecting: had the job ended already, its signal would be gone and the loop
  // would never quit.
  if (session->FileWorkRuns()) loop.exec();
  // The lambda refers to the local loop, so neither connection may outlive this call.
  disconnect(saved);
  disconnect(opened);
  prgFileWork->hide();
  btnCancelFileWork->hide();
  ShowState();
}

void TRecordTab::btnSaveRecordingClick(TObject*) {
  if (!view->ShownRecording()) return;
  const FileChoice choice =
      AskForFile({window(),
                  true,
                  QStringLiteral("Save recording"),
                  {VcdFilter, CsvFilter},
                  StartFolder(recordingFolder),
                  SuggestedName(view->ShownRecording()->port, QDateTime::currentDateTime(),
                                QStringLiteral(".vcd"))});
  if (choice.path.isEmpty()) return;
  // Remembered as soon as a file is chosen, so the next dialog starts there even if the saving
  // fails or is cancelled.
  recordingFolder = FolderOf(choice.path);
  emit SettingsUsed();
  const bool csv = choice.filter == CsvFilter;
  QString path = choice.path;
  // Adds an extension only where none was typed: "run1" with the CSV filter becomes "run1.csv",
  // while "run1.txt" stays. The format follows the filter in either case, not the extension.
  if (QFileInfo(path).suffix().isEmpty())
    path += csv ? QStringLiteral(".csv") : QStringLiteral(".vcd");
  int error = 0;
  // Connected before the job starts, so the result cannot be missed, and disconnected below
  // because the lambda writes to a local variable.
  const QMetaObject::Connection result =
      connect(session, &CPinsSession::RecordingSaved, this, [&error](int e) { error = e; });
  if (session->SaveRecording(path, csv ? RecordingFormat::Csv : RecordingFormat::Vcd))
    WaitForFileWork();
  disconnect(result);
  // Cancelling is the user's own choice, so it ends without a message.
  if (error == ECANCELED) return;
  if (error) {
    ShowSystemMessage(HandleOf(window()), "Could not save the recording",
                      static_cast<DWORD>(error));
    return;
  }
  Log()->Log("recording saved as %s", path.toLocal8Bit().constData());
  lblRecordState->setText(QStringLiteral("Saved as %1").arg(path));
}

void TRecordTab::btnOpenRecordingClick(TObject*) {
  // Until a folder was used for recordings, the samples are where to start.
  const QString folder = recordingFolder.isEmpty()
                             ? QString::fromStdString(SampleFolder(Application->ExeName()))
                             : StartFolder(recordingFolder);
  const FileChoice choice = AskForFile(
      {window(), false, QStringLiteral("Open recording"), {VcdFilter}, folder, QString()});
  if (choice.path.isEmpty()) return;
  recordingFolder = FolderOf(choice.path);
  emit SettingsUsed();
  // Offers the pins chosen last time, so a file with the same signals need not ask again.
  OpenFile(choice.path, SignalsOnPinsFromText(vcdSignalPins));
}

void TRecordTab::OpenFile(const QString& path, const SignalsOnPins& chosen) {
  OpenResult result;
  // In place before OpenRecording is called, so that even an early answer lands in result. It
  // refers to a local and is removed before ShowOpened, which may lead to another OpenFile.
  const QMetaObject::Connection opened = connect(session, &CPinsSession::RecordingOpened, this,
                                                 [&result](const OpenResult& r) { result = r; });
  if (session->OpenRecording(path, chosen)) WaitForFileWork();
  disconnect(opened);
  ShowOpened(result, path);
}

void TRecordTab::ChoosePins(const QString& path, const SignalsOnPins& guessed) {
  // The dialog may answer long after this function has returned, so the lambda holds its own copy
  // of path. The choice is stored before the file is opened again, and SettingsUsed announces it
  // even if that opening fails.
  AskForSignalPins(window(), guessed, [this, path](const SignalsOnPins& chosen) {
    vcdSignalPins = SignalsOnPinsText(chosen);
    emit SettingsUsed();
    OpenFile(path, chosen);
  });
}

// Takes the possible endings in turn: cancelled, system error, refused file, signals still without
// pins, opened. Only the last one changes the view, so after the others the earlier picture and
// figures stay.
void TRecordTab::ShowOpened(const OpenResult& result, const QString& path) {
  if (result.systemError == ECANCELED) return;
  if (result.systemError) {
    ShowSystemMessage(HandleOf(window()), "Could not open the recording",
                      static_cast<DWORD>(result.systemError));
    return;
  }
  if (!result.refusal.isEmpty()) {
    MessageBoxWithHeading(HandleOf(window()), "Could not open the recording",
                          result.refusal.toLocal8Bit().toStdString(),
                          "Could not open the recording", MB_OK | MB_ICONWARNING);
    return;
  }
  if (!result.toChoose.empty()) {
    ChoosePins(path, result.toChoose);
    return;
  }
  // The result carries no levels; an opened recording is fetched from the session.
  const Recording& opened = session->LastRecording()->recording;
  // trimmed removes the joining space when notShown is empty.
  lblFigures->setText((FiguresText(opened) + QLatin1Char(' ') + result.notShown).trimmed());
  lblRecordState->setText(opened.hasReadFigures ? QStringLiteral("Opened %1").arg(path)
                                                : QStringLiteral("Opened %1 read-only").arg(path));
  view->ShowRecording(session->LastRecording());
  ShowState();
}

void TRecordTab::btnLiveClick(TObject*) {
  view->ShowLive(&session->LiveHistory());
  lblFigures->clear();
  lblRecordState->clear();
  ShowState();
}

// ---- The controls ----

void TRecordTab::chbDataInputsClick(TObject*) { FillTriggerPins(); }

void TRecordTab::cmbTriggerChange(TObject*) { ShowState(); }

void TRecordTab::FillTriggerPins() {
  // The choice is kept by pin number, read before clear() drops it, because rows move when the
  // data pins come or go. With status pin 11 chosen, ticking the box leaves 11 chosen on whatever
  // row it gets. Unticking it with a data pin chosen falls back to the first row.
  const QVariant chosen = cmbTriggerPin->currentData();
  cmbTriggerPin->clear();
  for (const Pin& pin : SignalPins())
    if (pin.IsInput(chbDataInputs->isChecked()))
      cmbTriggerPin->addItem(QString::fromStdString(PinText(pin)), pin.number);
  cmbTriggerPin->setCurrentIndex(std::max(cmbTriggerPin->findData(chosen), 0));
}

void TRecordTab::ShowState() {
  // Setting up the controls can lead here before Use has provided the session and the view.
  if (!session) return;
  const bool open = session->IsOpen();
  const bool recording = session->RecordingAsked().has_value();
  const bool fileWork = session->FileWorkRuns();
  for (QWidget* control : {static_cast<QWidget*>(spnLength), static_cast<QWidget*>(cmbTrigger),
                           static_cast<QWidget*>(chbDataInputs)})
    control->setEnabled(!recording);
  // Pin and pre-trigger mean nothing without a trigger, so row 0 greys both.
  cmbTriggerPin->setEnabled(!recording && cmbTrigger->currentIndex() > 0);
  spnPreTrigger->setEnabled(cmbTriggerPin->isEnabled());
  btnRecord->setEnabled(open && !recording && !session->FinderRuns());
  btnStopRecording->setEnabled(recording);
  const bool shown = view->ShownRecording() != nullptr;
  // Saving and going live need a shown recording. File work greys all three buttons, so what is
  // shown is not swapped while a job runs.
  btnSaveRecording->setEnabled(shown && !fileWork);
  btnOpenRecording->setEnabled(!fileWork);
  btnLive->setEnabled(shown && !fileWork);
  ShowGreyedReason(lblRecordState, QStringLiteral("Open a port to record"), !open);
}
