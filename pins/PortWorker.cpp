#include "pins/PortWorker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <utility>

#include "pins/MonotonicClock.h"

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kPollInterval = nanoseconds(PollInterval).count();
constexpr std::int64_t kNever = INT64_MAX;
// A wait for a deadline sleeps on the condition variable, which a command
// ends at once, up to this much before it, and on the clock's own absolute
// sleep, which keeps a deadline far better, for the rest.
constexpr std::int64_t kSleepSlack = 500'000;

bool IsInputPin(int number, bool dataPinsAreInputs) {
  const Pin* pin = PinNumbered(number);
  return pin && pin->IsInput(dataPinsAreInputs);
}

bool ValidRecording(const RecordSettings& settings) {
  return settings.length >= MinRecordingLength && settings.length <= MaxRecordingLength &&
         settings.preTrigger >= nanoseconds(0) && settings.preTrigger <= MaxRecordingLength &&
         settings.changeBound > 0 &&
         (settings.trigger.pin == 0 || IsInputPin(settings.trigger.pin, settings.dataPinsAsInputs));
}

bool ValidPulse(const PulseRequest& request) {
  const Pin* pin = PinNumbered(request.pin);
  return request.width >= MinPulseWidth && request.width <= MaxPulseWidth &&
         (request.pin == 0 || (pin && pin->IsOutput()));
}

bool ValidSequence(const SequenceRequest& request) {
  return !request.bytes.empty() && request.step >= MinSequenceStep &&
         request.step <= MaxSequenceStep && request.repeats >= 0;
}

// The bits of the registers that differ.
PortRegisters Differences(const PortRegisters& a, const PortRegisters& b) {
  return PortRegisters{static_cast<std::uint8_t>(a.data ^ b.data),
                       static_cast<std::uint8_t>(a.control ^ b.control), 0};
}

void Include(PortRegisters& mask, const PortRegisters& more) {
  mask.data |= more.data;
  mask.control |= more.control;
}

std::chrono::steady_clock::time_point OnSteadyClock(std::int64_t monotonic) {
  // The steady clock is CLOCK_MONOTONIC, as MonotonicNow.
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(nanoseconds(monotonic)));
}

}  // namespace

CPortWorker::CPortWorker(CParallelPort& port, const PortRegisters& registers, WorkerEventSink sink)
    : port(port),
      sink(std::move(sink)),
      current(registers),
      latch(registers.data),
      toldInputs(registers),
      thread([this] { Main(); }) {}

CPortWorker::~CPortWorker() {
  Post(QuitCommand{});
  thread.join();
}

IntentResult CPortWorker::Carry(const Intent& intent, std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<IntentResult>>();
  std::future<IntentResult> result = done->get_future();
  Post(IntentCommand{intent, std::move(done)});
  if (result.wait_for(limit) != std::future_status::ready) return IntentResult{ETIMEDOUT, {}};
  return result.get();
}

int CPortWorker::StartRecording(const RecordSettings& settings, const std::string& portName) {
  if (!ValidRecording(settings)) return EINVAL;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (recordingActive || finderActive) return EBUSY;
    recordingActive = true;
  }
  Post(StartRecordingCommand{settings, portName});
  return 0;
}

int CPortWorker::StartPulse(const PulseRequest& request) {
  return ValidPulse(request) ? StartOutputs(request) : EINVAL;
}

int CPortWorker::StartSequence(const SequenceRequest& request) {
  return ValidSequence(request) ? StartOutputs(request) : EINVAL;
}

// A pulse and a sequence share the data pins, so one runs at a time.
int CPortWorker::StartOutputs(Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (outputsActive || finderActive) return EBUSY;
    outputsActive = true;
  }
  Post(std::move(command));
  return 0;
}

int CPortWorker::StartFinder() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (recordingActive || outputsActive || finderActive) return EBUSY;
    finderActive = true;
  }
  Post(FinderCommand{});
  return 0;
}

void CPortWorker::StopRecording() { Post(StopRecordingCommand{}); }

void CPortWorker::StopOutputs() { Post(StopOutputsCommand{}); }

bool CPortWorker::StopAll(std::chrono::milliseconds limit) {
  StopRecording();
  StopOutputs();
  std::unique_lock<std::mutex> lock(mutex);
  return idle.wait_for(lock, limit, [this] { return !Busy(); });
}

