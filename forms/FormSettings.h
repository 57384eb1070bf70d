// The settings dialog: edits a working copy of the main window's settings record
// and writes the copy back whole only on Apply.
#pragma once

#include <QDialog>

#include "platform/qt/Forms.h"
#include "settings/Settings.h"
#include "ui_FormSettings.h"

// The controls (chbAlwaysOnTop, cmbMaxUiLogLines...) are the Designer's, from
// FormSettings.ui.
class TfrmSettings : public TForm<QDialog, TfrmSettings>, public Ui::TfrmSettings {
  Q_OBJECT

 public:
  explicit TfrmSettings(QWidget* owner);

  // The main window's record, not owned; set before every showing.
  SettingsRecord* appSettings = nullptr;
  // The working copy the controls edit, loaded from appSettings at each showing.
  SettingsRecord editedSettings;

  void FormShow(TObject* Sender);
  void btnApplyClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void chbAlwaysOnTopClick(TObject* Sender);
  void cmbMaxUiLogLinesChange(TObject* Sender);

 private:
  void ShowStoredCapacity();
};

extern TfrmSettings* frmSettings;
