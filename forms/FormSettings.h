// The settings dialog: edits a working copy of the main window's settings record
// and writes the copy back whole only on Apply.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "platform/qt/Forms.h"
#include "settings/Settings.h"

namespace Ui {
class TfrmSettings;
}

class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSettings(QWidget* owner);
  ~TfrmSettings() override;

  // The main window's record, not owned; set before every showing.
  SettingsRecord* appSettings = nullptr;
  // The working copy the controls edit, loaded from appSettings at each showing.
  SettingsRecord editedSettings;

  QTabWidget* pcGeneral;
  QWidget* TabSheet1;
  QCheckBox* chbAlwaysOnTop;
  QWidget* pcLogging;
  QCheckBox* chbLogToFile;
  QLabel* lblUiCapacity;
  QComboBox* cmbMaxUiLogLines;
  QFrame* pnlBottom;
  QPushButton* btnApply;
  QPushButton* btnCancel;

  void FormShow(TObject* Sender);
  void btnApplyClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);
  void chbAlwaysOnTopClick(TObject* Sender);
  void cmbMaxUiLogLinesChange(TObject* Sender);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowStoredCapacity();

  Ui::TfrmSettings* ui;
};

extern TfrmSettings* frmSettings;
