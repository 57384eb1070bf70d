#include "platform/qt/FileDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
// be made, so the history is neither read nor written. The program keeps the
// folders last used in its own INI file, never in QSettings.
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

QString StartFolder(const QString& lastUsed) {
  if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir()) return lastUsed;
  return QDir::homePath();
}

QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

QString SuggestedName(const std::string& port, const QDateTime& when, const QString& ending) {
  const QString source = QFileInfo(QString::fromStdString(port)).fileName();
  return (source.isEmpty() ? QStringLiteral("recording") : source) +
         when.toString(QStringLiteral("-yyyy-MM-dd-HHmm")) + ending;
}

FileChoice AskForFile(const FileDialogCall& call) {
  if (Recorder()) return Recorder()(call);
  KeepNoDialogHistory();
  FileChoice choice;
  const QString filters = call.filters.join(QStringLiteral(";;"));
  const QString start =
      call.suggestedName.isEmpty() ? call.folder : QDir(call.folder).filePath(call.suggestedName);
  // Qt's own dialog, not the desktop's: those keep a list of recent files of
  // their own (GTK's recently-used.xbel), another file written for the program.
  const QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
  choice.path = call.save ? QFileDialog::getSaveFileName(call.owner, call.caption, start, filters,
                                                         &choice.filter, options)
                          : QFileDialog::getOpenFileName(call.owner, call.caption, start, filters,
                                                         &choice.filter, options);
  return choice;
}
