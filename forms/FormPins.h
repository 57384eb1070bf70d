// The Pins window: one parallel port driven pin by pin. The eight data pins
// and the four control pins are set directly, with no strobe and no
// handshake; the five status pins are watched while the window is shown.
// Every user write and every status change goes to the program's log.
//
// Below the pins, the timed tools: a recorder with its waveforms and files,
// pulses, byte sequences and a connection finder. While one runs, a port
// worker owns the port: the window's writes go through it, and the pins and
// the log follow its snapshot on the poll timer instead of reading the port.
// The tool tabs' part of the class is in FormPinsTools.cpp.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "pins/ParallelPort.h"
#include "pins/Pins.h"
#include "pins/PortWorker.h"
#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_FormPins.h"

class CLog;
class QAbstractButton;
class QSignalMapper;
class QTimer;

class TfrmPins : public TForm<QWidget, TfrmPins>, public Ui::TfrmPins {
  Q_OBJECT

 public:
  explicit TfrmPins(QWidget* owner);
  ~TfrmPins() override;

  // Reads the status pins while the window is shown and a port is open.
  QTimer* tmrPoll;
  // The INI file that keeps this window's settings; the main window sets it
  // before it shows this window.
  std::string iniPath;

  void FormShow(TObject* Sender);
  void btnOpenClick(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnPulseStrobeClick(TObject* Sender);
  void edtHexTextEdited(TObject* Sender);
  void edtHexReturnPressed(TObject* Sender);
  void tmrPollTimer(TObject* Sender);
  // A data or control pin's toggle, or its pin on the connector, was clicked.
  void OutputPinClick(int number);

  void btnRecordClick(TObject* Sender);
  void btnStopRecordingClick(TObject* Sender);
  void btnSaveRecordingClick(TObject* Sender);
  void btnOpenRecordingClick(TObject* Sender);
  void btnLiveClick(TObject* Sender);
  void chbDataInputsClick(TObject* Sender);
  void cmbTriggerChange(TObject* Sender);
  void btnSendPulseClick(TObject* Sender);
  void btnSendPinPulseClick(TObject* Sender);
  void cmbPresetChange(TObject* Sender);
  void edtSequenceTextEdited(TObject* Sender);
  void btnStartSequenceClick(TObject* Sender);
  void btnStopSequenceClick(TObject* Sender);
  void btnFindConnectionsClick(TObject* Sender);

  // Tests put a double of the port in place of the ppdev driver.
  void UsePortForTests(std::unique_ptr<CParallelPort> device);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Maps every pin's check box to its pin number in pinBoxes, and an output
  // box's click to OutputPinClick.
  void MapPinBoxes();
  QAbstractButton* BoxOf(const Pin& pin) const;
  // The tool tabs' buttons and lists to their handlers.
  void ConnectToolEvents();
  static CLog* Log();
  void NameCheckBoxes();
  void FillPortList();
  // Reads all three registers of the port just opened; 0 or the errno value.
  int ReadRegisters(PortRegisters& read);
  void WriteData(std::uint8_t value);
  void WriteControl(const PortRegisters& wanted, const Pin& changed);
  // Through the worker while it holds the port, else straight to the port;
  // 0 or the errno value.
  int Put(const OutputWrite& write);
  void LogStatusChanges(std::uint8_t status) const;
  void PollPort();
  // While a job runs: the pins, the log and the progress from its snapshot.
  void FollowWorker();
  void ShowRecordingProgress(const WorkerSnapshot& now);
  // Shows and logs every finished job; once the worker has let go of the
  // port, reads back what the jobs left on it.
  void TakeWorkerResults();
  void ShowRecordingResult(Recording recording);
  void ShowPulseResult(const PulseOutcome& outcome);
  void ShowSequenceResult(const SequenceOutcome& outcome);
  void ShowFinderResult(const FinderOutcome& outcome);
  // Stops every job and takes their results: before Close and on closing.
  void StopJobs();
  bool JobRunning() const { return recordingAsked || outputsRunning || finderRunning; }
  // Starts a pulse or a sequence; says in place why not.
  void StartOutputs(int error, const QString& running, QLabel* state);
  RecordSettings RecordSettingsFromControls() const;
  std::optional<std::uint8_t> PulseByte();
  // The trigger pins: the status pins, and the data pins while they are to
  // be inputs.
  void FillTriggerPins();
  void FillPulsePins();
  // The tools' controls from and into the [Pins] keys.
  void ShowToolSettings();
  void KeepToolSettings();
  // Which tools can start or stop, from the port and the jobs running.
  void ShowToolState();
  // Polls while shown with a port open, and only then.
  void UpdatePolling();
  // Whether a port is open: which controls take input, and the state text.
  void ShowPortState();
  // Every pin's check box and the connector, from the registers.
  void ShowPins();
  // The data byte in the hex field and as decimal and binary text.
  void ShowData();
  void MarkHexField(bool valid);
  // A warning box with the system's text for error and a line on the device
  // of the port chosen. It leaves the port as it is: a caller that must close
  // it does so first.
  void ShowError(const char* caption, int error);

  std::unique_ptr<CParallelPort> port;
  std::string openPort;
  // The registers as last read or written: the one state every control shows.
  // Empty while no port is open.
  std::optional<PortRegisters> registers;
  // Each pin's check box, by pin number.
  QSignalMapper* pinBoxes;
  PinsSettings settings;
  // Created with each open port; runs the timed jobs on it.
  std::unique_ptr<CPortWorker> worker;
  // The jobs started and not yet collected: a recording with how it was
  // asked for, pulses or sequences, the finder.
  std::optional<RecordSettings> recordingAsked;
  bool outputsRunning = false;
  bool finderRunning = false;
  // Jobs ended: the registers are read back once the worker lets go.
  bool readBack = false;
  // The last failed write through the worker that was shown, as errno.
  int workerWriteError = 0;
};

extern TfrmPins* frmPins;
