// Test seam for the file dialogs: a recorder installed here answers in place
// of a real modal dialog, so window tests never block on one.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QDateTime;
class QWidget;

struct FileDialogCall {
  QWidget* owner;
  bool save;  // a save dialog, else an open dialog
  QString caption;
  QStringList filters;    // "VCD files (*.vcd)"
  QString folder;         // where the dialog starts
  QString suggestedName;  // the file name a save dialog offers; empty for none
};

// The file chosen and the filter it was chosen under; an empty path when the
// dialog was cancelled.
struct FileChoice {
  QString path;
  QString filter;
};

using FileDialogRecorder = std::function<FileChoice(const FileDialogCall&)>;

// Installs recorder; an empty recorder brings back the real dialogs.
void SetFileDialogRecorder(FileDialogRecorder recorder);

// The folder a dialog for a kind of file starts in: lastUsed, the folder of
// the last file of that kind, where it still exists, else the home folder.
QString StartFolder(const QString& lastUsed);

// The folder of a chosen file, to be kept as the last used for its kind.
QString FolderOf(const QString& path);

// The name a save dialog suggests for what came from port (a device path or
// a name, "parport0"; "recording" when empty) at the local time when, then
// ending: "parport0-2026-12-18-1412.vcd".
QString SuggestedName(const std::string& port, const QDateTime& when, const QString& ending);

// Asks for a file through Qt's own QFileDialog, or the recorder while one is
// installed, starting in the call's folder with its suggested name. The
// dialogs keep no history in any file.
FileChoice AskForFile(const FileDialogCall& call);
