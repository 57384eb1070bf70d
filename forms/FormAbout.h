// The about box: the program's icon and name, its file version, when it was
// built, and its licence.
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

  // Shows the program's icon. The box is made at start-up and may never be
  // shown, so its picture is drawn at the first showing, not on the way to
  // the main window.
  void FormShow(TObject* Sender);
};

extern TfrmAbout* frmAbout;
