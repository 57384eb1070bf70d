#include "platform/qt/FileDialog.h"

#include <QFileDialog>

namespace {

FileDialogRecorder& Recorder() {
  static FileDialogRecorder recorder;
  return recorder;
}

}  // namespace

void SetFileDialogRecorder(FileDialogRecorder recorder) { Recorder() = std::move(recorder); }

FileChoice AskForFile(const FileDialogCall& call) {
  if (Recorder()) return Recorder()(call);
  FileChoice choice;
  const QString filters = call.filters.join(QStringLiteral(";;"));
  choice.path = call.save ? QFileDialog::getSaveFileName(call.owner, call.caption, QString(),
                                                         filters, &choice.filter)
                          : QFileDialog::getOpenFileName(call.owner, call.caption, QString(),
                                                         filters, &choice.filter);
  return choice;
}
