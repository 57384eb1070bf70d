// Recordings to and from files, and their traces, made on a background job:
// one piece of work at a time, with progress and Cancel, each ending in a
// signal on the owner's thread.
#pragma once

#include <QObject>
#include <QString>

#include "pins/BackgroundJob.h"
#include "pins/RecordingFiles.h"
#include "pins/RecordingTraces.h"

enum class RecordingFormat { Vcd, Csv };

class CRecordingStore : public QObject {
  Q_OBJECT

 public:
  explicit CRecordingStore(QObject* parent = nullptr);

  // Each starts its work and returns at once; false while other work runs.
  bool Save(SharedRecording recording, const QString& path, RecordingFormat format);
  bool Open(const QString& path, const SignalsOnPins& chosen = {});
  bool Trace(Recording recording);
  void Cancel() { job.Cancel(); }
  bool Busy() const { return job.Running(); }

 signals:
  void Progress(double fraction);
  // 0 or the errno value that stopped the save (ECANCELED for Cancel).
  void Saved(int error);
  // The recording read and traced, or why not (and then no recording).
  void Opened(const OpenResult& result, SharedRecording recording);
  // The recording traced; none when it was cancelled.
  void Traced(SharedRecording recording);

 private:
  CBackgroundJob job;
};
