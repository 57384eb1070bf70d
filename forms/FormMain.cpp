#include "forms/FormMain.h"

#include <QLayout>
#include <QWindow>
#include <cstdarg>
#include <string>

#include "forms/ErrorBox.h"
#include "forms/FormAbout.h"
#include "forms/FormLog.h"
#include "forms/FormPins.h"
#include "forms/FormSettings.h"
#include "log/Log.h"
#include "platform/qt/Application.h"
#include "platform/qt/Placement.h"
#include "settings/SettingsSave.h"

TfrmMain* frmMain = nullptr;

COMMTIMEOUTS PortTimeouts() {
  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = 0xFFFFFFFF;
  timeouts.ReadTotalTimeoutMultiplier = 3000;
  timeouts.ReadTotalTimeoutConstant = 3000;
  timeouts.WriteTotalTimeoutMultiplier = 3000;
  timeouts.WriteTotalTimeoutConstant = 3000;
  return timeouts;
}

namespace {

// Screen readers name each box after the data bit it stands for.
void NameBits(QListWidget* bits) {
  for (int bit = 0; bit < bits->count(); ++bit)
    bits->item(bit)->setData(Qt::AccessibleTextRole, QString("Bit %1").arg(bit));
}

std::string TextOf(const QComboBox* comboBox) {
  return comboBox->currentText().toLocal8Bit().toStdString();
}

// The device file behind a port name, for the warning boxes; empty when the
// name has none.
std::string DeviceOf(const std::string& portName) {
  char device[MAX_PATH];
  return QueryDosDeviceA(portName.c_str(), device, sizeof device) ? device : "";
}

}  // namespace

