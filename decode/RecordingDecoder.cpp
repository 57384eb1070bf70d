#include "decode/RecordingDecoder.h"

#include <utility>

#include "decode/AnnotationFiles.h"
#include "decode/DecoderLibrary.h"

namespace {

// How often the window hears how far a decode has come.
constexpr std::chrono::milliseconds ProgressInterval{100};
// How long closing waits for a decode to take its Cancel.
constexpr std::chrono::milliseconds CloseLimit{2000};

}  // namespace

CRecordingDecoder::CRecordingDecoder(QObject* parent, std::string libraryPath)
    : QObject(parent), libraryPath(std::move(libraryPath)) {
  progress.setInterval(ProgressInterval);
  connect(&progress, &QTimer::timeout, this, &CRecordingDecoder::ReportProgress);
  connect(&saving, &CBackgroundJob::Progress, this, &CRecordingDecoder::SaveProgressed);
}

// A decode that has not ended within the limit is let go: it ends on its own
// thread after the chunk a decoder holds, and tells nobody.
CRecordingDecoder::~CRecordingDecoder() {
  if (job && !job->CancelWithin(CloseLimit)) job.release()->Forsake();
}

void CRecordingDecoder::Load() {
  if (library || loading.Running()) return;
  loading.Start([this](const FileProgress&) -> CBackgroundJob::Finish {
    std::string error;
    CDecoderLibrary* loaded = CDecoderLibrary::Load(error, libraryPath);
    return [this, loaded, error] {
      library = loaded;
      loadError = QString::fromStdString(error);
      emit Loaded();
    };
  });
}

bool CRecordingDecoder::Decode(SharedRecording recording, DecodeRequest request) {
  if (!library || Decoding() || !recording) return false;
  const std::shared_ptr<const Recording> changes(recording, &recording->recording);
  // The end comes on the job's thread, and is taken here.
  job = std::make_unique<CDecodeJob>(*library, changes, request, [this, recording, request] {
    QMetaObject::invokeMethod(
        this, [this, recording, request] { Arrange(recording, request); }, Qt::QueuedConnection);
  });
  progress.start();
  return true;
}

// The lanes are sorted on a job of their own: for a few million annotations
// that takes a while.
void CRecordingDecoder::Arrange(SharedRecording recording, DecodeRequest request) {
  progress.stop();
  auto result = std::make_shared<DecodeResult>(job->TakeResult());
  job.reset();
  arranging.Start([this, recording, request, result](const FileProgress&) {
    SharedDecode decoded = Arranged(recording, request, std::move(*result), *library);
    return CBackgroundJob::Finish([this, decoded] {
      last = decoded;
      emit Decoded(decoded);
    });
  });
}

void CRecordingDecoder::Cancel() {
  if (job) job->Cancel();
}

void CRecordingDecoder::ReportProgress() {
  if (job) emit Progressed(job->Progress());
}

bool CRecordingDecoder::SaveCsv(const QString& path) {
  if (!last) return false;
  return saving.Start([this, path, decode = last](const FileProgress& report) {
    const int error = SaveAnnotationsCsv(path, *decode, report);
    return CBackgroundJob::Finish([this, error] { emit Saved(error); });
  });
}
