#include "forms/FormSettings.h"

#include <QShowEvent>
#include <cstdint>

#include "ui_FormSettings.h"

TfrmSettings* frmSettings = nullptr;

TfrmSettings::TfrmSettings(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmSettings) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  pcGeneral = ui->pcGeneral;
  TabSheet1 = ui->TabSheet1;
  chbAlwaysOnTop = ui->chbAlwaysOnTop;
  pcLogging = ui->pcLogging;
  chbLogToFile = ui->chbLogToFile;
  lblUiCapacity = ui->lblUiCapacity;
  cmbMaxUiLogLines = ui->cmbMaxUiLogLines;
  pnlBottom = ui->pnlBottom;
  btnApply = ui->btnApply;
  btnCancel = ui->btnCancel;

  // Like the class library's OnClick, the boxes report changes made by code too.
  connect(chbAlwaysOnTop, &QCheckBox::toggled, this,
          [this] { chbAlwaysOnTopClick(chbAlwaysOnTop); });
  connect(chbLogToFile, &QCheckBox::toggled, this, [this] { chbAlwaysOnTopClick(chbLogToFile); });
  // Only the user's choice counts as a change; showing the stored value is none.
  connect(cmbMaxUiLogLines, qOverload<int>(&QComboBox::activated), this,
          [this] { cmbMaxUiLogLinesChange(cmbMaxUiLogLines); });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(btnApply); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(btnCancel); });
}

TfrmSettings::~TfrmSettings() { delete ui; }

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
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
