#include "pins/PortWorker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "pins/MonotonicClock.h"

namespace {

using std::chrono::nanoseconds;

// How often the recorder hands its reads to the window, which looks every
// 20 ms; how long a sleep for a far deadline lasts before the worker looks at
// its commands again, so Stop never waits for a 10 s step.
constexpr std::int64_t PublishInterval = 2'000'000;
constexpr std::int64_t CommandPoll = 10'000'000;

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

}  // namespace

CPortWorker::CPortWorker(CParallelPort& port) : port(port), thread([this] { Main(); }) {}

CPortWorker::~CPortWorker() {
  Post(QuitCommand{});
  thread.join();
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
    if (busy.load(std::memory_order_acquire)) return EBUSY;
    finderActive = true;
  }
  Post(FinderCommand{});
  return 0;
}

void CPortWorker::Post(Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(std::move(command));
    pending.store(true, std::memory_order_release);
    busy.store(true, std::memory_order_release);
  }
  wake.notify_one();
}

void CPortWorker::StopRecording() {
  if (Busy()) Post(StopRecordingCommand{});
}

void CPortWorker::StopOutputs() {
  if (Busy()) Post(StopOutputsCommand{});
}

void CPortWorker::StopAll() {
  StopRecording();
  StopOutputs();
  std::unique_lock<std::mutex> lock(mutex);
  idle.wait(lock, [this] { return !Busy(); });
}

bool CPortWorker::Write(const OutputWrite& write) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Checked under the lock: the worker goes idle only with no command queued.
    if (!Busy()) return false;
    commands.emplace_back(write);
    pending.store(true, std::memory_order_release);
  }
  wake.notify_one();
  return true;
}

WorkerSnapshot CPortWorker::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex);
  WorkerSnapshot copy = snapshot;
  copy.busy = Busy();
  return copy;
}

std::vector<WorkerResult> CPortWorker::TakeResults() {
  std::lock_guard<std::mutex> lock(mutex);
  return std::exchange(results, {});
}

bool CPortWorker::WaitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex);
  return idle.wait_for(lock, limit, [this] { return !Busy(); });
}

void CPortWorker::Main() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return !commands.empty(); });
    lock.unlock();
    const bool goOn = Serve();
    lock.lock();
    if (!goOn) return;
  }
}

bool CPortWorker::Serve() {
  port.ReadData(latch);
  port.ReadControl(current.control);
  port.ReadStatus(current.status);
  current.data = latch;
  writeError = 0;
  bool quit = false;
  for (;;) {
    if (pending.load(std::memory_order_acquire)) quit = !TakeCommands() || quit;
    if (finderWanted) RunFinder();
    if (recorder)
      RecordOnce();
    else if (Run())
      WaitForRun();
    else if (GoIdle())
      return !quit;
  }
}

bool CPortWorker::TakeCommands() {
  std::vector<Command> taken;
  {
    std::lock_guard<std::mutex> lock(mutex);
    taken.swap(commands);
    pending.store(false, std::memory_order_relaxed);
  }
  bool goOn = true;
  for (Command& command : taken) goOn = Execute(command) && goOn;
  return goOn;
}

bool CPortWorker::Execute(Command& command) {
  if (auto* start = std::get_if<StartRecordingCommand>(&command)) {
    BeginRecording(*start);
  } else if (auto* request = std::get_if<PulseRequest>(&command)) {
    pulse.emplace(*request, MonotonicNow());
  } else if (auto* request = std::get_if<SequenceRequest>(&command)) {
    sequence.emplace(*request, MonotonicNow());
  } else if (std::holds_alternative<FinderCommand>(command)) {
    finderWanted = true;
  } else if (auto* write = std::get_if<OutputWrite>(&command)) {
    UserWrite(*write);
  } else if (std::holds_alternative<StopRecordingCommand>(command)) {
    if (recorder) FinishRecording();
  } else if (std::holds_alternative<StopOutputsCommand>(command)) {
    StopRun();
  } else {  // quit, once everything has stopped
    if (recorder) FinishRecording();
    StopRun();
    return false;
  }
  return true;
}

void CPortWorker::StopRun() {
  if (!Run()) return;
  Run()->Stop();
  if (Run()->Done()) FinishRun();
}

bool CPortWorker::GoIdle() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!commands.empty()) return false;
  busy.store(false, std::memory_order_release);
  snapshot = WorkerSnapshot{};
  snapshot.registers = current;
  snapshot.writeError = writeError;
  idle.notify_all();
  return true;
}

