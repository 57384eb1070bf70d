// The thread that owns the port while a recording, a pulse, a sequence or the
// connection finder runs. Timing is why it exists: the recorder reads in a
// tight loop and timed writes wait for absolute deadlines, neither of which
// the window's event loop could keep while it paints and handles input.
//
// The window talks to it only through this class: it starts and stops jobs
// (commands go through a small queue), routes its own writes here while Busy,
// reads a Snapshot on its own timer, and collects finished jobs with
// TakeResults. While the worker is not Busy it does not touch the port, and
// the window uses the port itself as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "pins/ConnectionFinder.h"
#include "pins/ParallelPort.h"
#include "pins/Recorder.h"
#include "pins/Recording.h"
#include "pins/TimedOutputs.h"

// A write the user makes while the worker holds the port.
struct OutputWrite {
  enum class Kind { Data, Control, StrobePulse };
  Kind kind;
  // The data byte or the control register; unused for StrobePulse, which
  // takes pin 1 low for StrobeWidth and back high.
  std::uint8_t value = 0;
};

constexpr std::chrono::microseconds StrobeWidth{100};

using WorkerResult = std::variant<Recording, PulseOutcome, SequenceOutcome, FinderOutcome>;

// What the window shows while the worker holds the port.
struct WorkerSnapshot {
  bool busy = false;
  // The registers as the worker last read or wrote them: the indicators and
  // the log of status changes go on from these.
  PortRegisters registers;
  bool recording = false;
  bool waitingForTrigger = false;
  std::uint64_t reads = 0;
  std::size_t changesKept = 0;
  bool pulseRunning = false;
  bool sequenceRunning = false;
  // The sequence step being sent: its place in the bytes and the byte.
  std::size_t sequenceStep = 0;
  std::uint8_t sequenceByte = 0;
  bool finderRunning = false;
  // The last user write through the worker that failed, as errno; 0 if none.
  int writeError = 0;
};

class CPortWorker {
 public:
  // The port must stay open for as long as the worker is Busy.
  explicit CPortWorker(CParallelPort& port);
  // Stops every job and ends the thread.
  ~CPortWorker();
  CPortWorker(const CPortWorker&) = delete;
  CPortWorker& operator=(const CPortWorker&) = delete;

  // Each returns 0; EBUSY when a job of its kind runs already (a pulse and a
  // sequence are one kind; the finder runs alone); EINVAL for settings out of
  // range or an empty sequence.
  int StartRecording(const RecordSettings& settings, const std::string& portName);
  int StartPulse(const PulseRequest& request);
  int StartSequence(const SequenceRequest& request);
  int StartFinder();

  // The recording ends and keeps what it has.
  void StopRecording();
  // A sequence stops at the step reached; a pulse ends at once.
  void StopOutputs();
  // Stops everything and returns once the worker has let go of the port (the
  // data pins outputs again): for Close.
  void StopAll();

  // While Busy, the window's writes go here, into the recording if one runs;
  // false when the worker is not Busy, and the window writes itself.
  bool Write(const OutputWrite& write);
  bool Busy() const { return busy.load(std::memory_order_acquire); }
  WorkerSnapshot Snapshot() const;
  // Jobs finished since the last call, in the order they finished.
  std::vector<WorkerResult> TakeResults();
  // Waits until the worker is no longer Busy; false if it still is at the
  // time limit.
  bool WaitUntilIdle(std::chrono::milliseconds limit);

 private:
  struct StartRecordingCommand {
    RecordSettings settings;
    std::string port;
  };
  struct StopRecordingCommand {};
  struct StopOutputsCommand {};
  struct FinderCommand {};
  struct QuitCommand {};
  using Command = std::variant<StartRecordingCommand, PulseRequest, SequenceRequest, FinderCommand,
                               StopRecordingCommand, StopOutputsCommand, OutputWrite, QuitCommand>;

  int StartOutputs(Command command);
  // Queues a command; starting makes the worker Busy.
  void Post(Command command);
  void Main();
  // Runs jobs until there are none left; false when told to quit.
  bool Serve();
  // Takes the queued commands; false on quit.
  bool TakeCommands();
  bool Execute(Command& command);
  bool GoIdle();

  void BeginRecording(StartRecordingCommand& command);
  void RecordOnce();
  std::uint64_t MeasureStampStride();
  void FinishRecording();
  void WaitForRun();
  void WriteRunStep();
  void StopRun();
  void FinishRun();
  void RunFinder();
  void UserWrite(const OutputWrite& write);
  // Writes what differs from the registers now; stamps it, enters it in the
  // recording; 0 or errno.
  int WriteOutputs(const PortRegisters& wanted, std::int64_t& before, std::int64_t& after);
  // Until the monotonic time until: reading while recording, else asleep.
  void PassTime(std::int64_t until);
  void Publish();
  void AddResult(WorkerResult result);
  CTimedRun* Run();

  CParallelPort& port;

  // Shared with the window, under mutex.
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::vector<Command> commands;
  std::atomic<bool> pending{false};
  std::atomic<bool> busy{false};
  bool recordingActive = false;
  bool outputsActive = false;
  bool finderActive = false;
  WorkerSnapshot snapshot;
  std::vector<WorkerResult> results;

  // The worker thread's own.
  PortRegisters current;
  std::uint8_t latch = 0;  // the data written, which differs from current.data while inputs
  std::optional<CRecorder> recorder;
  int recordingError = 0;
  std::uint64_t stampStride = 1;
  std::uint64_t unstampedReads = 0;
  bool dataPinsAreInputs = false;
  std::optional<CPulseRun> pulse;
  std::optional<CSequenceRun> sequence;
  bool finderWanted = false;
  int writeError = 0;
  std::int64_t lastPublish = 0;

  std::thread thread;  // last: starts once everything else is in place
};
