// Test seam for the file dialogs: a recorder installed here answers in place
// of a real modal dialog, so window tests never block on one.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct FileDialogCall {
  QWidget* owner;
  bool save;  // a save dialog, else an open dialog
  QString caption;
  QStringList filters;  // "VCD files (*.vcd)"
  // Where the dialog starts while none has been used in this run yet; after
  // that, and when empty, it starts where the last one ended.
  QString folder = QString();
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

// Asks for a file through Qt's own QFileDialog, or the recorder while one is
// installed. The dialogs keep no history in any file.
FileChoice AskForFile(const FileDialogCall& call);