CTimedRun* CPortWorker::Run() {
  if (pulse) return &*pulse;
  if (sequence) return &*sequence;
  return nullptr;
}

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
  if (Run() && Run()->NextDeadline() <= time) WriteRunStep();
  if (time - lastPublish >= PublishInterval) Publish();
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
  AddResult(std::move(recording));
}

void CPortWorker::WaitForRun() {
  const std::int64_t deadline = Run()->NextDeadline();
  const std::int64_t now = MonotonicNow();
  if (deadline > now) SleepUntil(std::min(deadline, now + CommandPoll));
  if (MonotonicNow() >= deadline) WriteRunStep();
  if (MonotonicNow() - lastPublish >= PublishInterval) Publish();
}

void CPortWorker::WriteRunStep() {
  CTimedRun* run = Run();
  const PortRegisters wanted = run->NextRegisters(PortRegisters{latch, current.control, 0});
  std::int64_t before = 0, after = 0;
  const int error = WriteOutputs(wanted, before, after);
  run->Written(before, after, error);
  if (run->Done()) FinishRun();
}

void CPortWorker::FinishRun() {
  WorkerResult result = pulse ? WorkerResult(pulse->Outcome()) : WorkerResult(sequence->Outcome());
  pulse.reset();
  sequence.reset();
  AddResult(std::move(result));
}

void CPortWorker::RunFinder() {
  finderWanted = false;
  Publish();
  FinderOutcome outcome = FindConnections(port);
  AddResult(std::move(outcome));
}

void CPortWorker::UserWrite(const OutputWrite& write) {
  PortRegisters wanted{latch, current.control, 0};
  std::int64_t before = 0, after = 0;
  int error = 0;
  switch (write.kind) {
    case OutputWrite::Kind::Data:
      wanted.data = write.value;
      error = WriteOutputs(wanted, before, after);
      break;
    case OutputWrite::Kind::Control:
      wanted.control = write.value;
      error = WriteOutputs(wanted, before, after);
      break;
    case OutputWrite::Kind::StrobePulse: {
      const Pin& strobe = *PinNumbered(1);
      error = WriteOutputs(WithPinLevel(strobe, wanted, false), before, after);
      if (error) break;
      PassTime(after + nanoseconds(StrobeWidth).count());
      error = WriteOutputs(WithPinLevel(strobe, wanted, true), before, after);
      break;
    }
  }
  if (error) writeError = error;
}

int CPortWorker::WriteOutputs(const PortRegisters& wanted, std::int64_t& before,
                              std::int64_t& after) {
  const bool controlChanges = wanted.control != current.control;
  before = MonotonicNow();
  int error = 0;
  // A step that changes nothing still writes its byte, so it has its time.
  if (wanted.data != latch || !controlChanges) error = port.WriteData(wanted.data);
  if (!error && controlChanges) error = port.WriteControl(wanted.control);
  after = MonotonicNow();
  if (error) return error;
  latch = wanted.data;
  current.control = wanted.control;
  if (!dataPinsAreInputs) current.data = latch;
  if (recorder) recorder->Output(before + (after - before) / 2, current);
  return 0;
}

void CPortWorker::PassTime(std::int64_t until) {
  while (recorder && MonotonicNow() < until) RecordOnce();
  SleepUntil(until);
}

void CPortWorker::Publish() {
  const std::int64_t now = MonotonicNow();
  std::lock_guard<std::mutex> lock(mutex);
  snapshot.registers = current;
  snapshot.recording = recorder.has_value();
  snapshot.waitingForTrigger = recorder && !recorder->Triggered();
  snapshot.reads = recorder ? recorder->Reads() : 0;
  snapshot.changesKept = recorder ? recorder->ChangesKept() : 0;
  snapshot.pulseRunning = pulse.has_value();
  snapshot.sequenceRunning = sequence.has_value();
  if (sequence) {
    snapshot.sequenceStep = sequence->Outcome().stepReached;
    snapshot.sequenceByte = sequence->Outcome().byteReached;
  }
  snapshot.finderRunning = finderActive;
  snapshot.writeError = writeError;
  lastPublish = now;
}

void CPortWorker::AddResult(WorkerResult result) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (std::holds_alternative<Recording>(result)) recordingActive = false;
    if (std::holds_alternative<FinderOutcome>(result)) finderActive = false;
    if (std::holds_alternative<PulseOutcome>(result) ||
        std::holds_alternative<SequenceOutcome>(result))
      outputsActive = false;
    results.push_back(std::move(result));
  }
  Publish();
}
