#include "platform/qt/FileDialog.h"

#include <QFileDialog>
#include <QSettings>

namespace {

FileDialogRecorder& Recorder() {
  static FileDialogRecorder recorder;
  return recorder;
}

// Qt's file dialog saves its history (folders visited, sidebar, view) as it
// closes, through QSettings, into QtProject.conf in the user's settings folder:
// a file of every Qt program's, and no file of this program's, which keeps to
// its INI file and its log. Its user settings path is sent where no file can
// be made, so the history is neither read nor written; within a run the
// dialogs still open in the folder last used, which Qt keeps in memory. The
// program itself keeps its settings in its own INI file, never in QSettings.
void KeepNoDialogHistory() {
  static const bool sent = [] {
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
    return true;
  }();
  (void)sent;
}

}  // namespace

void SetFileDialogRecorder(FileDialogRecorder recorder) { Recorder() = std::move(recorder); }

FileChoice AskForFile(const FileDialogCall& call) {
  if (Recorder()) return Recorder()(call);
  KeepNoDialogHistory();
  FileChoice choice;
  const QString filters = call.filters.join(QStringLiteral(";;"));
  // Qt's own dialog, not the desktop's: those keep a list of recent files of
  // their own (GTK's recently-used.xbel), another file written for the program.
  const QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
  static bool used = false;
  const QString folder = used ? QString() : call.folder;
  choice.path = call.save ? QFileDialog::getSaveFileName(call.owner, call.caption, folder, filters,
                                                         &choice.filter, options)
                          : QFileDialog::getOpenFileName(call.owner, call.caption, folder, filters,
                                                         &choice.filter, options);
  used = used || !choice.path.isEmpty();
  return choice;
}