void CPortWorker::Watch(bool watch) { Post(WatchCommand{watch}); }

bool CPortWorker::Busy() const { return recordingActive || outputsActive || finderActive; }

void CPortWorker::Post(Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(std::move(command));
    pending.store(true, std::memory_order_release);
  }
  wake.notify_one();
}

// Until told to quit, and then until every job has let go of the port.
void CPortWorker::Main() {
  bool quit = false;
  for (;;) {
    quit = !TakeCommands() || quit;
    if (finderWanted) RunFinder();
    if (recorder) {
      RecordOnce();
      continue;
    }
    if (quit && !Run() && !strobeEnd) break;
    WaitForWork();
    DoWhatIsDue();
  }
  if (dataPinsAreInputs) port.SetDataPinsAsInputs(false);
}

bool CPortWorker::TakeCommands() {
  std::vector<Command> taken;
  {
    std::lock_guard<std::mutex> lock(mutex);
    taken.swap(commands);
    pending.store(false, std::memory_order_relaxed);
  }
  bool goOn = true;
  for (Command& command : taken) {
    if (std::holds_alternative<QuitCommand>(command)) {
      goOn = false;
      if (recorder) FinishRecording();
      StopRun();
      watching = false;
    } else {
      Execute(command);
    }
  }
  return goOn;
}

void CPortWorker::Execute(Command& command) {
  if (auto* intent = std::get_if<IntentCommand>(&command)) {
    CarryOut(*intent);
  } else if (auto* start = std::get_if<StartRecordingCommand>(&command)) {
    BeginRecording(*start);
  } else if (auto* request = std::get_if<PulseRequest>(&command)) {
    userSet = {};
    pulse.emplace(*request, MonotonicNow());
  } else if (auto* request = std::get_if<SequenceRequest>(&command)) {
    userSet = {};
    sequence.emplace(*request, MonotonicNow());
  } else if (std::holds_alternative<FinderCommand>(command)) {
    finderWanted = true;
  } else if (std::holds_alternative<StopRecordingCommand>(command)) {
    if (recorder) FinishRecording();
  } else if (std::holds_alternative<StopOutputsCommand>(command)) {
    StopRun();
  } else if (auto* watch = std::get_if<WatchCommand>(&command)) {
    watching = watch->watching;
    nextPoll = MonotonicNow();
  }
}

std::int64_t CPortWorker::NextDeadline() const {
  std::int64_t deadline = kNever;
  if (strobeEnd) deadline = *strobeEnd;
  if (pulse) deadline = std::min(deadline, pulse->NextDeadline());
  if (sequence) deadline = std::min(deadline, sequence->NextDeadline());
  if (watching && !failed) deadline = std::min(deadline, nextPoll);
  if (outputsUntold) deadline = std::min(deadline, lastOutputsTold + kPollInterval);
  return deadline;
}

void CPortWorker::WaitForWork() {
  const std::int64_t deadline = NextDeadline();
  if (deadline <= MonotonicNow()) return;
  std::unique_lock<std::mutex> lock(mutex);
  const auto commanded = [this] { return !commands.empty(); };
  if (deadline == kNever) return wake.wait(lock, commanded);
  if (deadline - kSleepSlack > MonotonicNow() &&
      wake.wait_until(lock, OnSteadyClock(deadline - kSleepSlack), commanded))
    return;
  lock.unlock();
  SleepUntil(deadline);
}

void CPortWorker::DoWhatIsDue() {
  const std::int64_t now = MonotonicNow();
  if (strobeEnd && *strobeEnd <= now) FinishStrobe();
  if (Run() && Run()->NextDeadline() <= now) WriteRunStep();
  if (watching && !failed && nextPoll <= now) Poll();
  TellOutputs(false);
}

CTimedRun* CPortWorker::Run() {
  if (pulse) return &*pulse;
  if (sequence) return &*sequence;
  return nullptr;
}

// ---- Intents ----