TfrmMain::TfrmMain(QWidget* owner) : TForm(owner) {
  setupUi(this);
  FixBorder();
  NameBits(chblistValue);
  cbLpt->view()->setAccessibleName(cbLpt->accessibleName());
  ConnectEvent(btnOpen, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
  ConnectEvent(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
  ConnectEvent(btnWrite, &QPushButton::clicked, this, &TfrmMain::btnWriteClick);
  // A modal dialog runs once the command that asked for it has returned, so a
  // screen reader that chose the command hears back at once.
  ConnectEvent(actShowAbout, &QAction::triggered, this, &TfrmMain::actShowAboutExecute,
               Qt::QueuedConnection);
  ConnectEvent(actShowSettings, &QAction::triggered, this, &TfrmMain::actShowSettingsExecute,
               Qt::QueuedConnection);
  ConnectEvent(actShowLog, &QAction::triggered, this, &TfrmMain::actShowLogExecute);
  ConnectEvent(actShowPins, &QAction::triggered, this, &TfrmMain::actShowPinsExecute);

  hPort = INVALID_HANDLE_VALUE;
}

void TfrmMain::FixBorder() {
  // A single fixed border: minimise and close, never maximised or resized.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Settle the size now: a resize while the window is first shown would drop a
  // maximized state set before it.
  layout()->activate();
}

void TfrmMain::FormCreate(TObject*) {
  // Chosen once: a run keeps to the same files until it ends.
  files = ChooseFileLocations(Application->ExeName());
  settings.Read(files.IniPath);
  // The border is fixed, so the stored size is kept but never applied.
  move(settings.AppPositionX, settings.AppPositionY);
  ApplyFormStyle();
  if (settings.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  ApplyLogFileChoice();
}

void TfrmMain::FormShow(TObject*) {
  CLog* log = CSingleton<CLog>::Instance();
  if (!shownBefore) {
    shownBefore = true;
    frmLog->SetCapacity(static_cast<int>(settings.MaxUiLogLines));
    log->LineSink = TClosure<const char*>::Bind<&TfrmLog::AddLine>(frmLog);
  }
  log->Log("Application started");
}

void TfrmMain::FormCloseQuery(TObject*, bool& CanClose) {
  settings.Maximized = isMaximized();
  if (!settings.Maximized) {
    const QRect outer = frameGeometry();
    settings.AppWidth = outer.width();
    settings.AppHeight = outer.height();
    settings.AppPositionY = outer.y();
    settings.AppPositionX = outer.x();
  }
  // The log still exists here, so a refused save is said in it.
  WriteOrLogRefusal(settings, files.IniPath);
  CanClose = true;
}

void TfrmMain::FormDestroy(TObject*) {
  CSingleton<CLog>::ReleaseInstance();
  if (hPort != INVALID_HANDLE_VALUE) CloseHandle(hPort);
}

void TfrmMain::actShowAboutExecute(TObject*) { ShowModal(frmAbout); }

void TfrmMain::actShowSettingsExecute(TObject*) {
  frmSettings->appSettings = &settings;
  ShowModal(frmSettings);
  // However the dialog closed, the options in force follow the record.
  ApplyFormStyle();
  ApplyLogFileChoice();
  frmLog->SetCapacity(static_cast<int>(settings.MaxUiLogLines));
}

void TfrmMain::actShowLogExecute(TObject*) {
  if (!frmLog->isVisible()) {
    // The log stays on top: opened over this window's controls or the Pins
    // window it would cover them.
    PlaceForOpening(frmLog, this, frmPins);
    frmLog->show();
  }
  frmLog->raise();
}

void TfrmMain::actShowPinsExecute(TObject*) {
  // Made on first use, so a program that never drives pins never pays for
  // the window; the application owns it from then on and destroys it, with
  // the port it may hold, before the main window.
  if (!frmPins) Application->CreateForm(frmPins);
  frmPins->iniPath = files.IniPath;
  if (!frmPins->isVisible()) {
    PlaceForOpening(frmPins, this, frmLog);
    frmPins->show();
  }
  frmPins->raise();
}

void TfrmMain::ApplyFormStyle() {
  // QWidget::setWindowFlags would hide a visible window and show it again, with
  // a second show event and possibly a new place; tell the native window instead.
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, settings.AlwaysOnTop);
  overrideWindowFlags(flags);
  if (QWindow* window = windowHandle()) window->setFlags(flags);
}

void TfrmMain::ApplyLogFileChoice() {
  CSingleton<CLog>::Instance()->SetLogFile(settings.LogToFile ? files.LogPath : std::string());
}

void TfrmMain::btnOpenClick(TObject*) {
  const bool portWasOpen = hPort != INVALID_HANDLE_VALUE;
  if (portWasOpen) CloseHandle(hPort);
  portDevice = DeviceOf(TextOf(cbLpt));
  hPort = CreateFileA(TextOf(cbLpt).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hPort == INVALID_HANDLE_VALUE) {
    // The status must not name a port that is no longer open.
    if (portWasOpen) SetStatus("Port closed");
    ShowLastError("Could not open LPT port");
    return;
  }
  COMMTIMEOUTS timeouts = PortTimeouts();
  if (!SetCommTimeouts(hPort, &timeouts)) {
    ShowLastError("SetCommTimeouts failed");
    return;
  }
  SetStatus("%s opened", TextOf(cbLpt).c_str());
}

void TfrmMain::btnCloseClick(TObject*) {
  if (hPort != INVALID_HANDLE_VALUE) CloseHandle(hPort);
  SetStatus("Port closed");
  hPort = INVALID_HANDLE_VALUE;
}

void TfrmMain::btnWriteClick(TObject*) {
  if (hPort == INVALID_HANDLE_VALUE) return;
  BYTE value = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (chblistValue->item(bit)->checkState() == Qt::Checked) value |= 1u << bit;
  DWORD written;
  if (!WriteFile(hPort, &value, 1, &written, nullptr)) ShowLastError("Write error");
}

void TfrmMain::ShowLastError(const char* caption) {
  const DWORD code = GetLastError();  // before anything else can change it
  ShowSystemMessage(HandleOf(this), caption, code, PortDeviceHint(portDevice, code));
}

void TfrmMain::SetStatus(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const QString text = QString::vasprintf(format, arguments);
  va_end(arguments);
  StatusBar->showMessage(text);
}

bool TfrmMain::event(QEvent* event) {
  // The status text stays until the next SetStatus: hovering a menu entry
  // must not wipe it with the entry's (empty) status tip.
  if (event->type() == QEvent::StatusTip) return true;
  return TForm::event(event);
}
