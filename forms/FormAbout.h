// The about box: the program's name, its file version and when it was built.
#pragma once

#include <QDialog>

#include "platform/qt/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "ui_FormAbout.h"

// The fixed file version of fileName as "a.b.c.d", or "" when the file has no
// readable version information. Raises nothing.
String GetFileVersionText(const String& fileName);

// The labels (lblVersion, lblBuildTimestamp...) and OKButton are the
// Designer's, from FormAbout.ui.
class TfrmAbout : public TForm<QDialog, TfrmAbout>, public Ui::TfrmAbout {
  Q_OBJECT

 public:
  // Reads the version of the running executable once, here.
  explicit TfrmAbout(QWidget* owner);
};

extern TfrmAbout* frmAbout;