void CPortWorker::CarryOut(IntentCommand& command) {
  const auto answer = [&](int error) {
    command.done->set_value(IntentResult{error, current, writes});
  };
  if (failed) return answer(EIO);
  PortRegisters wanted{latch, current.control, 0};
  if (const auto* set = std::get_if<SetPin>(&command.intent)) {
    const Pin* pin = PinNumbered(set->number);
    if (!pin || !pin->IsOutput()) return answer(EINVAL);
    wanted = WithPinLevel(*pin, wanted, set->high);
  } else if (const auto* set = std::get_if<SetData>(&command.intent)) {
    wanted.data = set->byte;
  } else {
    if (strobeEnd) return answer(EBUSY);
    wanted = WithPinLevel(*PinNumbered(1), wanted, false);
  }
  if (Run()) Include(userSet, Differences(wanted, PortRegisters{latch, current.control, 0}));
  std::int64_t before = 0, after = 0;
  const bool strobe = std::holds_alternative<PulseStrobe>(command.intent);
  const int error = WriteOutputs(wanted, before, after, strobe);
  if (error || !strobe) return answer(error);
  // STROBE goes back high at its time, whatever else the worker writes
  // meanwhile; the caller hears once it has.
  strobeEnd = after + nanoseconds(StrobeWidth).count();
  strobeDone = std::move(command.done);
}

// Back high against the registers as they are now, so that a step written
// during the pulse stays.
void CPortWorker::FinishStrobe() {
  strobeEnd.reset();
  const PortRegisters wanted = WithPinLevel(*PinNumbered(1), {latch, current.control, 0}, true);
  std::int64_t before = 0, after = 0;
  const int error = WriteOutputs(wanted, before, after, true);
  std::exchange(strobeDone, nullptr)->set_value(IntentResult{error, current, writes});
}

// ---- Recording ----

void CPortWorker::BeginRecording(StartRecordingCommand& command) {
  recorder.emplace(command.settings, command.port);
  recordingError = 0;
  if (command.settings.dataPinsAsInputs) {
    recordingError = port.SetDataPinsAsInputs(true);
    dataPinsAreInputs = recordingError == 0;
  }
  if (recordingError) return FinishRecording();
  stampStride = MeasureStampStride();
  unstampedReads = 0;
  RecordOnce();  // the levels at the start, before any write queued behind it
}

// How many reads share one clock stamp: one each where the clock costs little
// beside a port read (a read of the processor's time counter against about a
// microsecond on the bus), more where it does not (the emulated test machine:
// 1.4 us against 2 us), so that stamping costs the read rate no more than
// about 2%. Every change is stamped at once all the same; the longest gap is
// then measured over the reads that share a stamp, which bounds it from above.
std::uint64_t CPortWorker::MeasureStampStride() {
  // The fastest of a few tries of each: a stall of the machine only ever adds.
  constexpr int Samples = 32, Tries = 5;
  std::int64_t reads = INT64_MAX, stamps = INT64_MAX;
  std::uint8_t status = 0;
  for (int t = 0; t < Tries; ++t) {
    const std::int64_t start = MonotonicNow();
    for (int i = 0; i < Samples; ++i) port.ReadStatus(status);
    const std::int64_t read = MonotonicNow();
    for (int i = 0; i < Samples; ++i) MonotonicNow();
    const std::int64_t stamped = MonotonicNow();
    reads = std::min(reads, std::max<std::int64_t>(read - start, 1));
    stamps = std::min(stamps, stamped - read);
  }
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(stamps * 50 / reads + 1, 1, 128));
}

void CPortWorker::RecordOnce() {
  // Reads that find nothing new and need no stamp stay in this loop: in the
  // emulated machine each call and return costs far more than on hardware.
  // A command waiting ends it, so the worker answers within one read.
  PortRegisters now = current;
  int error = 0;
  do {
    error = port.ReadStatus(now.status);
    if (!error && dataPinsAreInputs) error = port.ReadData(now.data);
    ++unstampedReads;
  } while (!error && unstampedReads < stampStride && now.status == current.status &&
           now.data == current.data && recorder->Reads() > 0 &&
           !pending.load(std::memory_order_relaxed));
  const std::int64_t time = MonotonicNow();
  if (error) {
    recordingError = error;
    FinishRecording();
    return;
  }
  current = now;
  recorder->Read(time, now, unstampedReads);
  unstampedReads = 0;
  if (strobeEnd && *strobeEnd <= time) FinishStrobe();
  if (Run() && Run()->NextDeadline() <= time) WriteRunStep();
  if (time - lastTold >= kPollInterval) {
    TellInputs(time);
    Tell(RecordingProgress{!recorder->Triggered(), recorder->Reads(), recorder->ChangesKept()});
  }
  if (recorder && recorder->Complete()) FinishRecording();
}

