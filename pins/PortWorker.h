// The thread that owns an open port from Open to Close. Timing is why it
// exists: the recorder reads in a tight loop and timed writes wait for
// absolute deadlines, neither of which the window's event loop could keep
// while it paints and handles input; and with one owner nothing has to hand
// the port back and forth.
//
// It is told what to do through commands: intents (set a pin, set the data
// byte, pulse STROBE), which it resolves against the registers it holds and
// carries out before the caller goes on, and jobs (record, pulse, sequence,
// find connections), which run on it while the caller goes on. What happens
// on the port comes back as events, handed to the sink on the worker's
// thread in the order they happen: the session turns them into queued
// calls on the window's thread. While no job reads the port, it reads the
// status pins itself every PollInterval, for as long as it is told to watch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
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

// How often the status pins are read while nothing else reads them: fast
// enough that a hand on a switch looks immediate, slow enough to cost next
// to nothing.
constexpr std::chrono::milliseconds PollInterval{20};
// How long STROBE stays low for a strobe pulse.
constexpr std::chrono::microseconds StrobeWidth{100};

// What the user asks of the outputs: one pin to a level, the eight data pins
// to a byte, or a strobe pulse (pin 1 low for StrobeWidth and back high).
struct SetPin {
  int number;
  bool high;
};
struct SetData {
  std::uint8_t byte;
};
struct PulseStrobe {};
using Intent = std::variant<SetPin, SetData, PulseStrobe>;

// How an intent went: 0 or the errno value, and the registers after it,
// with the number of the worker's last write (see OutputsWritten).
struct IntentResult {
  int error = 0;
  PortRegisters registers;
  std::uint64_t write = 0;
};

// ---- Events ----

// The inputs read differ from the last ones told; at most one a PollInterval
// while a recording reads.
struct InputLevels {
  std::int64_t time;
  PortRegisters registers;
};
// A job wrote the outputs: the registers after it (the latest of a burst),
// and the number of that write, counted from the worker's start, so that an
// event that arrives after an intent's newer result can be told apart.
struct OutputsWritten {
  PortRegisters registers;
  std::uint64_t write;
};
struct RecordingProgress {
  bool waitingForTrigger = false;
  std::uint64_t reads = 0;
  std::size_t changesKept = 0;
};
struct SequenceProgress {
  std::size_t step;  // its place in the bytes
  std::uint8_t byte;
};
// A read or write of the port failed where no job could take the error: the
// worker stops every job and does nothing more until it is told to quit.
struct PortFailure {
  int error;
};
using WorkerEvent =
    std::variant<InputLevels, OutputsWritten, RecordingProgress, SequenceProgress, Recording,
                 PulseOutcome, SequenceOutcome, FinderOutcome, PortFailure>;
using WorkerEventSink = std::function<void(WorkerEvent)>;

class CPortWorker {
 public:
  // Takes over an open port whose registers are as given, and starts.
  CPortWorker(CParallelPort& port, const PortRegisters& registers, WorkerEventSink sink);
  // Stops every job, puts the data pins back to outputs, and ends the thread.
  ~CPortWorker();
  CPortWorker(const CPortWorker&) = delete;
  CPortWorker& operator=(const CPortWorker&) = delete;

  // Carries out the intent and gives its result, or ETIMEDOUT when the
  // worker has not done so within limit.
  IntentResult Carry(const Intent& intent, std::chrono::milliseconds limit);

  // Jobs. Each returns 0; EBUSY when a job of its kind runs already (a pulse
  // and a sequence are one kind; the finder runs alone); EINVAL for settings
  // out of range or an empty sequence. Each job's end is an event: its
  // Recording, PulseOutcome, SequenceOutcome or FinderOutcome.
  int StartRecording(const RecordSettings& settings, const std::string& portName);
  int StartPulse(const PulseRequest& request);
  int StartSequence(const SequenceRequest& request);
  int StartFinder();
  // The recording ends and keeps what it has.
  void StopRecording();
  // A sequence stops at the step reached; a pulse ends at once.
  void StopOutputs();
  // Ends every job; true once they have ended, false if some still ran at
  // the time limit.
  bool StopAll(std::chrono::milliseconds limit);

  // Reads the status pins every PollInterval while no job reads them.
  void Watch(bool watching);

 private:
  struct IntentCommand {
    Intent intent;
    std::shared_ptr<std::promise<IntentResult>> done;
  };
  struct StartRecordingCommand {
    RecordSettings settings;
    std::string port;
  };
  struct StopRecordingCommand {};
  struct StopOutputsCommand {};
  struct FinderCommand {};
  struct WatchCommand {
    bool watching;
  };
  struct QuitCommand {};
  using Command = std::variant<IntentCommand, StartRecordingCommand, PulseRequest, SequenceRequest,
                               FinderCommand, StopRecordingCommand, StopOutputsCommand,
                               WatchCommand, QuitCommand>;

  int StartOutputs(Command command);
  void Post(Command command);
  void Main();
  // Takes the queued commands; false on quit.
  bool TakeCommands();
  void Execute(Command& command);
  bool Busy() const;
  // Waits until the next thing due, or a command.
  void WaitForWork();
  std::int64_t NextDeadline() const;
  void DoWhatIsDue();

  void CarryOut(IntentCommand& command);
  void FinishStrobe();
  void BeginRecording(StartRecordingCommand& command);
  void RecordOnce();
  std::uint64_t MeasureStampStride();
  void FinishRecording();
  void WriteRunStep();
  void StopRun();
  void FinishRun();
  void RunFinder();
  void Poll();
  // Writes what differs from the registers now, and the control register
  // whatever it holds when asked to (a strobe's edge); stamps it, enters it
  // in the recording; 0 or errno.
  int WriteOutputs(const PortRegisters& wanted, std::int64_t& before, std::int64_t& after,
                   bool control = false);
  void TellInputs(std::int64_t time);
  void TellOutputs(bool now);
  void Fail(int error);
  void Tell(WorkerEvent event);
  CTimedRun* Run();

  CParallelPort& port;
  WorkerEventSink sink;

  // Shared with the callers, under mutex.
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::vector<Command> commands;
  // Commands wait: the recorder's tight loop looks at this, not the mutex.
  std::atomic<bool> pending{false};
  bool recordingActive = false;
  bool outputsActive = false;
  bool finderActive = false;

  // The worker thread's own.
  PortRegisters current;
  std::uint8_t latch = 0;  // the data written, which differs from current.data while inputs
  std::uint64_t writes = 0;
  // The registers the window was last told of, to tell it only of changes.
  PortRegisters toldInputs;
  std::int64_t lastTold = 0;
  bool outputsUntold = false;
  std::int64_t lastOutputsTold = 0;
  bool watching = false;
  std::int64_t nextPoll = 0;
  bool failed = false;
  std::optional<CRecorder> recorder;
  int recordingError = 0;
  std::uint64_t stampStride = 1;
  std::uint64_t unstampedReads = 0;
  bool dataPinsAreInputs = false;
  std::optional<CPulseRun> pulse;
  std::optional<CSequenceRun> sequence;
  // The pins the user set while the pulse or sequence runs: the run leaves
  // them as the user set them.
  PortRegisters userSet;
  // A strobe pulse half done: when STROBE goes back high, and who waits.
  std::optional<std::int64_t> strobeEnd;
  std::shared_ptr<std::promise<IntentResult>> strobeDone;
  bool finderWanted = false;

  std::thread thread;  // last: starts once everything else is in place
};
