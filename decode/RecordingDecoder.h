// Decoding for the Pins window, with no widget of its own: sigrok's decoder
// library loaded on a background job when decoding is first wanted (never at
// start: it costs seconds and embeds Python), a decode of a recording on the
// library's job with its progress and Cancel, the last decode kept, and its
// annotations saved as CSV. Each ends in a signal on the owner's thread.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "decode/DecodeJob.h"
#include "decode/DecodedRecording.h"
#include "pins/BackgroundJob.h"

class CDecoderLibrary;

class CRecordingDecoder : public QObject {
  Q_OBJECT

 public:
  explicit CRecordingDecoder(QObject* parent = nullptr,
                             std::string libraryPath = "libsigrokdecode.so.4");
  ~CRecordingDecoder() override;

  // Loads the library unless it is loaded or loading; Loaded tells how it went.
  void Load();
  // The library once loaded; null before, or where it cannot be used
  // (LoadError says why and how to install it).
  const CDecoderLibrary* Library() const { return library; }
  const QString& LoadError() const { return loadError; }

  // Decodes the recording; false (and nothing started) without a library or
  // while a decode runs. Decoded tells the end.
  bool Decode(SharedRecording recording, DecodeRequest request);
  void Cancel();
  bool Decoding() const { return job != nullptr || arranging.Running(); }
  // The last decode, or none.
  SharedDecode Last() const { return last; }
  // Forgets the last decode, as when another recording is shown.
  void Forget() { last.reset(); }

  // Saves the last decode's annotations as CSV; false while a file is saved
  // already. Saved tells the end: 0 or the errno value.
  bool SaveCsv(const QString& path);
  bool Saving() const { return saving.Running(); }
  void CancelSave() { saving.Cancel(); }

 signals:
  void Loaded();
  void Progressed(double fraction);
  void Decoded(SharedDecode decode);
  void SaveProgressed(double fraction);
  void Saved(int error);

 private:
  void ReportProgress();
  void Arrange(SharedRecording recording, DecodeRequest request);

  const std::string libraryPath;
  CBackgroundJob loading;
  CDecoderLibrary* library = nullptr;
  QString loadError;
  std::unique_ptr<CDecodeJob> job;
  QTimer progress;
  CBackgroundJob arranging;
  SharedDecode last;
  CBackgroundJob saving;
};
