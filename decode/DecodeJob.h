// A decode of a recording on a thread of its own. The window starts it, reads
// Progress on its own timer (or is told by finished), may Cancel it, and takes
// the result once it is Done. Nothing here touches a widget.
//
//   std::string error;
//   CDecoderLibrary* library = CDecoderLibrary::Load(error);  // off the GUI thread
//   DecodeRequest request;
//   request.stacks.push_back({{"uart", {{"rx", 2}}, {{"baudrate", std::int64_t{1200}}}}});
//   CDecodeJob job(*library, recording, request, [&] { /* queued call to the window */ });
//   ... job.Progress() ... job.Done() ... DecodeResult result = job.TakeResult();
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "decode/DecodeRequest.h"
#include "decode/DecodeResult.h"
#include "decode/DecoderLibrary.h"
#include "decode/SampleLayout.h"
#include "pins/Recording.h"

class CDecodeJob {
 public:
  // A chunk is at most this many samples (a buffer of 1 to 3 MiB) and ends
  // after this many changes of the read pins, whichever comes first: Cancel
  // waits for the chunk being decoded, a fraction of a second on a busy line.
  static constexpr std::size_t ChunkSamples = 1024 * 1024;
  static constexpr std::size_t ChunkChanges = 1024;

  // Starts at once. The request is checked first (CheckRequest): a bad one
  // ends the job with its error, as does a recording (or the request's
  // window of it) that even the slowest rate cannot sample within the
  // request's sample bound. Jobs decode one at a time in the process
  // (CDecoderLibrary::TakeTurn); one that waits for its turn can be
  // cancelled. finished, if given, is called on the job's thread once the
  // result is ready: post it to the window from there, and do not destroy the
  // job inside it.
  CDecodeJob(CDecoderLibrary& library, std::shared_ptr<const Recording> recording,
             DecodeRequest request, std::function<void()> finished = {});
  // Cancels, and waits until the library's threads for it have ended; see
  // CancelWithin for an owner that may not wait that long.
  ~CDecodeJob();
  CDecodeJob(const CDecodeJob&) = delete;
  CDecodeJob& operator=(const CDecodeJob&) = delete;

  // The share of the samples decoded, 0 to 1. Any thread.
  double Progress() const;
  // Stops after the chunk being decoded; the result keeps the annotations
  // given so far and says it was cancelled. Any thread.
  void Cancel() { cancelled.store(true, std::memory_order_release); }
  bool Done() const;
  // Waits until Done or the limit passes; gives Done.
  bool WaitFor(std::chrono::milliseconds limit);
  // Cancel, then WaitFor the limit: false while a decoder still holds the
  // chunk it was given (a decoder's Python may take as long as it likes).
  bool CancelWithin(std::chrono::milliseconds limit);
  // For an owner that goes without waiting: finished is never called from
  // now on. A job still running is then let go, never destroyed, and ends
  // on its own thread after its chunk:
  //   if (!job->CancelWithin(limit)) job.release()->Forsake();
  void Forsake();
  // The result once Done (moved out: a second call gives an empty one);
  // before that, an empty one.
  DecodeResult TakeResult();

 private:
  void Run();
  bool Cancelled() const { return cancelled.load(std::memory_order_acquire); }
  DecodeResult Decode();
  // Runs the sessions over the samples during the library's turn; gives why
  // any stack stopped.
  std::string DecodeSamples(const CSampleLayout& layout, DecodeResult& result);

  CDecoderLibrary& library;
  const std::shared_ptr<const Recording> recording;
  const DecodeRequest request;
  std::function<void()> finished;  // under mutex

  std::atomic<bool> cancelled{false};
  std::atomic<std::uint64_t> samplesDone{0};
  std::atomic<std::uint64_t> samplesTotal{0};

  mutable std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;
  DecodeResult result;

  std::thread thread;  // last: starts once everything else is in place
};