void CPortWorker::FinishRecording() {
  Recording recording = recorder->Finish();
  recording.error = recordingError;
  recorder.reset();
  if (dataPinsAreInputs) {
    port.SetDataPinsAsInputs(false);
    dataPinsAreInputs = false;
    current.data = latch;
  }
  TellInputs(MonotonicNow());
  Tell(std::move(recording));
}

// ---- Pulses and sequences ----

void CPortWorker::WriteRunStep() {
  CTimedRun* run = Run();
  const PortRegisters wanted =
      run->NextRegisters(PortRegisters{latch, current.control, 0}, userSet);
  std::int64_t before = 0, after = 0;
  const int error = WriteOutputs(wanted, before, after);
  run->Written(before, after, error);
  TellOutputs(false);
  if (run->Done()) FinishRun();
}

void CPortWorker::StopRun() {
  if (!Run()) return;
  Run()->Stop();
  if (Run()->Done()) FinishRun();
}

void CPortWorker::FinishRun() {
  WorkerEvent outcome = pulse ? WorkerEvent(pulse->Outcome()) : WorkerEvent(sequence->Outcome());
  TellOutputs(true);
  pulse.reset();
  sequence.reset();
  Tell(std::move(outcome));
}

void CPortWorker::RunFinder() {
  finderWanted = false;
  FinderOutcome outcome = FindConnections(port);
  Tell(std::move(outcome));
}

// ---- The port ----

void CPortWorker::Poll() {
  nextPoll = std::max(nextPoll + kPollInterval, MonotonicNow());
  if (const int error = port.ReadStatus(current.status)) return Fail(error);
  TellInputs(MonotonicNow());
  TellOutputs(true);
}

int CPortWorker::WriteOutputs(const PortRegisters& wanted, std::int64_t& before,
                              std::int64_t& after, bool control) {
  const bool controlWritten = control || wanted.control != current.control;
  before = MonotonicNow();
  int error = 0;
  // A step that changes nothing still writes its byte, so it has its time.
  if (wanted.data != latch || !controlWritten) error = port.WriteData(wanted.data);
  if (!error && controlWritten) error = port.WriteControl(wanted.control);
  after = MonotonicNow();
  if (error) return error;
  latch = wanted.data;
  current.control = wanted.control;
  if (!dataPinsAreInputs) current.data = latch;
  ++writes;
  outputsUntold = true;
  if (recorder) recorder->Output(before + (after - before) / 2, current);
  return 0;
}

// The inputs, when they differ from what was told last.
void CPortWorker::TellInputs(std::int64_t time) {
  lastTold = time;
  const bool dataRead = dataPinsAreInputs || recorder;
  if (current.status == toldInputs.status && (!dataRead || current.data == toldInputs.data)) return;
  toldInputs = current;
  Tell(InputLevels{time, current});
}

// What a job wrote, at most once a PollInterval unless told to now: a fast
// sequence writes thousands of times a second.
void CPortWorker::TellOutputs(bool now) {
  const std::int64_t time = MonotonicNow();
  if (!outputsUntold || (!now && time - lastOutputsTold < kPollInterval)) return;
  outputsUntold = false;
  lastOutputsTold = time;
  if (sequence && sequence->Outcome().stepsSent > 0)
    Tell(SequenceProgress{sequence->Outcome().stepReached, sequence->Outcome().byteReached});
  Tell(OutputsWritten{current, writes});
}

void CPortWorker::Fail(int error) {
  failed = true;
  if (recorder) FinishRecording();
  StopRun();
  Tell(PortFailure{error});
}

void CPortWorker::Tell(WorkerEvent event) {
  const bool recordingEnds = std::holds_alternative<Recording>(event);
  const bool finderEnds = std::holds_alternative<FinderOutcome>(event);
  const bool outputsEnd =
      std::holds_alternative<PulseOutcome>(event) || std::holds_alternative<SequenceOutcome>(event);
  if (!recordingEnds && !finderEnds && !outputsEnd) return sink(std::move(event));
  {
    // A job's outcome is queued before it counts as ended, so that a StopAll
    // that sees it end finds its outcome there to take.
    std::lock_guard<std::mutex> lock(mutex);
    if (recordingEnds) recordingActive = false;
    if (finderEnds) finderActive = false;
    if (outputsEnd) outputsActive = false;
    sink(std::move(event));
  }
  idle.notify_all();
}
