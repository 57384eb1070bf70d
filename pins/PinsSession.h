// One parallel port as the Pins window drives it, with no widget of its own:
// the port, the worker that is its only owner from Open to Close, the live
// history of its levels and the recording last made or opened, with the
// store that saves and opens recordings.
//
// The window only talks to it. It asks with intents (set a pin, set the data
// byte, pulse STROBE), each carried out on the port before the call returns,
// and with jobs (record, pulse, sequence, find connections), which run on the
// worker while the window goes on. What happens on the port reaches it
// through the signals below, always on the window's thread: the worker's
// events come over as queued calls, so no handler ever runs inside another
// and no message box can open from a timer.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pins/LiveHistory.h"
#include "pins/ParallelPort.h"
#include "pins/PortWorker.h"
#include "pins/RecordingStore.h"
#include "pins/RecordingTraces.h"

class CPinsSession : public QObject {
  Q_OBJECT

 public:
  // How long an intent may take before the window hears ETIMEDOUT: the
  // worker answers within one port read, so only a port that hangs takes it.
  static constexpr std::chrono::milliseconds IntentLimit{2000};
  // How long Close waits for the jobs to end; each ends within a few port
  // calls of being told to.
  static constexpr std::chrono::milliseconds StopLimit{2000};
  // A repaint costs far more than a poll: with no level changed, the live
  // history moves on a second at a time.
  static constexpr std::chrono::milliseconds LiveStep{1000};

  explicit CPinsSession(std::unique_ptr<CParallelPort> port, QObject* parent = nullptr);
  ~CPinsSession() override;

  std::vector<std::string> PortNames() const { return port->PortNames(); }
  std::string DevicePath(const std::string& name) const { return port->DevicePath(name); }

  // Opens the named port and reads its registers, changing no pin; 0 or the
  // errno value.
  int Open(const std::string& name);
  // Ends every job, then lets the port go.
  void Close();
  // Ends every job and takes what they told on their way out; the port stays
  // open.
  void StopJobs();
  bool IsOpen() const { return registers.has_value(); }
  const std::string& PortName() const { return portName; }
  // The registers as the worker last told them; none while no port is open.
  const std::optional<PortRegisters>& Registers() const { return registers; }
  // The status pins are read every PollInterval while watched.
  void Watch(bool watching);

  // Intents; 0 or the errno value (EBUSY while the finder runs, since it
  // sets every output).
  int SetPin(int number, bool high);
  int SetData(std::uint8_t byte);
  int PulseStrobe();

  // Jobs: 0, EBUSY or EINVAL as CPortWorker's; EBADF with no port open.
  int StartRecording(const RecordSettings& settings);
  void StopRecording();
  int StartPulse(const PulseRequest& request);
  int StartSequence(const SequenceRequest& request);
  void StopOutputs();
  int StartFinder();
  // The recording asked for, until it is made (and traced).
  const std::optional<RecordSettings>& RecordingAsked() const { return recordingAsked; }
  bool OutputsRun() const { return outputsRun; }
  bool FinderRuns() const { return finderRuns; }

  const CLiveHistory& LiveHistory() const { return live; }
  // The recording last made or opened, with its traces; none before the first.
  SharedRecording LastRecording() const { return lastRecording; }

  // Saving and opening run on the store's own thread; each ends in its
  // signal. False while one runs already.
  bool SaveRecording(const QString& path, RecordingFormat format);
  // Another program's file puts its signals on chosen's pins when they are
  // for its signals (pins/ForeignVcd.h).
  bool OpenRecording(const QString& path, const SignalsOnPins& chosen = {});
  void CancelFileWork() { files.Cancel(); }
  bool FileWorkRuns() const { return files.Busy(); }

 signals:
  // The inputs changed: the status pins (and the data pins while they are
  // inputs); the registers before and after.
  void InputsChanged(const PortRegisters& before, const PortRegisters& now);
  // A job changed the outputs.
  void OutputsChanged();
  // The port failed on its own (a status read); it is closed.
  void PortFailed(int error);
  // The live history moved on: levelsChanged when it holds a new change.
  void LiveMoved(bool levelsChanged);
  void RecordingProgressed(const RecordingProgress& progress);
  // A recording ended and is traced; it is the last recording now.
  void RecordingMade(SharedRecording recording);
  void PulseFinished(const PulseOutcome& outcome);
  void SequenceProgressed(const SequenceProgress& progress);
  void SequenceFinished(const SequenceOutcome& outcome);
  void FinderFinished(const FinderOutcome& outcome);
  // A job started or ended, the port opened or closed, file work started or
  // ended: what can start or stop has changed.
  void JobsChanged();
  void FileWorkProgressed(double fraction);
  void RecordingSaved(int error);
  // On success the opened recording is the last recording.
  void RecordingOpened(const OpenResult& result);

 private:
  // Called on the worker's thread.
  void Queue(WorkerEvent event);
  // The events queued so far, in their order.
  void TakeEvents();
  void Take(WorkerEvent& event);
  void TakeInputs(const InputLevels& inputs);
  void TakeOutputs(const PortRegisters& written, std::uint64_t write);
  int Carry(const Intent& intent);
  // A job's start: on success it runs, and whoever shows the jobs hears.
  int Started(int error, bool& runs);
  bool FileWorkStarted(bool started);
  void RollLiveHistory();
  void UpdateLiveRolling();

  std::unique_ptr<CParallelPort> port;
  std::string portName;
  std::optional<PortRegisters> registers;
  // The number of the worker's write that the outputs shown come from.
  std::uint64_t appliedWrite = 0;
  bool watching = false;
  std::optional<RecordSettings> recordingAsked;
  bool outputsRun = false;
  bool finderRuns = false;
  CLiveHistory live;
  QTimer liveRoll;
  SharedRecording lastRecording;
  CRecordingStore files;
  CRecordingStore tracer;  // traces each recording the worker makes
  std::mutex eventsMutex;
  std::deque<WorkerEvent> events;
  std::atomic<bool> takePosted{false};
  // Last: it ends before the port and the events queue go.
  std::unique_ptr<CPortWorker> worker;
};
