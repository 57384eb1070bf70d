/*
 * Passes requests to a port worker and turns what it reports into state and signals. Intents go
 * through Carry, which waits for the result and applies it at once; jobs are only started here and
 * end with an event. Events travel from Queue, on the worker's thread, through a deque guarded by
 * a mutex to TakeEvents and Take on the session's thread, so the registers, job flags and live
 * history need no lock. The worker exists from a successful Open until Close; without it, intents
 * and job starts give EBADF.
 */
#include "pins/PinsSession.h"

#include <cerrno>
#include <utility>

#include "pins/MonotonicClock.h"

CPinsSession::CPinsSession(std::unique_ptr<CParallelPort> port, QObject* parent)
    : QObject(parent), port(std::move(port)) {
  liveRoll.setInterval(LiveStep);
  connect(&liveRoll, &QTimer::timeout, this, &CPinsSession::RollLiveHistory);
  connect(&files, &CRecordingStore::Progress, this, &CPinsSession::FileWorkProgressed);
  connect(&files, &CRecordingStore::Saved, this, [this](int error) {
    emit RecordingSaved(error);
    emit JobsChanged();
  });
  connect(&files, &CRecordingStore::Opened, this,
          [this](const OpenResult& result, SharedRecording opened) {
            // A file that could not be opened leaves the earlier recording in place.
            if (opened) lastRecording = std::move(opened);
            emit RecordingOpened(result);
            emit JobsChanged();
          });
  connect(&tracer, &CRecordingStore::Traced, this, [this](SharedRecording traced) {
    // Cleared even when no traced recording came, or StartRecording would answer EBUSY from then
    // on.
    recordingAsked.reset();
    live.SetDataPinsAreInputs(false);
    if (traced) {
      lastRecording = std::move(traced);
      emit RecordingMade(lastRecording);
    }
    emit JobsChanged();
  });
}

CPinsSession::~CPinsSession() { Close(); }

int CPinsSession::Open(const std::string& name) {
  if (IsOpen()) return EBUSY;
  if (const int error = port->Open(name)) return error;
  // Only reads: whatever drives the pins now keeps driving them.
  PortRegisters read;
  // The session's own state is set only after this read, so a failure leaves it closed as before.
  if (const int error = ReadRegisters(*port, read)) {
    port->Close();
    return error;
  }
  portName = name;
  registers = read;
  // A number left from an earlier worker could make TakeOutputs pass over this one's writes.
  appliedWrite = 0;
  live.Add(MonotonicNow(), read);
  worker = std::make_unique<CPortWorker>(*port, read,
                                         [this](WorkerEvent event) { Queue(std::move(event)); });
  // Watch may have been called before the port was open; the new worker learns of it here.
  worker->Watch(watching);
  UpdateLiveRolling();
  emit JobsChanged();
  return 0;
}

void CPinsSession::Close() {
  // While the events are taken below, the worker is gone but the registers are still set, so a
  // handler that calls Close again returns here.
  if (!worker) return;
  worker->StopAll(StopLimit);
  // Every wait in the worker ends at a deadline or on its stop; what may be
  // left is one port call.
  worker.reset();
  // What the jobs told on their way out (a recording, a pulse put back) is
  // taken now, while the port's registers are still known.
  TakeEvents();
  // The worker uses the port by reference, so the port is closed only after the worker is
  // destroyed.
  port->Close();
  registers.reset();
  outputsRun = false;
  finderRuns = false;
  live.Clear();
  UpdateLiveRolling();
  emit LiveMoved(true);
  emit JobsChanged();
}

void CPinsSession::StopJobs() {
  if (!worker) return;
  worker->StopAll(StopLimit);
  // Taken directly rather than from the event loop, so the jobs' signals have been emitted when
  // this returns.
  TakeEvents();
}

void CPinsSession::Watch(bool watch) {
  watching = watch;
  if (worker) worker->Watch(watch);
  UpdateLiveRolling();
}

// ---- Intents ----

int CPinsSession::SetPin(int number, bool high) { return Carry(::SetPin{number, high}); }

int CPinsSession::SetData(std::uint8_t byte) { return Carry(::SetData{byte}); }

int CPinsSession::PulseStrobe() { return Carry(::PulseStrobe{}); }

int CPinsSession::Carry(const Intent& intent) {
  if (!worker) return EBADF;
  if (finderRuns) return EBUSY;
  const IntentResult result = worker->Carry(intent, IntentLimit);
  if (result.error) return result.error;
  // Applied without OutputsChanged, which tells of jobs only; the caller knows of its own change.
  TakeOutputs(result.registers, result.write);
  return 0;
}

// ---- Jobs ----

int CPinsSession::StartRecording(const RecordSettings& settings) {
  if (!worker) return EBADF;
  // This stays set while the finished recording is being traced, so a new one has to wait for that
  // too.
  if (recordingAsked) return EBUSY;
  if (const int error = worker->StartRecording(settings, portName)) return error;
  recordingAsked = settings;
  live.SetDataPinsAreInputs(settings.dataPinsAsInputs);
  emit LiveMoved(false);
  emit JobsChanged();
  return 0;
}

void CPinsSession::StopRecording() {
  if (worker) worker->StopRecording();
}

int CPinsSession::StartPulse(const PulseRequest& request) {
  if (!worker) return EBADF;
  return Started(worker->StartPulse(request), outputsRun);
}

