// The about box: the program's name, its file version and when it was built.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/vcl/SysUtils.h"

namespace Ui {
class TfrmAbout;
}

// The fixed file version of fileName as "a.b.c.d", or "" when the file has no
// readable version information. Raises nothing.
String GetFileVersionText(const String& fileName);

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  // Reads the version of the running executable once, here.
  explicit TfrmAbout(QWidget* owner);
  ~TfrmAbout() override;

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* lblVersion;
  QLabel* lblBuilt;
  QLabel* lblBuildTimestamp;
  QPushButton* OKButton;

 private:
  Ui::TfrmAbout* ui;
};

extern TfrmAbout* frmAbout;
