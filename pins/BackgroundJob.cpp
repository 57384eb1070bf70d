/*
 * Runs the work on a std::thread and posts its progress and its end back as queued calls, so that
 * the join and the fall of running happen on the owner's thread; the atomic cancelled carries the
 * stop request the other way.
 */
#include "pins/BackgroundJob.h"

#include <utility>

CBackgroundJob::CBackgroundJob(QObject* parent) : QObject(parent) {}

CBackgroundJob::~CBackgroundJob() {
  Cancel();
  if (thread.joinable()) thread.join();
}

bool CBackgroundJob::Start(Work work) {
  if (running) return false;
  running = true;
  cancelled = false;
  lastReport = {};
  thread = std::thread([this, work = std::move(work)] {
    Finish finish = work([this](double fraction) { return Report(fraction); });
    QMetaObject::invokeMethod(
        this,
        [this, finish = std::move(finish)] {
          // The worker is about to return, so this join is brief; running falls before finish,
          // which may therefore Start again.
          thread.join();
          running = false;
          if (finish) finish();
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CBackgroundJob::Cancel() { cancelled = true; }

// On the work's thread.
bool CBackgroundJob::Report(double fraction) {
  if (cancelled) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastReport >= ProgressInterval) {
    lastReport = now;
    QMetaObject::invokeMethod(
        this, [this, fraction] { emit Progress(fraction); }, Qt::QueuedConnection);
  }
  return true;
}