int CPinsSession::StartSequence(const SequenceRequest& request) {
  if (!worker) return EBADF;
  return Started(worker->StartSequence(request), outputsRun);
}

void CPinsSession::StopOutputs() {
  if (worker) worker->StopOutputs();
}

int CPinsSession::StartFinder() {
  if (!worker) return EBADF;
  return Started(worker->StartFinder(), finderRuns);
}

int CPinsSession::Started(int error, bool& runs) {
  if (error) return error;
  runs = true;
  emit JobsChanged();
  return 0;
}

// ---- Files ----

bool CPinsSession::SaveRecording(const QString& path, RecordingFormat format) {
  return lastRecording && FileWorkStarted(files.Save(lastRecording, path, format));
}

bool CPinsSession::OpenRecording(const QString& path, const SignalsOnPins& chosen) {
  return FileWorkStarted(files.Open(path, chosen));
}

bool CPinsSession::FileWorkStarted(bool started) {
  if (started) emit JobsChanged();
  return started;
}

// ---- What the worker tells ----

void CPinsSession::Queue(WorkerEvent event) {
  {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back(std::move(event));
  }
  // Only the first event after a pass began posts a call; the others queued before the next pass
  // are taken by the same one.
  if (!takePosted.exchange(true))
    QMetaObject::invokeMethod(this, &CPinsSession::TakeEvents, Qt::QueuedConnection);
}

void CPinsSession::TakeEvents() {
  // Cleared before the deque is emptied: an event pushed just after it was found empty then posts
  // a new call instead of lying there unnoticed. At worst a pass finds nothing to take.
  takePosted = false;
  for (;;) {
    WorkerEvent event;
    {
      // The lock is let go before Take, since a handler may call Close or StopJobs, which come
      // back into TakeEvents and would lock the same mutex again.
      std::lock_guard<std::mutex> lock(eventsMutex);
      if (events.empty()) return;
      event = std::move(events.front());
      events.pop_front();
    }
    Take(event);
  }
}

void CPinsSession::Take(WorkerEvent& event) {
  if (auto* inputs = std::get_if<InputLevels>(&event)) {
    TakeInputs(*inputs);
  } else if (auto* outputs = std::get_if<OutputsWritten>(&event)) {
    TakeOutputs(outputs->registers, outputs->write);
    emit OutputsChanged();
  } else if (auto* progress = std::get_if<RecordingProgress>(&event)) {
    emit RecordingProgressed(*progress);
  } else if (auto* progress = std::get_if<SequenceProgress>(&event)) {
    emit SequenceProgressed(*progress);
  } else if (auto* recording = std::get_if<Recording>(&event)) {
    // RecordingMade is emitted later, when the tracer hands the recording back.
    tracer.Trace(std::move(*recording));
  } else if (auto* pulse = std::get_if<PulseOutcome>(&event)) {
    // Cleared before the signals, so a handler that asks OutputsRun finds the job ended.
    outputsRun = false;
    emit PulseFinished(*pulse);
    emit JobsChanged();
  } else if (auto* sequence = std::get_if<SequenceOutcome>(&event)) {
    outputsRun = false;
    emit SequenceFinished(*sequence);
    emit JobsChanged();
  } else if (auto* finder = std::get_if<FinderOutcome>(&event)) {
    finderRuns = false;
    emit FinderFinished(*finder);
    emit JobsChanged();
  } else {
    // Closed on the next pass, not inside this one, which Close may be in.
    const int error = std::get<PortFailure>(event).error;
    QMetaObject::invokeMethod(
        this,
        [this, error] {
          // The port may have been closed since this call was posted, by the user or by an earlier
          // failure.
          if (!IsOpen()) return;
          Close();
          emit PortFailed(error);
        },
        Qt::QueuedConnection);
  }
}

void CPinsSession::TakeInputs(const InputLevels& inputs) {
  if (!registers) return;
  const PortRegisters before = *registers;
  // The output registers in this event are left aside, since they may be older than a write
  // already applied; data counts as an input only during a recording that asked for it.
  registers->status = inputs.registers.status;
  if (recordingAsked && recordingAsked->dataPinsAsInputs) registers->data = inputs.registers.data;
  const bool kept = live.Add(inputs.time, *registers);
  emit InputsChanged(before, *registers);
  emit LiveMoved(kept);
}

// Only what is newer than the outputs shown: an intent's result may have
// overtaken a job's event on its way here.
void CPinsSession::TakeOutputs(const PortRegisters& written, std::uint64_t write) {
  // If an intent has applied write 8, a job's event for write 7 that arrives afterwards is
  // dropped. With no registers the port is closed and nothing is applied.
  if (!registers || write < appliedWrite) return;
  appliedWrite = write;
  registers->data = written.data;
  registers->control = written.control;
  emit LiveMoved(live.Add(MonotonicNow(), *registers));
}

// ---- The live history ----

void CPinsSession::RollLiveHistory() { emit LiveMoved(live.RollTo(MonotonicNow())); }

// It rolls while someone watches an open port.
void CPinsSession::UpdateLiveRolling() {
  // Close resets the worker before calling this, so the timer stops even while watching stays true
  // for the next Open.
  if (watching && worker)
    liveRoll.start();
  else
    liveRoll.stop();
}
