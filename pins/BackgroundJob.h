// One piece of work on a thread of its own, so that the window's thread
// answers while a big recording is saved, opened, traced or decoded. The
// work is told how far it has come and whether to stop through its progress
// function; its progress and its end reach the owner's thread as queued
// calls, never from the worker's thread.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "pins/RecordingFiles.h"

class CBackgroundJob : public QObject {
  Q_OBJECT

 public:
  // What the work hands back: the rest of the job, done on the owner's thread.
  using Finish = std::function<void()>;
  using Work = std::function<Finish(const FileProgress& progress)>;

  explicit CBackgroundJob(QObject* parent = nullptr);
  // Stops the work and waits for it; its end is then never called.
  ~CBackgroundJob() override;

  // Starts work; false, and nothing started, while another runs.
  bool Start(Work work);
  // Asks the work to stop: its progress function says so from now on.
  void Cancel();
  bool Running() const { return running; }

 signals:
  // How far the work has come, from 0 to 1, at most every ProgressInterval.
  void Progress(double fraction);

 private:
  bool Report(double fraction);

  static constexpr std::chrono::milliseconds ProgressInterval{50};
  std::thread thread;
  bool running = false;
  std::atomic<bool> cancelled{false};
  std::chrono::steady_clock::time_point lastReport;
};
