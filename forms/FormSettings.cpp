#include "forms/FormSettings.h"

#include <cstdint>

TfrmSettings* frmSettings = nullptr;

TfrmSettings::TfrmSettings(QWidget* owner) : TForm(owner) {
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  // Like the class library's OnClick, the boxes report changes made by code too.
  ConnectEvent(chbAlwaysOnTop, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
  // The log-to-file box is wired to the stay-on-top box's handler, as the
  // dialog was designed. That handler reads only the stay-on-top box, so
  // ticking this one changes nothing in the record until Apply reads it.
  ConnectEvent(chbLogToFile, &QCheckBox::toggled, this, &TfrmSettings::chbAlwaysOnTopClick);
  // Only the user's choice counts as a change; showing the stored value is none.
  ConnectEvent(cmbMaxUiLogLines, qOverload<int>(&QComboBox::activated), this,
               &TfrmSettings::cmbMaxUiLogLinesChange);
  ConnectEvent(btnApply, &QPushButton::clicked, this, &TfrmSettings::btnApplyClick);
  ConnectEvent(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
}

void TfrmSettings::FormShow(TObject*) {
  if (!appSettings) return;
  editedSettings = *appSettings;
  chbAlwaysOnTop->setChecked(editedSettings.AlwaysOnTop);
  chbLogToFile->setChecked(editedSettings.LogToFile);
  ShowStoredCapacity();
}

// Selects the first entry that holds the stored capacity, else the largest.
void TfrmSettings::ShowStoredCapacity() {
  cmbMaxUiLogLines->setCurrentIndex(-1);
  for (int index = 0; index < cmbMaxUiLogLines->count(); ++index) {
    const auto entry =
        static_cast<std::uint32_t>(StrToInt(cmbMaxUiLogLines->itemText(index).toStdString()));
    if (entry >= editedSettings.MaxUiLogLines) {
      cmbMaxUiLogLines->setCurrentIndex(index);
      return;
    }
  }
  cmbMaxUiLogLines->setCurrentIndex(cmbMaxUiLogLines->count() - 1);
}

void TfrmSettings::chbAlwaysOnTopClick(TObject*) {
  editedSettings.AlwaysOnTop = chbAlwaysOnTop->isChecked();
}

void TfrmSettings::cmbMaxUiLogLinesChange(TObject*) {
  editedSettings.MaxUiLogLines =
      static_cast<std::uint32_t>(StrToInt(cmbMaxUiLogLines->currentText().toStdString()));
}

void TfrmSettings::btnApplyClick(TObject*) {
  editedSettings.LogToFile = chbLogToFile->isChecked();
  if (appSettings) *appSettings = editedSettings;
  close();
}

void TfrmSettings::btnCancelClick(TObject*) { close(); }
