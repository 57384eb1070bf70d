/*
 * Runs the saving, opening and tracing of recordings as work on one background job. Each piece of
 * work does its slow part in the outer lambda and returns a second one that only emits the signal
 * with the result. Opening chains reading and tracing, with one progress running through both.
 */
#include "pins/RecordingStore.h"

#include <utility>

namespace {

// Progress over a share of the whole, from start to the end.
FileProgress Share(const FileProgress& progress, double start, double end) {
  // The callback is held by reference, so the result must not outlive it. From 0.5 to 1, a done of
  // 0.5 reports 0.75.
  return [&progress, start, end](double done) { return progress(start + done * (end - start)); };
}

}  // namespace

CRecordingStore::CRecordingStore(QObject* parent) : QObject(parent) {
  connect(&job, &CBackgroundJob::Progress, this, &CRecordingStore::Progress);
}

bool CRecordingStore::Save(SharedRecording recording, const QString& path, RecordingFormat format) {
  return job.Start([this, recording = std::move(recording), path,
                    format](const FileProgress& progress) -> CBackgroundJob::Finish {
    const int error = format == RecordingFormat::Csv
                          ? SaveCsv(path, recording->recording, progress)
                          : SaveVcd(path, recording->recording, progress);
    return [this, error] { emit Saved(error); };
  });
}

bool CRecordingStore::Open(const QString& path, const SignalsOnPins& chosen) {
  return job.Start([this, path, chosen](const FileProgress& progress) -> CBackgroundJob::Finish {
    Recording read;
    OpenResult result = OpenVcd(path, read, Share(progress, 0, 0.5), chosen);
    SharedRecording traced;
    if (result.Opened()) {
      traced = ::Traced(std::move(read), Share(progress, 0.5, 1));
      // Null means that progress stopped the tracing; the error makes Opened() false, so a missing
      // recording is not announced as a success.
      if (!traced) result.systemError = ECANCELED;
    }
    return [this, result, traced] { emit Opened(result, traced); };
  });
}

bool CRecordingStore::Trace(Recording recording) {
  return job.Start([this, recording = std::move(recording)](
                       const FileProgress& progress) mutable -> CBackgroundJob::Finish {
    SharedRecording traced = ::Traced(std::move(recording), progress);
    return [this, traced] { emit Traced(traced); };
  });
}
