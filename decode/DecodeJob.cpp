/*
 * Runs one decode from request to result on the job's own thread. Decode checks the request, picks
 * a sample clock and waits for the library's turn; DecodeSamples then feeds chunks of samples to
 * one session per stack while a collector gathers their annotations. Cancelling sets an atomic
 * flag that is polled between steps, whereas the result, the done flag and the callback share the
 * mutex. Run sets result and done under one lock, so a caller that sees done can take the result.
 */
#include "decode/DecodeJob.h"

#include <utility>
#include <vector>

#include "decode/DecodeSession.h"
#include "decode/SampleChunker.h"

namespace {

// "spi, then spiflash"
std::string StackName(const DecoderStack& stack) {
  std::string name;
  for (const DecoderSetup& setup : stack) name += (name.empty() ? "" : ", then ") + setup.id;
  return name;
}

std::string Lines(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "\n" + second;
}

}  // namespace

CDecodeJob::CDecodeJob(CDecoderLibrary& library, std::shared_ptr<const Recording> recording,
                       DecodeRequest request, std::function<void()> finished)
    : library(library),
      recording(std::move(recording)),
      request(std::move(request)),
      finished(std::move(finished)),
      thread([this] { Run(); }) {}

// The join also waits for finished to return, so destroying the job inside finished would make the
// thread join itself.
CDecodeJob::~CDecodeJob() {
  Cancel();
  thread.join();
}

double CDecodeJob::Progress() const {
  // A job that ended early, by an error or a cancel, still reads as 1; until the clock is chosen
  // the total is 0 and must not divide.
  if (Done()) return 1.0;
  const std::uint64_t total = samplesTotal.load(std::memory_order_acquire);
  return total == 0 ? 0.0
                    : static_cast<double>(samplesDone.load(std::memory_order_acquire)) /
                          static_cast<double>(total);
}

bool CDecodeJob::Done() const {
  std::lock_guard<std::mutex> lock(mutex);
  return done;
}

bool CDecodeJob::WaitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex);
  return doneChanged.wait_for(lock, limit, [this] { return done; });
}

bool CDecodeJob::CancelWithin(std::chrono::milliseconds limit) {
  Cancel();
  return WaitFor(limit);
}

void CDecodeJob::Forsake() {
  {
    // Run holds this mutex while it calls finished, so this waits out a call already under way.
    std::lock_guard<std::mutex> lock(mutex);
    finished = nullptr;
  }
  Cancel();
}

DecodeResult CDecodeJob::TakeResult() {
  std::lock_guard<std::mutex> lock(mutex);
  return done ? std::exchange(result, {}) : DecodeResult{};
}

void CDecodeJob::Run() {
  DecodeResult decoded = Decode();
  // Still held while finished runs, so finished must not itself call Done, Progress, WaitFor or
  // TakeResult: the mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex);
  result = std::move(decoded);
  done = true;
  doneChanged.notify_all();
  // Under the lock, so that once Forsake has returned it is never called.
  if (finished) finished();
}

DecodeResult CDecodeJob::Decode() {
  DecodeResult decoded;
  decoded.error = CheckRequest(request, library);
  if (!decoded.error.empty()) return decoded;
  const CSampleLayout layout(MappedPins(request));
  decoded.clock = ChooseSampleClock(*recording, layout, request.sampleBound, request.window);
  if (decoded.clock.samples == 0) {
    decoded.error =
        request.window ? "The window holds none of the recording" : "The recording is empty";
    return decoded;
  }
  if (decoded.clock.beyondBound) {
    decoded.error = std::string(request.window ? "The window" : "The recording") + " needs " +
                    BeyondBoundText(request.sampleBound);
    return decoded;
  }
  samplesTotal.store(decoded.clock.samples, std::memory_order_release);
  if (!library.TakeTurn(cancelled)) {
    decoded.cancelled = true;
    return decoded;
  }
  // No early return may come between TakeTurn and EndTurn, which also adds its own error text to
  // that of the stacks.
  const std::string stopped = DecodeSamples(layout, decoded);
  decoded.error = Lines(stopped, library.EndTurn());
  decoded.cancelled = Cancelled();
  return decoded;
}

std::string CDecodeJob::DecodeSamples(const CSampleLayout& layout, DecodeResult& decoded) {
  // Declared outside the block so that it outlives the sessions that hand it annotations; it keeps
  // a reference to decoded.clock, which must be final by now.
  CAnnotationCollector collector(decoded.clock, request.annotationBound);
  std::string stopped;
  {
    std::vector<std::unique_ptr<CDecodeSession>> sessions;
    for (std::size_t stack = 0; stack < request.stacks.size() && !Cancelled(); ++stack)
      sessions.push_back(std::make_unique<CDecodeSession>(library, request.stacks[stack],
                                                          static_cast<int>(stack), layout,
                                                          decoded.clock, collector));
    // One failed stack leaves the others running; the loop ends once all have failed, or when a
    // cancel came before any session was made.
    const auto anyRunning = [&sessions] {
      for (const auto& session : sessions)
        if (session->Failure().empty()) return true;
      return false;
    };
    CSampleChunker chunker(*recording, layout, decoded.clock);
    std::vector<std::uint8_t> buffer(ChunkSamples * layout.UnitSize());
    while (!Cancelled() && anyRunning()) {
      const std::uint64_t first = chunker.Position();
      const std::size_t count = chunker.Next(buffer.data(), ChunkSamples, ChunkChanges);
      if (count == 0) break;
      // Each stack's decoders take the chunk in turn: Cancel waits for one.
      for (std::size_t stack = 0; stack < sessions.size() && !Cancelled(); ++stack)
        sessions[stack]->Send(first, buffer.data(), count);
      samplesDone.store(chunker.Position(), std::memory_order_release);
    }
    // Sessions were made in the order of the stacks, so the index names the right one even when a
    // cancel left fewer sessions than stacks.
    for (std::size_t stack = 0; stack < sessions.size(); ++stack)
      if (!sessions[stack]->Failure().empty())
        stopped =
            Lines(stopped, StackName(request.stacks[stack]) + ": " + sessions[stack]->Failure());
  }  // the sessions end here: the library's threads stop and hand over no more
  collector.MoveInto(decoded);
  return stopped;
}
